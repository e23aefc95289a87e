// The host's commands: ids, menu texts, status prompts, the menu bar layout and the
// accelerators. Plain data; the frame builds its menus from it and the view acts on it.
#pragma once

#include <string>
#include <vector>

namespace kym {

namespace cmd {
enum : unsigned {
    OpenDefFile = 57601,
    AppendTargetVars = 32773,
    AppendGlobalVars = 32774,
    SaveDefFile = 57603,
    NewAcquisition = 32800,
    LoadAcquisition = 32803,
    SaveAcquisition = 32801,
    ExportData = 32787,
    ExportCsv = 32813,
    ExportMat = 32814,
    ExportPicture = 32815,
    ExportMeasurements = 32819,
    Print = 57607,
    RecentFile = 57616,
    Exit = 57665,
    ViewToolbar = 59392,
    ViewStatusBar = 59393,
    FullScreen = 32812,
    HZoomIn = 32776,
    HZoomOut = 32777,
    VZoomIn = 32797,
    VZoomOut = 32795,
    ViewAll = 32778,
    UndoZoom = 32786,
    SplitTracks = 32775,
    MeasureBars = 32780,
    ViewSamples = 32784,
    Grid = 32785,
    TrackProperties = 32794,
    Connect = 32782,
    Settings = 32783,
    StartAcquisition = 32771,
    ArmTrigger = 32772,
    ReloadData = 32788,
    Repeat = 32816,
    Stop = 32817,
    ShowReference = 32818,
    Close = 32798,
    CloseAll = 32799,
    ListEmpty = 32781,
    Properties = 32779,
    HelpContents = 32809,
    HelpSearch = 32810,
    HelpIndex = 57666,
    About = 57664,
    Help = 57670,
    ContextHelp = 57669,
    FirstAcquisition = 5000, // 5000 + i: the acquisitions list
    LastAcquisition = 5007,
};
} // namespace cmd

// One menu entry: a command, a separator (id 0, no title) or a submenu (title and items).
struct MenuEntry {
    unsigned id = 0;
    std::string title;
    std::vector<MenuEntry> items;
    bool isSeparator() const { return id == 0 && title.empty(); }
    bool isSubmenu() const { return id == 0 && !title.empty(); }
};

// The menu bar, in order: "&File", "&View", "&Target", "&Acquisitions", "&?".
const std::vector<MenuEntry>& hostMenuBar();
// Position of "&Acquisitions" in the menu bar, and the title of its list submenu.
inline constexpr int kAcquisitionsMenu = 3;
inline constexpr const char* kListSubmenu = "&List";

// The menu text of a command ("" for none); text after a tab is the shortcut shown.
std::string commandText(unsigned id);
// The status bar prompt of a command ("" for none).
std::string commandPrompt(unsigned id);

struct Accelerator {
    unsigned id;
    int key;          // a Qt key code
    bool ctrl = false;
    bool shift = false;
    bool keypad = false;
};
const std::vector<Accelerator>& accelerators();

// Pane 0 of the status bar: the definitions file from its last folder separator on,
// that separator shown as a space; a text without one is shown whole.
std::string statusPaneText(const std::string& definitionsFile);
// The connection pane: "Connected: TCP:127.0.0.1:4000", or "Not connected" for no link.
std::string connectionPaneText(const std::string& link);
// The window title: the acquisition on screen and the definitions file, then the program.
std::string windowTitleText(const std::string& acquisition, const std::string& definitionsFile);

} // namespace kym
