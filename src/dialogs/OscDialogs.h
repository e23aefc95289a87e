// The oscilloscope dialogs as the control's logic opens them (the document, the graph
// view): the acquisition properties sheet, the new acquisition's name and the tracks
// properties. The Qt backend is dialogs/qt/QtOscDialogs; without one installed (headless
// runs), and while a scripted container has switched the control's dialogs off
// (setControlDialogsEnabled, platform/ui/UiServices), every dialog answers Cancel and
// changes nothing. GUI thread only.
#pragma once

#include "acq/AcqData.h"
#include "dialogs/TracksChart.h"
#include "platform/ui/UiServices.h"

#include <optional>
#include <string>

namespace kym {

class COscMng;

class OscDialogs {
public:
    virtual ~OscDialogs() = default;
    // IDOK or IDCANCEL. initialPage: 0 General, 1 Signal, 2 Trigger.
    virtual int AcquisitionProperties(WindowHandle owner, AcquisitionRecord* acq, bool reverseLinear,
                                      int initialPage) = 0;
    // The name typed, or none when the user cancels.
    virtual std::optional<std::string> AskNewName(WindowHandle owner, const std::string& proposal) = 0;
    // IDOK or IDCANCEL.
    virtual int TracksProperties(WindowHandle owner, TracksChart* chart, COscMng* manager,
                                 const std::string& preselectName) = 0;
};

// The dialogs installed with setOscDialogs, or the headless ones when none is installed or
// the control's dialogs are off.
OscDialogs& oscDialogs();
// Installs `dialogs` (not owned; nullptr goes back to the headless ones).
void setOscDialogs(OscDialogs* dialogs);

} // namespace kym
