/*
 * Supplies the host's fixed texts to the support library's lookup by number and links in the Qt
 * resource data. CMainFrame's constructor calls both entry points before it loads the window icon.
 */
#include "host/HostStrings.h"

#include "support/Support.h"

#include <QtGlobal>

// Resources of a static library are registered by hand, outside any namespace.
static void initKymorisResources()
{
    Q_INIT_RESOURCE(kymoris);
}

namespace kym {

void initHostResources()
{
    // The comma expression runs the call and yields true, so the static's one-time initialisation
    // does the work on the first call.
    static const bool once = (initKymorisResources(), true);
    (void)once;
}

void RegisterHostStrings()
{
    static const ResourceString kTable[] = {
        {hostres::ProjectDialogTitle, "Open an IEC PLC project"},
        {hostres::TempTrackFileName, "~tmptracks.osc"},
        {hostres::TempFileError, "Could not create the track temporary file %s\n"},
        {hostres::SaveDialogTitle, "Save track definition file As..."},
        {hostres::SaveError, "Error while saving the track definition file"},
        {hostres::Ready, "Pronto"},
        {hostres::ListEmpty, "Empty"},
    };
    static const bool once = (AddResourceStrings(kTable), true);
    (void)once;
}

} // namespace kym
