// The progress dialog of a memory read-out: modeless, no title, the text "Data acquisition
// in progress", a progress bar and a "Cancel" button. The logic here runs timer 1 every
// 200 ms on a MessageWindow and moves the bar to the reader's progress; what is shown is
// an AcqProgressView (a Qt dialog in target/qt, a terminal bar in the capture tool, or
// nothing). Control's thread only.
#pragma once

#include "platform/ui/MessageWindow.h"

#include <functional>
#include <memory>
#include <string>

namespace kym {

class COscMemReader;

inline constexpr unsigned kAcqProgressTimer = 1;
inline constexpr unsigned kAcqProgressPeriodMs = 200;
inline constexpr unsigned kAcqProgressDefaultRange = 100;
inline constexpr int kDlgAcqProgressTemplate = 182;
inline constexpr int kIdcAcqProgressBar = 1049;
inline constexpr int kIdcAcqProgressCancel = 1050;
inline constexpr const char* kAcqProgressText = "Data acquisition in progress";
inline constexpr const char* kAcqProgressCancelText = "Cancel";

// What shows the dialog. Calls come on the control's thread.
class AcqProgressView {
public:
    virtual ~AcqProgressView();
    // Centres and shows the dialog with the bar's range 0 … range; `cancel` is what its
    // "Cancel" button does.
    virtual void Open(unsigned range, std::function<void()> cancel) = 0;
    virtual void SetPos(unsigned pos) = 0;
    // A line under the dialog's text: why the bar stands still; empty hides it.
    virtual void SetNote(const std::string& /*note*/) {}
};

// The note while a packet keeps failing on a working link: "No answer from the drive for
// 12 s — asking again (packet 37 of 656)"; empty for less than a second.
std::string AcqProgressRepeatNote(unsigned seconds, unsigned packet, unsigned packets);

// How the dialog gets its window and its view; registered once by whoever shows it (the
// control's Qt module, the capture tool, tests). Without one the dialog has neither: the
// read-out runs, and only its end message is seen.
struct AcqProgressPlatform {
    std::function<std::unique_ptr<MessageWindow>(MessageHandler*)> createWindow;
    std::function<std::unique_ptr<AcqProgressView>()> createView;
};
void SetAcqProgressPlatform(AcqProgressPlatform platform);
AcqProgressPlatform GetAcqProgressPlatform();

class CDlgAcqProgress : public MessageHandler {
public:
    explicit CDlgAcqProgress(COscMemReader* reader, unsigned range = kAcqProgressDefaultRange)
        : m_reader(reader), m_range(range) {}
    ~CDlgAcqProgress() override; // stops timer 1
    CDlgAcqProgress(const CDlgAcqProgress&) = delete;
    CDlgAcqProgress& operator=(const CDlgAcqProgress&) = delete;

    // Opens the dialog: shows the view, starts timer 1 at 200 ms, sets the bar's range.
    // With no window or view given, those of the registered platform.
    bool Create();
    bool Create(std::unique_ptr<MessageWindow> window, std::unique_ptr<AcqProgressView> view);

    // The "Cancel" button: the reader stops; the dialog stays until it is destroyed.
    void OnCancel();
    void onTimer(unsigned id) override;

    unsigned Range() const { return m_range; }
    unsigned Pos() const { return m_pos; }
    const std::string& Note() const { return m_note; }
    bool IsOpen() const { return m_open; }
    MessageWindow* Window() const { return m_window.get(); }

private:
    COscMemReader* m_reader;
    unsigned m_range;
    unsigned m_pos = 0;
    bool m_open = false;
    std::string m_note;
    std::unique_ptr<AcqProgressView> m_view;
    std::unique_ptr<MessageWindow> m_window;
};

} // namespace kym
