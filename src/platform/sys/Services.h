// The services of this process in one place: the hooks that the device, dialogs, target and
// UI layers call out through, filled by whoever owns the display (the control's module at its
// start, the capture job, a test). The layers below the control read them here, so nothing
// has to include the control.
// Locking rule: one mutex guards the struct. It is written whole (or one field through the
// per-hook setters) and read only as a copy under that mutex, so no reader ever sees a
// service half-installed, and a service is called with no lock held.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kym {

// A value under the locking rule above: written whole or changed under its mutex, read as a
// copy. The control's ModuleServices keeps its own part the same way.
template <class T>
class Guarded {
public:
    void set(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    template <class Change>
    void change(Change&& change)
    {
        std::lock_guard lock(m_mutex);
        change(m_value);
    }
    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

class UiServices;
class OscDialogs;
class UpdatingTargetView;
class AcqProgressView;
class MessageWindow;
class MessageHandler;

struct ProcessServices {
    UiServices* ui = nullptr;         // message boxes and file dialogs; null: the scripted ones
    OscDialogs* dialogs = nullptr;    // acquisition and tracks dialogs; null: the headless ones
    // "Comm config": true with the chosen configuration; empty: the setting stays.
    std::function<bool(const std::string& current, std::string& chosen)> devConfigDialog;
    // The target-update notice; empty: the notice has no window.
    std::function<std::unique_ptr<UpdatingTargetView>()> updatingNotice;
    // The read-out's progress dialog; empty: it shows no window or view.
    std::function<std::unique_ptr<MessageWindow>(MessageHandler*)> progressWindow;
    std::function<std::unique_ptr<AcqProgressView>()> progressView;
};

// Installs `services` whole.
void InstallProcessServices(ProcessServices services);
// Changes what `change` changes, under the same lock (the per-hook setters).
void ChangeProcessServices(const std::function<void(ProcessServices&)>& change);
// A copy of what is installed (empty services before anything is).
ProcessServices InstalledProcessServices();

} // namespace kym
