// The frame and view against the recording stand-in of the control: menus, every
// command's dispatch call, the update rules, the acquisitions list and the status pane.
#include "HostTestSupport.h"

#include "host/HostCommands.h"
#include "host/HostView.h"
#include "host/MainFrame.h"

#include "tests/harness/QtHarness.h"
#include "tests/harness/ScriptedUi.h"

#include <QAction>
#include <QTest>
#include <QMenu>
#include <QMenuBar>

using namespace kym;
using namespace kym::test;

namespace {

// Runs the main frame against a control that records what it is asked, so a menu command, a key or
// a refresh can be judged by the dispatch calls it causes. Data goes in through the log: tests set
// its properties by dispatch id and its method result, and the frame reads them as the control's
// state. It comes back through the log's list of calls, filtered by id and call kind, and through
// the frame's own texts and actions. The tests clear that list just before the step they measure.
// The fixture builds a new frame for each of its tests, while the final test stands outside it
// because it needs an empty registry.
class HostFrame : public QtTest {
protected:
    void SetUp() override
    {
        // The control must be registered before the frame is created, since create fails when the
        // registry does not hold it. The registry member already exists here, so the entry goes
        // into the test's private folder.
        HostRegistry::registerModule(KYM_RECORDING_CONTROL);
        // The log lives in the loaded module and not in the fixture, so properties or calls left
        // by an earlier test are dropped before the frame starts to read them.
        log().reset();
        frame = std::make_unique<CMainFrame>(scripted.ui);
        std::string error;
        ASSERT_TRUE(frame->create(&error)) << error;
    }
    // Destroys the frame while the registry folder and the scripted dialogs still exist.
    void TearDown() override { frame.reset(); }
    RecordingLog& log() { return HostRegistry::log(); }
    // Lists a menu in its shown order, with "-" for a separator. The text keeps the part after the
    // tab, so a comparison also covers the shortcut shown beside the command.
    QStringList texts(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // Counts from 0 in menu bar order, so 0 is File and 3 is Acquisitions. The index must be one
    // the bar has.
    QMenu* topMenu(int i) { return frame->menuBar()->actions().at(i)->menu(); }

    HostRegistry registry;
    ScopedScriptedUi scripted;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(HostFrame, MenusFollowTheCommandTable)
{
    QStringList bar;
    for (QAction* a : frame->menuBar()->actions()) bar << a->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&View", "&Target", "&Acquisitions", "&?"}));
    EXPECT_EQ(texts(topMenu(0)),
              (QStringList{"&Open definition file\tCtrl+O", "Append &target vars\tCtrl+T", "Append &global vars\tCtrl+G",
                           "Save definition file\tCtrl+Shift+S", "-", "&New acquisition\tCtrl+N",
                           "&Load acquisition\tCtrl+L", "&Save acquisition\tCtrl+S", "-", "E&xport acquisition data",
                           "Export as CSV\u2026", "Export as MATLAB file\u2026", "Export picture\u2026",
                           "Export measurements\u2026", "-", "&Print\tCtrl+P", "-", "Recent file", "-", "&Exit"}));
    EXPECT_EQ(texts(topMenu(3)), (QStringList{"&Start acquisition", "&Arm trigger", "&Reload data", "-", "Re&peat",
                                              "S&top", "Show as re&ference", "-", "&Close", "&Close all", "&List",
                                              "-", "&Properties"}));
    // Checks just the first shortcut of an action. The further keys for the same command, such as
    // the plain plus key, are pressed in KeysReachTheCommandsTheMenusShow.
    EXPECT_EQ(frame->action(cmd::HZoomIn)->shortcuts().first(), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
    EXPECT_EQ(frame->action(cmd::SaveDefFile)->shortcuts().first(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_EQ(frame->action(cmd::ExportData)->statusTip(), "Saves all the samples values to a text file");
}

TEST_F(HostFrame, EveryCommandReachesItsControlMember)
{
    // One command with the id and call kind it must reach. Arguments are compared as the text the
    // log keeps, so a missing optional argument reads "<empty>" and the toolbar's property put
    // reads "-1".
    struct Row {
        unsigned command;
        DISPID dispid;
        std::uint16_t flags;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {cmd::OpenDefFile, 18, DISPATCH_METHOD, {"", "1"}},
        {cmd::NewAcquisition, 19, DISPATCH_METHOD, {""}},
        {cmd::LoadAcquisition, 20, DISPATCH_METHOD, {""}},
        {cmd::SaveAcquisition, 21, DISPATCH_METHOD, {""}},
        {cmd::Print, 22, DISPATCH_METHOD, {}},
        {cmd::HZoomIn, 23, DISPATCH_METHOD, {}},
        {cmd::HZoomOut, 24, DISPATCH_METHOD, {}},
        {cmd::VZoomIn, 25, DISPATCH_METHOD, {"<empty>"}},
        {cmd::VZoomOut, 26, DISPATCH_METHOD, {"<empty>"}},
        {cmd::ViewAll, 27, DISPATCH_METHOD, {}},
        {cmd::TrackProperties, 28, DISPATCH_METHOD, {}},
        {cmd::Connect, 29, DISPATCH_METHOD, {"1", ""}},
        {cmd::Settings, 30, DISPATCH_METHOD, {}},
        {cmd::Properties, 31, DISPATCH_METHOD, {}},
        {cmd::StartAcquisition, 32, DISPATCH_METHOD, {}},
        {cmd::ArmTrigger, 33, DISPATCH_METHOD, {}},
        {cmd::Close, 36, DISPATCH_METHOD, {}},
        {cmd::CloseAll, 37, DISPATCH_METHOD, {}},
        {cmd::SplitTracks, 38, DISPATCH_METHOD, {}},
        {cmd::MeasureBars, 39, DISPATCH_METHOD, {}},
        {cmd::ViewSamples, 40, DISPATCH_METHOD, {}},
        {cmd::Grid, 41, DISPATCH_METHOD, {}},
        {cmd::UndoZoom, 42, DISPATCH_METHOD, {}},
        {cmd::ReloadData, 46, DISPATCH_METHOD, {}},
        {cmd::ViewToolbar, 1, DISPATCH_PROPERTYPUT, {"-1"}},
    };
    // Enable what depends on the control's state.
    log().properties[16] = Variant("Acquisition1");
    // The properties are set before the loop because a disabled command makes no call: without a
    // current acquisition in property 16, Close would record nothing and fail the count below.
    log().properties[15] = Variant(std::int32_t(1));
    log().properties[17] = Variant("/data/axis.osc");
    for (const Row& r : rows) {
        SCOPED_TRACE(commandText(r.command));
        // Drops the calls but keeps the properties, so the count of one belongs to this row alone
        // while the commands stay enabled.
        log().calls.clear();
        frame->runCommand(r.command);
        const auto calls = log().callsTo(r.dispid, r.flags);
        // Stops here on a wrong count, because the next line reads the first call.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, r.args);
    }
    // Connect asks for the opposite of the present state.
    log().properties[3] = Variant(true);
    log().calls.clear();
    frame->runCommand(cmd::Connect);
    ASSERT_EQ(log().callsTo(29, DISPATCH_METHOD).size(), 1u);
    // In the table property 3 was unset and the first argument was 1; with the property true it
    // must be 0. The empty second argument stays the same.
    EXPECT_EQ(log().callsTo(29, DISPATCH_METHOD)[0].args, (std::vector<std::string>{"0", ""}));
}

TEST_F(HostFrame, ExportsAskForAFileAndCallTheirMembers)
{
    // A current acquisition is enough to enable the exports in this table. The picture export
    // would be enabled without it.
    log().properties[16] = Variant("Acquisition1");
    std::optional<CHostView::PictureSize> size = CHostView::PictureSize{};
    // The lambda returns the variable by reference capture, so the value a row assigns just before
    // its command is the one the view receives. An empty optional stands for a cancelled size
    // question.
    frame->view()->setPictureSizeAsker([&](QWidget*) { return size; });
    // An answer of nullopt cancels the file dialog. The size matters to the picture rows alone,
    // where a default PictureSize must arrive as "0", "0".
    struct Row {
        unsigned command;
        std::optional<std::string> answer;
        std::optional<CHostView::PictureSize> size;
        DISPID dispid;
        std::vector<std::string> args; // none: no call
        const char* filter;
    };
    // Label and pattern alternate between bars, and a double bar ends the list. The first pattern
    // matches the extension added to a bare name: "/data/run" becomes "/data/run.csv", while
    // "/data/run.MAT" keeps its own extension in its own case.
    const char* const csv = "CSV files (*.csv)|*.csv|All files (*.*)|*.*||";
    const char* const mat = "MATLAB files (*.mat)|*.mat|All files (*.*)|*.*||";
    const char* const pic = "PNG pictures (*.png)|*.png|PDF documents (*.pdf)|*.pdf|All files (*.*)|*.*||";
    const char* const txt = "Text files (*.txt)|*.txt|All files (*.*)|*.*||";
    const Row rows[] = {
        {cmd::ExportData, "/data/run", {}, 48, {"/data/run.txt"}, txt},
        {cmd::ExportData, std::nullopt, {}, 48, {}, txt},
        {cmd::ExportCsv, "/data/run", {}, 49, {"/data/run.csv"}, csv},
        {cmd::ExportCsv, std::nullopt, {}, 49, {}, csv},
        {cmd::ExportMat, "/data/run.MAT", {}, 50, {"/data/run.MAT"}, mat},
        {cmd::ExportPicture, "/data/view.pdf", CHostView::PictureSize{}, 51, {"/data/view.pdf", "0", "0"}, pic},
        {cmd::ExportPicture, "/data/view", CHostView::PictureSize{1600, 900}, 51, {"/data/view.png", "1600", "900"}, pic},
        {cmd::ExportPicture, "/data/view.png", std::nullopt, 51, {}, pic},
        {cmd::ExportMeasurements, "/data/figures", {}, 65, {"/data/figures.csv"}, csv},
        {cmd::ExportMeasurements, std::nullopt, {}, 65, {}, csv},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(commandText(r.command) + " " + r.answer.value_or("cancelled"));
        log().calls.clear();
        // The list of shown dialogs grows over the whole loop, so a row is measured against the
        // count before it. Exactly one more must appear even when the picture size is cancelled,
        // which means the file dialog is shown in that case too.
        const std::size_t before = scripted.ui.shown().size();
        scripted.ui.answerFile(r.answer);
        size = r.size;
        frame->runCommand(r.command);
        ASSERT_EQ(scripted.ui.shown().size(), before + 1);
        // A save dialog, which asks before it replaces a file; the text export has its own title.
        EXPECT_EQ(scripted.ui.shown().back().kind, UiKind::FileSave);
        EXPECT_EQ(scripted.ui.shown().back().filter, r.filter);
        EXPECT_TRUE(scripted.ui.shown().back().flags & OFN_OVERWRITEPROMPT);
        if (r.command == cmd::ExportData) {
            EXPECT_EQ(scripted.ui.shown().back().title, "Export acquisition data");
        }
        if (r.command == cmd::ExportMeasurements) {
            EXPECT_EQ(scripted.ui.shown().back().title, "Export measurements");
        }
        const auto calls = log().callsTo(r.dispid, DISPATCH_METHOD);
        // A cancelled file or size must leave the control uncalled, not call it with an empty
        // path.
        if (r.args.empty()) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args, r.args);
        }
    }
}

// A file named on the command line or by the desktop reaches the control as the menu's
// open and load would, by its extension in any case; another kind is refused untouched.
TEST_F(HostFrame, AFileToOpenReachesTheControlByItsKind)
{
    // For a refused path the id and arguments are placeholders; the loop reads them just for rows
    // that are taken.
    const struct {
        const char* path;
        bool taken;
        DISPID dispid;
        std::vector<std::string> args;
    } rows[] = {
        {"/data/axis.osc", true, 18, {"/data/axis.osc", "1"}},
        {"/data/RUN.ACQ", true, 20, {"/data/RUN.ACQ"}},
        {"/data/run.txt", false, 0, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        log().calls.clear();
        EXPECT_EQ(frame->view()->openFile(r.path), r.taken);
        const auto opens = log().callsTo(18, DISPATCH_METHOD);
        const auto loads = log().callsTo(20, DISPATCH_METHOD);
        // Adding both counts catches a file that reaches the wrong member or both:
        // "/data/axis.osc" must give one open and no load.
        EXPECT_EQ(opens.size() + loads.size(), r.taken ? 1u : 0u);
        if (r.taken) {
            const auto& calls = r.dispid == 18 ? opens : loads;
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args, r.args);
        }
    }
}

TEST_F(HostFrame, UpdateRulesFollowTheControlState)
{
    log().methodResult = false; // PrevZoomExists
    // With no properties set, this is the state of a control without acquisition, definitions file
    // or connection.
    frame->updateCommands();
    for (unsigned id : {cmd::SaveAcquisition, cmd::ExportCsv, cmd::ExportMat, cmd::ExportMeasurements, cmd::Close, cmd::CloseAll,
                        cmd::UndoZoom, cmd::AppendTargetVars, cmd::AppendGlobalVars, cmd::SaveDefFile, cmd::RecentFile, cmd::HelpContents,
                        cmd::HelpSearch, cmd::HelpIndex})
        EXPECT_FALSE(frame->action(id)->isEnabled()) << commandText(id);
    // These need nothing from the control's state, so a user can always begin by opening
    // definitions or a new acquisition.
    for (unsigned id : {cmd::OpenDefFile, cmd::NewAcquisition, cmd::StartAcquisition, cmd::Print, cmd::ExportPicture,
                        cmd::FullScreen, cmd::About})
        EXPECT_TRUE(frame->action(id)->isEnabled()) << commandText(id);
    EXPECT_FALSE(frame->action(cmd::Connect)->isChecked());

    log().methodResult = true;
    log().properties[16] = Variant("Acquisition1");
    log().properties[15] = Variant(std::int32_t(1));
    log().properties[17] = Variant("/data/axis.osc");
    log().properties[3] = Variant(true);
    log().properties[1] = Variant(true);
    frame->updateCommands();
    // Shorter than the disabled list above: saving definitions, appending global variables, the
    // recent file entry and the help commands are not checked in this state.
    for (unsigned id : {cmd::SaveAcquisition, cmd::ExportCsv, cmd::ExportMat, cmd::ExportMeasurements, cmd::Close, cmd::CloseAll,
                        cmd::UndoZoom, cmd::AppendTargetVars})
        EXPECT_TRUE(frame->action(id)->isEnabled()) << commandText(id);
    EXPECT_TRUE(frame->action(cmd::Connect)->isChecked());
    EXPECT_TRUE(frame->action(cmd::ViewToolbar)->isChecked());
    // A disabled command does nothing, also when its accelerator is pressed.
    log().properties.erase(16);
    log().calls.clear();
    // No updateCommands comes between removing the property and this call, so runCommand has to
    // judge the present state itself and not trust the action's earlier enabled flag.
    frame->runCommand(cmd::Close);
    EXPECT_TRUE(log().callsTo(36, DISPATCH_METHOD).empty());
}

TEST_F(HostFrame, AcquisitionsListShowsAndSwitchesAcquisitions)
{
    frame->rebuildAcquisitionsList();
    // The pointer is kept across the next rebuild, so rebuilding must refill this menu and not
    // replace it.
    QMenu* list = frame->acquisitionsList();
    ASSERT_EQ(list->actions().size(), 1);
    EXPECT_EQ(list->actions()[0]->text(), "Empty");
    EXPECT_FALSE(list->actions()[0]->isEnabled());

    for (int i = 1; i <= 9; ++i) log().acquisitionNames.push_back("Acquisition" + std::to_string(i));
    // The count is a property of its own and has to agree with the names added above.
    log().properties[15] = Variant(std::int32_t(9));
    frame->rebuildAcquisitionsList();
    ASSERT_EQ(list->actions().size(), 9);
    EXPECT_EQ(list->actions()[8]->text(), "Acquisition9");
    EXPECT_FALSE(list->actions()[8]->isEnabled()); // only eight have a command
    // Rebuilding also writes user data to the control; the third acquisition, at index 2, gets
    // 5002.
    EXPECT_EQ(log().userData["Acquisition3"], 5002);

    log().calls.clear();
    // Index 2 is the third entry, so the property put must carry "Acquisition3".
    list->actions()[2]->trigger();
    const auto puts = log().callsTo(16, DISPATCH_PROPERTYPUT);
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].args, (std::vector<std::string>{"Acquisition3"}));
}

TEST_F(HostFrame, StatusPaneShowsTheDefinitionsFileName)
{
    // A Windows path, to show that a backslash ends the folder part just as a slash does.
    log().properties[17] = Variant("D:\\work\\axis.osc");
    frame->refreshStatus();
    EXPECT_EQ(frame->statusText(), " axis.osc");
    struct Row {
        const char* path;
        const char* shown;
    };
    // The leading space appears when a folder was cut off: "/home/me/drives/axis.osc" gives "
    // axis.osc", but a bare "axis.osc" is shown unchanged and an empty path stays empty.
    for (const Row& r : {Row{"/home/me/drives/axis.osc", " axis.osc"}, Row{"axis.osc", "axis.osc"}, Row{"", ""}})
        EXPECT_EQ(statusPaneText(r.path), r.shown) << r.path;
}

TEST_F(HostFrame, StatusBarTitleAndListShowTheConnectionAndTheCaptureOnScreen)
{
    frame->refreshStatus();
    EXPECT_EQ(frame->connectionText(), "Not connected");
    EXPECT_EQ(frame->windowTitle(), "Kymoris");

    // Property 3 is left unset here, so the connection text has to come from property 63.
    log().properties[63] = Variant("TCP:127.0.0.1:4000");
    log().properties[16] = Variant("Acquisition2");
    log().properties[17] = Variant("/data/axis.osc");
    frame->refreshStatus();
    EXPECT_EQ(frame->connectionText(), "Connected: TCP:127.0.0.1:4000");
    EXPECT_EQ(frame->statusText(), " axis.osc");
    EXPECT_EQ(frame->windowTitle(), "Acquisition2 - axis.osc - Kymoris");

    log().acquisitionNames = {"Acquisition1", "Acquisition2"};
    log().properties[15] = Variant(std::int32_t(2));
    frame->rebuildAcquisitionsList();
    const QList<QAction*> items = frame->acquisitionsList()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items[0]->isChecked());
    // The check mark follows property 16, which names the second acquisition.
    EXPECT_TRUE(items[1]->isChecked());
}

TEST_F(HostFrame, ClosingAsksAboutUnsavedCapturesAndCancelKeepsTheWindowOpen)
{
    frame->show();
    log().calls.clear();
    // The log answers the close question, method 62, with this value, and false must make the
    // window refuse to close.
    log().methodResult = false; // the user cancels the question
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(log().callsTo(62, DISPATCH_METHOD).size(), 1u);
    EXPECT_TRUE(frame->isVisible());
    log().methodResult = true; // saved or discarded
    EXPECT_TRUE(frame->close());
    // The calls were not cleared between the attempts, so two means one question for each close.
    EXPECT_EQ(log().callsTo(62, DISPATCH_METHOD).size(), 2u);
}

TEST_F(HostFrame, KeysReachTheCommandsTheMenusShow)
{
    frame->show();
    frame->activateWindow();
    // Qt delivers window shortcuts to the active window, so the key clicks below would have no
    // effect before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        DISPID dispid;
    };
    const Row rows[] = {
        {Qt::Key_L, Qt::ControlModifier, 20},
        {Qt::Key_P, Qt::ControlModifier, 22},
        {Qt::Key_Plus, Qt::NoModifier, 23},
        {Qt::Key_Plus, Qt::ShiftModifier, 23}, // "+" as most keyboards type it
        {Qt::Key_Plus, Qt::KeypadModifier, 23},
        {Qt::Key_Minus, Qt::NoModifier, 24},
        {Qt::Key_Minus, Qt::KeypadModifier, 24},
        {Qt::Key_Plus, Qt::ControlModifier, 25},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 25},
        {Qt::Key_Minus, Qt::ControlModifier, 26},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(r.mods, r.key)).toString().toStdString());
        log().calls.clear();
        QTest::keyClick(frame.get(), r.key, r.mods);
        // One call also shows that no two actions share the key, since Qt triggers neither when a
        // shortcut is ambiguous.
        EXPECT_EQ(log().callsTo(r.dispid, DISPATCH_METHOD).size(), 1u);
    }
    QTest::keyClick(frame.get(), Qt::Key_F11);
    EXPECT_TRUE(frame->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(frame->action(cmd::FullScreen)->isChecked());
    QTest::keyClick(frame.get(), Qt::Key_F11);
    EXPECT_FALSE(frame->windowState() & Qt::WindowFullScreen);
}

