/*
 * Passes each request made through the OscDialogs interface to the Qt function that shows the
 * dialog, unwrapping the owner's WindowHandle to a QWidget on the way, and registers one shared
 * object as the process's dialogs.
 */
#include "dialogs/qt/QtOscDialogs.h"

#include "dialogs/qt/OscPropSheet.h"
#include "dialogs/qt/TracksPropDialog.h"
#include "platform/qt/QtUiServices.h"

namespace kym {

int QtOscDialogs::AcquisitionProperties(WindowHandle owner, AcquisitionRecord* acq, bool reverseLinear,
                                        int initialPage)
{
    return ShowAcqProperties(toWidget(owner), acq, reverseLinear, initialPage);
}

std::optional<std::string> QtOscDialogs::AskNewName(WindowHandle owner, const std::string& proposal)
{
    return AskNewAcquisitionName(toWidget(owner), proposal);
}

int QtOscDialogs::TracksProperties(WindowHandle owner, TracksChart* chart, COscMng* manager,
                                   const std::string& preselectName)
{
    return ShowTracksProperties(toWidget(owner), chart, manager, preselectName);
}

OscDialogs* QtOscDialogsInstance()
{
    // Built on the first call and kept until exit, so the registered pointer stays valid.
    static QtOscDialogs dialogs;
    return &dialogs;
}

void InstallQtOscDialogs()
{
    setOscDialogs(QtOscDialogsInstance());
}

} // namespace kym
