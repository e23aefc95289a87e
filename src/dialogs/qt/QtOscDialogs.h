// OscDialogs with the Qt dialogs of this folder. Owners are QWidget pointers wrapped in
// WindowHandle (platform/qt/QtUiServices). GUI thread only.
#pragma once

#include "dialogs/OscDialogs.h"

namespace kym {

class QtOscDialogs : public OscDialogs {
public:
    int AcquisitionProperties(WindowHandle owner, AcquisitionRecord* acq, bool reverseLinear,
                              int initialPage) override;
    std::optional<std::string> AskNewName(WindowHandle owner, const std::string& proposal) override;
    int TracksProperties(WindowHandle owner, TracksChart* chart, COscMng* manager,
                         const std::string& preselectName) override;
};

// Installs one QtOscDialogs for the process (safe to call more than once).
void InstallQtOscDialogs();
// The Qt dialogs (what InstallQtOscDialogs installs); one per process.
OscDialogs* QtOscDialogsInstance();

} // namespace kym