TEST_F(HostFrame, SizeAndRecentFilesComeBackAfterARestart)
{
    EXPECT_EQ(frame->minimumSize(), QSize(640, 480));
    frame->show();
    frame->resize(900, 650);
    frame->addRecentFile("/data/run1.acq");
    frame->addRecentFile("/data/axis.osc");
    frame->addRecentFile("/data/run1.acq"); // again: moves to the top, not twice
    // The default method result lets the close go through. The frame is closed before it is
    // destroyed, as a user would end the program.
    ASSERT_TRUE(frame->close());
    frame.reset();

    // The registry member still holds the same private settings folder, so the second frame finds
    // what the first one stored.
    frame = std::make_unique<CMainFrame>(scripted.ui);
    ASSERT_TRUE(frame->create());
    EXPECT_EQ(frame->size(), QSize(900, 650));
    EXPECT_EQ(frame->recentFiles(), (std::vector<std::string>{"/data/run1.acq", "/data/axis.osc"}));
    const QStringList file = texts(topMenu(0));
    EXPECT_TRUE(file.contains("&1 /data/run1.acq")) << file.join('|').toStdString();
    EXPECT_TRUE(file.contains("&2 /data/axis.osc"));
    frame->updateCommands();
    // The "Recent file" entry is a placeholder and gives way once there are real entries.
    EXPECT_FALSE(frame->action(cmd::RecentFile)->isVisible());

    // An entry opens its file as the menu would: definitions, or an acquisition.
    log().calls.clear();
    for (QAction* a : topMenu(0)->actions())
        if (a->text() == "&2 /data/axis.osc") a->trigger();
    ASSERT_EQ(log().callsTo(18, DISPATCH_METHOD).size(), 1u);
    EXPECT_EQ(log().callsTo(18, DISPATCH_METHOD)[0].args, (std::vector<std::string>{"/data/axis.osc", "1"}));
    // The definitions just opened went to the top: the acquisition is second now.
    for (QAction* a : topMenu(0)->actions())
        if (a->text() == "&2 /data/run1.acq") a->trigger();
    // Opening the definitions turned the order run1, axis into axis, run1, so the second entry is
    // now the acquisition and must go to load, not open.
    ASSERT_EQ(log().callsTo(20, DISPATCH_METHOD).size(), 1u);
    EXPECT_EQ(log().callsTo(20, DISPATCH_METHOD)[0].args, (std::vector<std::string>{"/data/run1.acq"}));
}

TEST(HostStart, WithoutTheControlTheFrameCannotBeCreated)
{
    // This test does not use the fixture, so it gets the Qt application itself before it builds a
    // window.
    qtApp();
    // Still needed although it stays empty: it points the registry setting at a private file, so a
    // control registered on the machine cannot be found.
    HostRegistry registry; // nothing registered
    ScopedScriptedUi scripted;
    CMainFrame frame(scripted.ui);
    std::string error;
    // Failure is a false result with a readable reason in the string, not a crash or a frame
    // without its control.
    EXPECT_FALSE(frame.create(&error));
    EXPECT_NE(error.find("not available"), std::string::npos) << error;
}

} // namespace
