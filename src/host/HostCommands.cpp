/*
 * Holds the host's commands as constant tables and derives the short texts of the status bar and
 * the window title. The command id ties the tables together: the menu bar stores ids, commandText
 * and commandPrompt look an id up in kCommands when its text is wanted, and the accelerator table
 * refers to the same ids. The menu bar and the accelerators are built once, on first use, and
 * handed out by const reference. The text functions at the end keep no state and work on their
 * arguments alone.
 */
#include "host/HostCommands.h"

#include <Qt>

namespace kym {

namespace {

// One row of the command table. The prompt defaults to an empty string rather than null, so a row
// written with two fields can still be turned into a std::string by commandPrompt.
struct CommandInfo {
    unsigned id;
    const char* text;
    const char* prompt = "";
};

// The order of rows has no effect on the menus, since hostMenuBar sets the layout and rows are
// found by id. Ids must stay unique here: find stops at the first match, so a second row with the
// same id would never be reached.
const CommandInfo kCommands[] = {
    {cmd::OpenDefFile, "&Open definition file\tCtrl+O"},
    {cmd::AppendTargetVars, "Append &target vars\tCtrl+T"},
    {cmd::AppendGlobalVars, "Append &global vars\tCtrl+G"},
    {cmd::SaveDefFile, "Save definition file\tCtrl+Shift+S"},
    {cmd::NewAcquisition, "&New acquisition\tCtrl+N"},
    {cmd::LoadAcquisition, "&Load acquisition\tCtrl+L"},
    {cmd::SaveAcquisition, "&Save acquisition\tCtrl+S"},
    {cmd::ExportData, "E&xport acquisition data", "Saves all the samples values to a text file"},
    {cmd::ExportCsv, "Export as CSV\u2026", "Saves the values in engineering units as comma-separated text"},
    {cmd::ExportMat, "Export as MATLAB file\u2026", "Saves the values in engineering units as a MATLAB file"},
    {cmd::ExportPicture, "Export picture\u2026", "Saves the chart as shown as a PNG or PDF picture"},
    {cmd::ExportMeasurements, "Export measurements\u2026",
     "Saves the figures of the track list between the cursors as comma-separated text"},
    {cmd::Print, "&Print\tCtrl+P"},
    {cmd::RecentFile, "Recent file"},
    {cmd::Exit, "&Exit"},
    {cmd::ViewToolbar, "&Toolbar"},
    {cmd::ViewStatusBar, "&Status bar"},
    {cmd::FullScreen, "&Full screen\tCtrl+F"},
    {cmd::HZoomIn, "&Horz zoom in\t+"},
    {cmd::HZoomOut, "H&orz zoom out\t-"},
    {cmd::VZoomIn, "&Vert zoom in\tCtrl +"},
    {cmd::VZoomOut, "V&ert zoom out\tCtrl -"},
    {cmd::ViewAll, "View &all\tCtrl+A"},
    {cmd::UndoZoom, "&Undo last zoom\tCtrl+Z"},
    {cmd::SplitTracks, "&Split tracks"},
    {cmd::MeasureBars, "&Measure bars"},
    {cmd::ViewSamples, "&View samples"},
    {cmd::Grid, "&Grid"},
    {cmd::TrackProperties, "T&rack properties"},
    {cmd::Connect, "&Connect"},
    {cmd::Settings, "&Settings"},
    {cmd::StartAcquisition, "&Start acquisition"},
    {cmd::ArmTrigger, "&Arm trigger"},
    {cmd::ReloadData, "&Reload data", "Reload acquisition data"},
    {cmd::Repeat, "Re&peat", "Arm (or start) again after each capture until Stop"},
    {cmd::Stop, "S&top", "Stop the acquisition and the repetition; an armed drive is disarmed"},
    {cmd::ShowReference, "Show as re&ference", "Show the current acquisition dimmed behind the captures that follow"},
    {cmd::Close, "&Close"},
    {cmd::CloseAll, "&Close all"},
    {cmd::ListEmpty, "Empty"},
    {cmd::Properties, "&Properties"},
    {cmd::HelpContents, "&Contents"},
    {cmd::HelpSearch, "&Search"},
    {cmd::HelpIndex, "&Index"},
    {cmd::About, "About Kymoris..."},
};

// Linear search; null for an id without a row, such as cmd::Help or an entry of the acquisitions
// list, and both callers turn that null into an empty text.
const CommandInfo* find(unsigned id)
{
    for (const CommandInfo& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

// A command entry carries its id alone and leaves the title empty, so its text has to be fetched
// with commandText.
MenuEntry item(unsigned id) { return MenuEntry{id, {}, {}}; }
// Id 0 with an empty title is what MenuEntry::isSeparator tests for.
MenuEntry separator() { return MenuEntry{}; }
// Id 0 with a title marks a submenu. The title must not be empty, or the entry would count as a
// separator and its items would be overlooked.
MenuEntry submenu(const char* title, std::vector<MenuEntry> items) { return MenuEntry{0, title, std::move(items)}; }

} // namespace

// The position of each top-level menu matters: "&Acquisitions" is the fourth entry, index 3, which
// is the value of kAcquisitionsMenu. Putting a menu before it means changing that constant too.
// Its list submenu is titled with kListSubmenu and starts out with the ListEmpty entry as its only
// item.
const std::vector<MenuEntry>& hostMenuBar()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const std::vector<MenuEntry> bar = {
        submenu("&File", {item(cmd::OpenDefFile), item(cmd::AppendTargetVars), item(cmd::AppendGlobalVars),
                          item(cmd::SaveDefFile), separator(), item(cmd::NewAcquisition),
                          item(cmd::LoadAcquisition), item(cmd::SaveAcquisition), separator(),
                          item(cmd::ExportData), item(cmd::ExportCsv), item(cmd::ExportMat),
                          item(cmd::ExportPicture), item(cmd::ExportMeasurements), separator(), item(cmd::Print), separator(),
                          item(cmd::RecentFile), separator(), item(cmd::Exit)}),
        submenu("&View", {item(cmd::ViewToolbar), item(cmd::ViewStatusBar), item(cmd::FullScreen), separator(),
                          submenu("&Zoom", {item(cmd::HZoomIn), item(cmd::HZoomOut), item(cmd::VZoomIn),
                                            item(cmd::VZoomOut), item(cmd::ViewAll), item(cmd::UndoZoom)}),
                          separator(),
                          submenu("T&racks", {item(cmd::SplitTracks), item(cmd::MeasureBars),
                                              item(cmd::ViewSamples), item(cmd::Grid),
                                              item(cmd::TrackProperties)})}),
        submenu("&Target", {item(cmd::Connect), item(cmd::Settings)}),
        submenu("&Acquisitions", {item(cmd::StartAcquisition), item(cmd::ArmTrigger), item(cmd::ReloadData),
                                  separator(), item(cmd::Repeat), item(cmd::Stop), item(cmd::ShowReference),
                                  separator(), item(cmd::Close), item(cmd::CloseAll),
                                  submenu(kListSubmenu, {item(cmd::ListEmpty)}), separator(),
                                  item(cmd::Properties)}),
        submenu("&?", {item(cmd::HelpContents), item(cmd::HelpSearch), item(cmd::HelpIndex), separator(),
                       item(cmd::About)}),
    };
    return bar;
}

std::string commandText(unsigned id)
{
    const CommandInfo* c = find(id);
    // The fallback is an empty literal because building a std::string from a null pointer is
    // undefined.
    return c ? c->text : "";
}

std::string commandPrompt(unsigned id)
{
    const CommandInfo* c = find(id);
    return c ? c->prompt : "";
}

// Each row gives id, key, then the ctrl, shift and keypad flags; flags left out are false.
// {SaveDefFile, Key_S, true, true} is therefore Ctrl+Shift+S, and differs from the SaveAcquisition
// row by the shift flag alone. A command may have several rows: HZoomIn has one for the keypad
// plus, one for a plain plus and one for plus with Shift.
const std::vector<Accelerator>& accelerators()
{
    static const std::vector<Accelerator> table = {
        {cmd::ViewAll, Qt::Key_A, true},
        {cmd::FullScreen, Qt::Key_F, true},
        {cmd::AppendGlobalVars, Qt::Key_G, true},
        {cmd::NewAcquisition, Qt::Key_N, true},
        {cmd::OpenDefFile, Qt::Key_O, true},
        {cmd::SaveAcquisition, Qt::Key_S, true},
        {cmd::SaveDefFile, Qt::Key_S, true, true},
        {cmd::AppendTargetVars, Qt::Key_T, true},
        {cmd::HZoomIn, Qt::Key_Plus, false, false, true},
        {cmd::VZoomIn, Qt::Key_Plus, true, false, true},
        {cmd::Help, Qt::Key_F1},
        {cmd::ContextHelp, Qt::Key_F1, false, true},
        {cmd::HZoomOut, Qt::Key_Minus, false, false, true},
        {cmd::VZoomOut, Qt::Key_Minus, true, false, true},
        {cmd::UndoZoom, Qt::Key_Z, true},
        // What the menus show, and the keys a Linux desktop offers for the same commands.
        {cmd::LoadAcquisition, Qt::Key_L, true},
        {cmd::Print, Qt::Key_P, true},
        {cmd::HZoomIn, Qt::Key_Plus},
        {cmd::VZoomIn, Qt::Key_Plus, true},
        // "+" is typed with Shift on most main keyboards.
        {cmd::HZoomIn, Qt::Key_Plus, false, true},
        {cmd::VZoomIn, Qt::Key_Plus, true, true},
        {cmd::HZoomOut, Qt::Key_Minus},
        {cmd::VZoomOut, Qt::Key_Minus, true},
        {cmd::FullScreen, Qt::Key_F11},
    };
    return table;
}

// Both kinds of slash count as separators. "/tmp/a.osc" has its last one at index 4 and gives "
// a.osc", while "a.osc" comes back unchanged, without the leading space. A path ending in a
// separator gives a single space, because substr at the very end of a string is valid and empty.
std::string statusPaneText(const std::string& definitionsFile)
{
    const std::size_t at = definitionsFile.find_last_of("/\\");
    if (at == std::string::npos) return definitionsFile;
    return " " + definitionsFile.substr(at + 1);
}

std::string connectionPaneText(const std::string& link)
{
    // An empty link is the one sign of "no connection" here; other text is shown as it stands.
    return link.empty() ? std::string("Not connected") : "Connected: " + link;
}

// Empty parts are left out together with their dash. "run1" and "/tmp/a.osc" give "run1 - a.osc -
// Kymoris"; with both arguments empty the title is just "Kymoris".
std::string windowTitleText(const std::string& acquisition, const std::string& definitionsFile)
{
    const std::size_t at = definitionsFile.find_last_of("/\\");
    // Unlike in the status pane, the file name gets no leading space, since the loop below adds
    // the spacing.
    const std::string defs = at == std::string::npos ? definitionsFile : definitionsFile.substr(at + 1);
    std::string title;
    for (const std::string& part : {acquisition, defs})
        if (!part.empty()) title += part + " - ";
    return title + "Kymoris";
}

} // namespace kym
