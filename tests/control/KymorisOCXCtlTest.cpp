// The control object with its document, hosted in an offscreen container with the real
// chart, the simulated drive on "SIM:": its dispatch members' edge cases, the toolbar
// layout, and zoom with undo on the chart.
#include "control/ControlModule.h"
#include "control/KymorisOCXCtl.h"
#include "control/ModuleServices.h"
#include "target/OscMemReader.h"
#include "control/qt/OcxWindowQt.h"
#include "dialogs/OscDialogs.h"

#include "tests/harness/ScriptedUi.h"
#include "tests/harness/IsolatedHome.h"

#include "settings/Settings.h"

#include "platform/qt/HostedControl.h"
#include "platform/registry/ClassRegistry.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QAction>
#include <QToolBar>
#include <QTreeView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kym {
namespace {

namespace fs = std::filesystem;

class ControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        ControlModuleStart();
        ModuleServices services;
        services.controlWindow = &MakeQtOcxWindow;
        InstallModuleServices(services);
        dir = test::IsolateHome("kymocx");
        defs = (dir / "drive.osc").string();
        fs::copy_file(KYM_EXAMPLE_OSC, defs);
        WriteDevConfString("Vexo:0,1000#SIM:" + defs);
        if (rememberDefs())
            WriteLastDoc(defs);
        create();
    }
    void TearDown() override
    {
        host.reset();
        ctl = nullptr;
        fs::remove_all(dir);
    }
    virtual bool rememberDefs() const { return false; }
    void create()
    {
        ctl = makeObject<CKymorisOCXCtrl>();
        std::string error;
        host = HostedControl::host(static_cast<IDispatch*>(ctl.get()), 640, 400, &error);
        ASSERT_TRUE(host) << error;
        ASSERT_TRUE(ctl->View().HasChart());
    }
    void openDefs() { ASSERT_EQ(call(18, {Variant(defs), Variant(1)}).boolVal, VARIANT_TRUE); }

    Variant get(DISPID id, std::initializer_list<Variant> index = {})
    {
        Variant v;
        EXPECT_EQ(getProperty(ctl.get(), id, v, index), S_OK) << id;
        return v;
    }
    Variant call(DISPID id, std::initializer_list<Variant> args = {})
    {
        Variant v;
        EXPECT_EQ(callMethod(ctl.get(), id, args, &v), S_OK) << id;
        return v;
    }
    void addTrack(const std::string& name, double min, double max, int samples)
    {
        CZuGraphCtl3& chart = ctl->View().Chart();
        chart.AddTrack(name);
        CTrack3 t = chart.GetTrack(std::string_view(name));
        for (int i = 0; i < samples; ++i)
            t.AddSample(min + (max - min) * (i % 10) / 9.0, i * 1000.0);
        t.SetMin(min);
        t.SetMax(max);
    }

    // Selects a row of the chart's track list, as a click on it does.
    void selectTrackRow(int row)
    {
        auto* list = host->window()->findChild<QAbstractItemView*>();
        ASSERT_NE(list, nullptr);
        const QModelIndex index = list->model()->index(row, 0);
        list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        host->pump(10);
    }

    test::ScopedScriptedUi ui;
    ComPtr<CKymorisOCXCtrl> ctl;
    std::unique_ptr<HostedControl> host;
    fs::path dir;
    std::string defs;
};

class ReopeningControlTest : public ControlTest {
protected:
    bool rememberDefs() const override { return true; }
};

TEST_F(ReopeningControlTest, CreationSetsUpTheChartAndReopensTheLastFile)
{
    Variant path = get(17);
    EXPECT_EQ(toUtf8(std::u16string_view(path.bstrVal, SysStringLen(path.bstrVal))), defs);
    EXPECT_EQ(get(15).lVal, 1);
    EXPECT_EQ(get(3).boolVal, VARIANT_FALSE); // a newly opened file leaves the target disconnected
    CZuGraphCtl3& chart = ctl->View().Chart();
    EXPECT_EQ(chart.GetBackColor(), 0u);
    EXPECT_EQ(chart.GetGraphColor(), 0xC0C0C0u);
    EXPECT_EQ(chart.GetXScale(), 10000.0f);
    EXPECT_EQ(chart.GetUserStringsNum(), 2);
    EXPECT_EQ(chart.GetUserStringPosY(2), 23);
    EXPECT_EQ(chart.GetUserStringColor(1), 0xFFFFFFu);
    EXPECT_EQ(ctl->Plumbing().ChartRect(), (Rect{0, CScopeToolBar::kHeight, 640, 400}));
    EXPECT_EQ(ctl->View().ToolBar().Indicator().GetState(), CStateIndicator::Stop);
}

TEST_F(ControlTest, ToolbarWidgetShowsTheEntriesTheirTextsAndTheIndicator)
{
    auto* bar = host->window()->findChild<QToolBar*>(QStringLiteral("ScopeToolBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 640, 25));
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), qsizetype(CScopeToolBar::Buttons().size()));
    for (int i = 0; i < actions.size(); ++i) {
        const unsigned id = CScopeToolBar::Buttons()[i];
        SCOPED_TRACE(id);
        EXPECT_EQ(actions[i]->isSeparator(), id == 0);
        if (id == 0)
            continue;
        EXPECT_EQ(actions[i]->toolTip().toStdString(), CScopeToolBar::TooltipText(id));
        EXPECT_EQ(actions[i]->statusTip().toStdString(), CScopeToolBar::FlyByText(id));
        EXPECT_FALSE(actions[i]->icon().isNull());
    }
    QWidget* indicator = nullptr;
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->size() == QSize(75, 20))
            indicator = w;
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->pos(), QPoint(640 - 75, 2));

    host->pumpUntil([&] { return !actions[1]->isEnabled(); }, 2000); // New acq: no definitions
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[0]->isEnabled());
    host->resize(500, 300);
    host->pump(10);
    EXPECT_EQ(indicator->pos(), QPoint(500 - 75, 2));
    EXPECT_EQ(ctl->Plumbing().ChartRect(), (Rect{0, 25, 500, 300}));
}

// A click toggles a checkable button at once; what the button shows afterwards is what the
// update rule says, also when the command changed nothing (a connection that failed).
TEST_F(ControlTest, ToolbarButtonShowsTheRulesCheckedStateAfterAClick)
{
    auto* bar = host->window()->findChild<QToolBar*>(QStringLiteral("ScopeToolBar"));
    ASSERT_NE(bar, nullptr);
    QAction* connect = nullptr;
    for (QAction* a : bar->actions())
        if (a->data().toUInt() == ID_CONNECT)
            connect = a;
    ASSERT_NE(connect, nullptr);
    openDefs();
    ASSERT_EQ(call(29, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    ASSERT_TRUE(host->pumpUntil([&] { return connect->isChecked(); }, 2000));
    ASSERT_EQ(call(29, {Variant(0), Variant("")}).boolVal, VARIANT_TRUE);
    ASSERT_TRUE(host->pumpUntil([&] { return !connect->isChecked(); }, 2000));

    ctl->GetDocument()->SetDevConfig("Vexo:0,1000#TCP:127.0.0.1:1"); // nobody listens there
    connect->trigger();
    EXPECT_EQ(get(3).boolVal, VARIANT_FALSE);
    EXPECT_EQ(ui.ui.shownTexts().size(), 1u); // the failed connection's message
    host->pump(450);                           // two toolbar refreshes
    EXPECT_FALSE(connect->isChecked());
}

TEST_F(ControlTest, ManagerBackedPropertiesAreEmptyBeforeAnyDefinitionsFile)
{
    struct Case {
        DISPID id;
        VARTYPE vt;
    } cases[] = {{4, VT_BOOL}, {8, VT_R8}, {9, VT_R8}, {10, VT_BSTR}, {11, VT_R8}, {12, VT_I2},
                 {13, VT_R8},  {15, VT_I4}, {16, VT_BSTR}, {17, VT_BSTR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Variant v = get(c.id);
        EXPECT_EQ(v.vt, c.vt);
        if (c.vt == VT_BSTR) {
            EXPECT_EQ(SysStringLen(v.bstrVal), 0u);
        } else {
            Variant zero;
            ASSERT_EQ(VariantChangeType(&zero, &v, 0, VT_R8), S_OK);
            EXPECT_EQ(zero.dblVal, 0.0);
        }
    }
    EXPECT_EQ(SysStringLen(get(44, {Variant(0)}).bstrVal), 0u);
    EXPECT_EQ(get(45, {Variant("Acquisition1")}).lVal, -1);
    EXPECT_EQ(call(34, {Variant("Speed")}).boolVal, VARIANT_FALSE);
    EXPECT_EQ(putProperty(ctl.get(), 8, Variant(100.0)), S_OK); // a setter does nothing
    EXPECT_EQ(get(8).dblVal, 0.0);
    EXPECT_FALSE(ctl->IsModified());
}

TEST_F(ControlTest, ViewToolbarShowsOnlyForExactlyOne)
{
    ctl->SetViewToolbar(2);
    EXPECT_EQ(ctl->GetViewToolbar(), 2);
    EXPECT_FALSE(ctl->Plumbing().Window()->IsToolBarVisible());
    EXPECT_EQ(ctl->Plumbing().ChartRect().top, 0);
    EXPECT_TRUE(ctl->IsModified());

    EXPECT_EQ(putProperty(ctl.get(), 1, Variant(true)), S_OK); // VT_BOOL true arrives as TRUE
    EXPECT_EQ(ctl->GetViewToolbar(), 1);
    EXPECT_TRUE(ctl->Plumbing().Window()->IsToolBarVisible());
    EXPECT_EQ(ctl->Plumbing().ChartRect(), (Rect{0, 25, 640, 400}));
    EXPECT_EQ(putProperty(ctl.get(), 1, Variant(false)), S_OK);
    EXPECT_EQ(ctl->Plumbing().ChartRect().top, 0);
    EXPECT_EQ(get(1).boolVal, VARIANT_FALSE);
}

// A container may set the property before it activates the control: the window then comes
// up as the property says, the chart under no toolbar.
TEST_F(ControlTest, ViewToolbarSetBeforeTheWindowHoldsWhenItIsCreated)
{
    ComPtr<CKymorisOCXCtrl> hidden = makeObject<CKymorisOCXCtrl>();
    EXPECT_EQ(putProperty(hidden.get(), 1, Variant(false)), S_OK);
    std::string error;
    auto other = HostedControl::host(static_cast<IDispatch*>(hidden.get()), 640, 400, &error);
    ASSERT_TRUE(other) << error;
    EXPECT_EQ(get(1).boolVal, VARIANT_TRUE); // the fixture's own control is unaffected
    EXPECT_FALSE(hidden->Plumbing().Window()->IsToolBarVisible());
    EXPECT_EQ(hidden->Plumbing().ChartRect(), (Rect{0, 0, 640, 400}));
    EXPECT_EQ(putProperty(hidden.get(), 1, Variant(true)), S_OK);
    EXPECT_TRUE(hidden->Plumbing().Window()->IsToolBarVisible());
    EXPECT_EQ(hidden->Plumbing().ChartRect(), (Rect{0, 25, 640, 400}));
}

TEST_F(ControlTest, StoredPropertiesAndRefusedWrites)
{
    EXPECT_EQ(putProperty(ctl.get(), 7, Variant(true)), S_OK);
    EXPECT_EQ(get(7).boolVal, VARIANT_FALSE); // ScaleLock always reads FALSE
    EXPECT_TRUE(ctl->IsModified());
    EXPECT_EQ(get(5).dblVal, 1.5);
    EXPECT_EQ(get(6).dblVal, 1.1);
    EXPECT_EQ(putProperty(ctl.get(), 5, Variant(3.0)), S_OK);
    EXPECT_EQ(get(5).dblVal, 3.0);
    EXPECT_EQ(putProperty(ctl.get(), 2, Variant(5)), CTL_E_SETNOTSUPPORTED);
    EXPECT_EQ(get(2).lVal, 0);
    Variant v;
    EXPECT_EQ(putProperty(ctl.get(), 3, Variant(true)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(getProperty(ctl.get(), 14, v), S_OK); // Graph: the chart lacks the asked interface
    EXPECT_EQ(v.vt, VT_DISPATCH);
    EXPECT_EQ(v.pdispVal, nullptr);
}

TEST_F(ControlTest, AcquisitionsByPositionAndName)
{
    openDefs();
    EXPECT_EQ(get(15).lVal, 1);
    struct Case {
        int idx;
        const char16_t* name;
    } cases[] = {{-1, u""}, {0, u"Acquisition1"}, {1, u""}};
    for (const Case& c : cases) {
        Variant v = get(44, {Variant(c.idx)});
        EXPECT_EQ(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)), c.name) << c.idx;
    }

    EXPECT_EQ(get(45, {Variant("NoSuch")}).lVal, -1);
    EXPECT_EQ(putProperty(ctl.get(), 45, Variant(9), {Variant("NoSuch")}), S_OK);
    EXPECT_FALSE(ctl->IsModified());
    EXPECT_EQ(get(45, {Variant("Acquisition1")}).lVal, 0);
    EXPECT_EQ(putProperty(ctl.get(), 45, Variant(9), {Variant("Acquisition1")}), S_OK);
    EXPECT_EQ(get(45, {Variant("Acquisition1")}).lVal, 9);
    EXPECT_EQ(get(45, {Variant("acquisition1")}).lVal, -1); // exact names only
    EXPECT_TRUE(ctl->IsModified());

    EXPECT_EQ(putProperty(ctl.get(), 8, Variant(70000.9)), S_OK); // truncated, low 16 bits
    EXPECT_EQ(get(8).dblVal, 70000.0 - 65536.0);
}

TEST_F(ControlTest, ConnectDevTogglesAndTellsWhetherTheStateIsTheOneAsked)
{
    struct Step {
        int on;
        bool connectedAfter;
        bool result;
    } steps[] = {
        {1, true, true},   // disconnected → connects
        {1, false, false}, // connected: ConnectDev(1) disconnects
        {0, true, false},  // disconnected: ConnectDev(0) connects
        {0, false, true},
    };
    openDefs();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.on);
        EXPECT_EQ(call(29, {Variant(s.on), Variant("")}).boolVal != 0, s.result);
        EXPECT_EQ(get(3).boolVal != 0, s.connectedAfter);
    }
}

// A configuration given to ConnectDev is the one it connects with, remembered once the
// connection stands; one that cannot be opened connects nothing, not the remembered one.
TEST_F(ControlTest, ConnectDevConnectsWithTheConfigurationItIsGiven)
{
    openDefs();
    const std::string sim = "Vexo:0,1000#SIM:" + defs;
    const std::string absent = "Vexo:0,200#COM:" + (dir / "no-such-tty").string() + ",115200,N,8,1";
    EXPECT_EQ(call(29, {Variant(1), Variant(absent)}).boolVal, VARIANT_FALSE);
    EXPECT_EQ(get(3).boolVal, VARIANT_FALSE);
    EXPECT_EQ(ReadDevConfString(), sim);
    EXPECT_EQ(ui.ui.shownTexts().size(), 1u); // the port failure
    // The failed configuration does not stick: the toolbar's connect uses the remembered one.
    EXPECT_EQ(call(29, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    EXPECT_EQ(call(29, {Variant(0), Variant("")}).boolVal, VARIANT_TRUE);

    WriteDevConfString(absent);
    EXPECT_EQ(call(29, {Variant(1), Variant(sim)}).boolVal, VARIANT_TRUE);
    EXPECT_EQ(get(3).boolVal, VARIANT_TRUE);
    EXPECT_EQ(ReadDevConfString(), sim);
    EXPECT_EQ(ui.ui.shownTexts().size(), 1u) << "no further message";
}

// Without a name the definitions file dialog is shown before the call returns, which is
// TRUE whatever the user does; a file chosen there is opened and remembered.
TEST_F(ControlTest, OpenDefFileWithoutANameAsksForTheFileAtOnce)
{
    struct Case {
        const char* name;
        std::optional<std::string> answer;
        int acquisitions;
    } cases[] = {
        {"cancelled", std::nullopt, 0},
        {"chosen", defs, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.ui.answerFile(c.answer);
        EXPECT_EQ(call(18, {Variant(""), Variant(0)}).boolVal, VARIANT_TRUE);
        EXPECT_EQ(ui.ui.pendingAnswers(), 0u);
        EXPECT_EQ(get(15).lVal, c.acquisitions);
    }
    const UiShown& dialog = ui.ui.shown().front();
    EXPECT_EQ(dialog.kind, UiKind::FileOpen);
    EXPECT_EQ(dialog.filter, "Oscilloscope def. files (*.osc)|*.osc|All Files (*.*)|*.*||");
    EXPECT_TRUE(dialog.flags & OFN_HIDEREADONLY);
    EXPECT_EQ(ReadLastDoc(), defs); // the command opens with the remember flag
}

TEST_F(ControlTest, NamedFileOperationsReturnTheirOwnResult)
{
    openDefs();
    struct Case {
        DISPID id;
        std::string arg;
        bool expected;
    } cases[] = {
        {19, "Run7", true},
        {21, (dir / "saved.acq").string(), true},
        {21, (dir / "drive.osc" / "x.acq").string(), false}, // its folder is a file
        {20, (dir / "saved.acq").string(), true},
        {20, (dir / "missing.acq").string(), false},
        {19, "", true}, // posted: accepted, not yet done
        {21, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.arg);
        EXPECT_EQ(call(c.id, {Variant(c.arg)}).boolVal != 0, c.expected);
    }
    EXPECT_TRUE(fs::exists(dir / "saved.osd"));
    EXPECT_EQ(ui.ui.shownTexts().size(), 2u); // the failed save's and the failed load's
    EXPECT_EQ(get(15).lVal, 3);                 // Acquisition1, Run7 and the load
    ui.ui.answerFile(std::nullopt);             // the posted save asks for its file
    host->pump(50);
    EXPECT_EQ(ui.ui.pendingAnswers(), 0u);
}

TEST_F(ControlTest, ExportWritesTheTracksAsAChartFileOrSaysItCouldNot)
{
    openDefs();
    const fs::path out = dir / "export.txt";
    // Nothing on show is nothing to export: said, not a silently missing file.
    EXPECT_FALSE(call(48, {Variant(out.string())}).boolVal != 0);
    EXPECT_FALSE(fs::exists(out));

    addTrack("Speed", -10, 10, 20);
    EXPECT_TRUE(call(48, {Variant(out.string())}).boolVal != 0);
    std::ifstream in(out, std::ios::binary);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "ZU_OSC\t10\t1\r");
    EXPECT_FALSE(call(48, {Variant((dir / "drive.osc" / "x.txt").string())}).boolVal != 0); // its folder is a file
    EXPECT_FALSE(call(48, {Variant("")}).boolVal != 0);
}

TEST_F(ControlTest, ValueExportsWriteTheCurrentAcquisitionOrSayWhy)
{
    const fs::path csv = dir / "values.csv";
    const fs::path mat = dir / "values.mat";
    // Without definitions there is no acquisition to export.
    EXPECT_FALSE(call(49, {Variant(csv.string())}).boolVal != 0);
    EXPECT_FALSE(fs::exists(csv));
    openDefs();
    ASSERT_TRUE(call(34, {Variant("Speed")}).boolVal != 0);
    // Nothing captured yet: the header alone.
    ASSERT_TRUE(call(49, {Variant(csv.string())}).boolVal != 0);
    std::ifstream in(csv, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "time [ms],Speed [rpm]\n");
    ASSERT_TRUE(call(50, {Variant(mat.string())}).boolVal != 0);
    std::ifstream m(mat, std::ios::binary);
    std::string head(19, '\0');
    m.read(head.data(), 19);
    EXPECT_EQ(head, "MATLAB 5.0 MAT-file");
    EXPECT_TRUE(ui.ui.shownTexts().empty());

    for (DISPID id : {49, 50}) {
        const std::string bad = (dir / "drive.osc" / "x.out").string(); // its folder is a file
        EXPECT_FALSE(call(id, {Variant(bad)}).boolVal != 0) << id;
        ASSERT_FALSE(ui.ui.shownTexts().empty());
        EXPECT_EQ(ui.ui.shownTexts().back(), "Cannot write " + bad + ": Not a directory") << id;
        EXPECT_FALSE(call(id, {Variant("")}).boolVal != 0) << id;
    }
}

TEST_F(ControlTest, PictureExportDrawsTheChartAsPngOrPdfByTheName)
{
    openDefs();
    addTrack("Speed", -10, 10, 20);
    struct Case {
        const char* name;
        int width, height;
        const char* magic; // none: refused
    } cases[] = {
        {"view.png", 0, 0, "\x89PNG"},
        {"view.PDF", 300, 200, "%PDF"},
        {"view", 300, 200, "\x89PNG"},
        {"tiny.png", 10, 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / c.name;
        const bool ok = call(51, {Variant(out.string()), Variant(std::int32_t(c.width)), Variant(std::int32_t(c.height))})
                            .boolVal != 0;
        EXPECT_EQ(ok, c.magic != nullptr);
        if (!c.magic) {
            EXPECT_FALSE(fs::exists(out));
            ASSERT_FALSE(ui.ui.shownTexts().empty());
            EXPECT_NE(ui.ui.shownTexts().back().find("10x10 is out of range"), std::string::npos)
                << ui.ui.shownTexts().back();
            continue;
        }
        std::ifstream in(out, std::ios::binary);
        std::string head(4, '\0');
        in.read(head.data(), 4);
        EXPECT_EQ(head, c.magic);
    }
}

// The tracks of a chart file, as a chart loads it: name → values.
std::map<std::string, std::vector<double>> chartFileTracks(const fs::path& txt)
{
    std::map<std::string, std::vector<double>> tracks;
    ComPtr<IDispatch> chart = createInstance<IDispatch>("ZuGraph3.ZuGraphCtl3");
    EXPECT_TRUE(chart);
    if (!chart)
        return tracks;
    auto chartHost = HostedControl::host(chart.get(), 400, 300);
    CZuGraphCtl3 c(chart.get());
    EXPECT_EQ(c.Load(txt.string()), S_OK) << txt;
    for (int i = 0; i < c.GetTracksNo(); ++i) {
        CTrack3 t = c.GetTrack(i);
        std::vector<double> values(std::size_t(t.GetSamplesNum())), time(values.size());
        t.GetSamples(0, values, time);
        tracks[t.GetName()] = values;
    }
    return tracks;
}

// Acquisitions saved by another process with more signals than the capture before them
// load with every channel: each exported track holds the values that process charted.
TEST_F(ControlTest, AcquisitionsWithMoreSignalsThanTheLastCaptureLoadEveryChannel)
{
    struct Saved {
        const char* name;
        const char* signalList;
    } saved[] = {{"three", "Speed,SpeedRef,Torque"}, {"four", "Speed,SpeedRef,Torque,CurrentQ"}};
    for (const Saved& f : saved) {
        const std::string cmd = std::string(KYM_CAPTURE_BIN) + " --defs '" + defs + "' --config 'Vexo:0,1000#SIM:" +
                                defs + "' --signals " + f.signalList + " --samples 150 --save '" +
                                (dir / f.name).string() + ".acq' --chart '" + (dir / f.name).string() +
                                "-ref.txt' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    openDefs();
    ASSERT_EQ(call(29, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    for (const char* name : {"Speed", "SpeedRef"})
        ASSERT_EQ(call(34, {Variant(name)}).boolVal, VARIANT_TRUE) << name;
    ASSERT_EQ(putProperty(ctl.get(), 8, Variant(100.0)), S_OK);
    ASSERT_EQ(putProperty(ctl.get(), 16, get(16)), S_OK); // chosen again: its tracks are shown
    ASSERT_EQ(call(32).boolVal, VARIANT_TRUE);
    bool reading = false;
    ASSERT_TRUE(host->pumpUntil(
        [&] {
            const bool running = get(4).boolVal != 0;
            reading |= running;
            return reading && !running;
        },
        20000))
        << "the capture did not end";
    ASSERT_EQ(ctl->View().Chart().GetTracksNo(), 2);

    for (const Saved& f : saved) {
        SCOPED_TRACE(f.name);
        const fs::path acq = dir / (std::string(f.name) + ".acq");
        const fs::path out = dir / (std::string(f.name) + "-export.txt");
        EXPECT_EQ(call(20, {Variant(acq.string())}).boolVal, VARIANT_TRUE);
        host->pump(20);
        ASSERT_EQ(call(48, {Variant(out.string())}).boolVal, VARIANT_TRUE);
        const auto reference = chartFileTracks(dir / (std::string(f.name) + "-ref.txt"));
        const auto exported = chartFileTracks(out);
        ASSERT_EQ(exported.size(), reference.size());
        for (const auto& [name, values] : reference) {
            ASSERT_EQ(values.size(), 150u) << name;
            ASSERT_TRUE(exported.count(name)) << name;
            EXPECT_EQ(exported.at(name), values) << name;
            EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](double v) { return v != 0.0; })) << name;
        }
    }
    EXPECT_TRUE(ui.ui.shownTexts().empty()) << ui.ui.shownTexts().front();
}

// A file that is neither an acquisition nor a chart file is said to be so and leaves the
// list as it was; a second load of a name already in the list gets a name of its own.
TEST_F(ControlTest, JunkIsRefusedAndASecondLoadIsNamedApart)
{
    openDefs();
    ASSERT_EQ(call(21, {Variant((dir / "acq1.acq").string())}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(get(16).toUtf8(), "acq1");
    {
        std::ofstream junk(dir / "junk.acq", std::ios::binary);
        junk << "\x7f" "ELF\x02\x01 not an acquisition\n\0\0\xff";
    }
    EXPECT_EQ(call(20, {Variant((dir / "junk.acq").string())}).boolVal, VARIANT_FALSE);
    ASSERT_EQ(ui.ui.shownTexts().size(), 1u);
    EXPECT_EQ(ui.ui.shownTexts()[0],
              "'" + (dir / "junk.acq").string() + "' is neither an acquisition file nor a chart file.\nNothing was loaded.");
    EXPECT_EQ(get(15).lVal, 1);
    EXPECT_EQ(get(16).toUtf8(), "acq1");
    // A FIFO under an acquisition file's name is no file to wait on.
    ASSERT_EQ(::mkfifo((dir / "pipe.acq").c_str(), 0600), 0);
    EXPECT_EQ(call(20, {Variant((dir / "pipe.acq").string())}).boolVal, VARIANT_FALSE);
    EXPECT_EQ(ui.ui.shownTexts().size(), 2u);
    EXPECT_EQ(get(15).lVal, 1);

    for (const char* expected : {"acq1 (2)", "acq1 (3)"}) {
        EXPECT_EQ(call(20, {Variant((dir / "acq1.acq").string())}).boolVal, VARIANT_TRUE);
        EXPECT_EQ(get(16).toUtf8(), expected);
    }
    std::vector<std::string> names;
    for (int i = 0; i < get(15).lVal; ++i)
        names.push_back(get(44, {Variant(i)}).toUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"acq1", "acq1 (2)", "acq1 (3)"}));
}

TEST_F(ControlTest, HorizontalZoomStepsAndUndoRestoresRangeAndStart)
{
    addTrack("Speed", -10, 40, 200);
    CZuGraphCtl3& chart = ctl->View().Chart();
    chart.SetViewRange(50000.0);
    chart.Update();
    const int32_t start = chart.GetStartViewIndex();
    ctl->View().HZoom(true);
    EXPECT_DOUBLE_EQ(chart.GetViewRange(), 20000.0);
    ctl->View().HZoom(false);
    EXPECT_DOUBLE_EQ(chart.GetViewRange(), 50000.0);
    EXPECT_EQ(ctl->View().ZoomStack().size(), 2u);
    EXPECT_EQ(call(43).boolVal, VARIANT_TRUE);
    ctl->View().Undo();
    ctl->View().Undo();
    EXPECT_DOUBLE_EQ(chart.GetViewRange(), 50000.0);
    EXPECT_EQ(chart.GetStartViewIndex(), start);
    CTrack3 t = chart.GetTrack(0);
    EXPECT_EQ(t.GetMin(), -10.0); // horizontal undo leaves track ranges alone
    EXPECT_EQ(t.GetMax(), 40.0);
    EXPECT_EQ(call(43).boolVal, VARIANT_FALSE);
    ctl->View().Undo(); // empty stack: nothing
    EXPECT_DOUBLE_EQ(chart.GetViewRange(), 50000.0);
}

TEST_F(ControlTest, SelectionZoomAndItsUndo)
{
    addTrack("Speed", 0, 100, 200);
    addTrack("Torque", -5, 5, 200);
    CZuGraphCtl3& chart = ctl->View().Chart();
    chart.SetViewRange(100000.0);
    chart.Update();
    const int h = chart.GetGraphHDim();
    const int v = chart.GetGraphVDim();
    ASSERT_GT(h, 0);
    ASSERT_GT(v, 0);

    ctl->View().SelectionZoom(0, v / 4, h / 2, 3 * v / 4);
    EXPECT_NEAR(chart.GetViewRange(), 100000.0 * (h / 2) / h, 1e-6);
    CTrack3 speed = chart.GetTrack(0);
    const double vb = double(3 * v / 4) / v;
    const double vt = double(v / 4) / v;
    EXPECT_NEAR(speed.GetMin(), 100 - 100 * vb, 1e-9);
    EXPECT_NEAR(speed.GetMax(), 100 - 100 * vt, 1e-9);
    ctl->View().Undo();
    EXPECT_DOUBLE_EQ(chart.GetViewRange(), 100000.0);
    EXPECT_NEAR(speed.GetMin(), 0, 1e-9);
    EXPECT_NEAR(speed.GetMax(), 100, 1e-9);
    EXPECT_NEAR(chart.GetTrack(1).GetMin(), -5, 1e-9);

    // zero width: the range stays; zero height: no track range changes, nor on undo
    const double min0 = speed.GetMin();
    ctl->View().SelectionZoom(40, 10, 40, 10);
    EXPECT_DOUBLE_EQ(chart.GetViewRange(), 100000.0);
    EXPECT_EQ(speed.GetMin(), min0);
    EXPECT_EQ(speed.GetMax(), 100.0);
    ctl->View().Undo();
    EXPECT_EQ(speed.GetMin(), min0);
    EXPECT_EQ(speed.GetMax(), 100.0);
    EXPECT_TRUE(ctl->View().ZoomStack().empty());
}

// The time per division drawn in the chart follows every zoom, the selection's too.
TEST_F(ControlTest, SelectionZoomRefreshesTheTimePerDivisionText)
{
    addTrack("Speed", 0, 100, 200);
    CZuGraphCtl3& chart = ctl->View().Chart();
    chart.SetViewRange(100000.0);
    chart.Update();
    ctl->View().StatusTexts();
    const std::string before = chart.GetUserStringText(1);
    ctl->View().SelectionZoom(0, 0, chart.GetGraphHDim() / 4, chart.GetGraphVDim());
    char expected[64];
    std::snprintf(expected, sizeof expected, "Time/div : %.02f ms", chart.GetTimeDiv());
    EXPECT_NE(chart.GetUserStringText(1), before);
    EXPECT_EQ(chart.GetUserStringText(1), expected);
}

// Opening a definitions file empties the chart; its time texts go with the tracks.
TEST_F(ControlTest, OpeningADefinitionsFileClearsTheChartsTimeTexts)
{
    openDefs();
    addTrack("Speed", 0, 100, 200);
    ctl->View().Chart().SetMeasureBar(1);
    ctl->View().StatusTexts();
    ASSERT_NE(ctl->View().Chart().GetUserStringText(1), "");
    ASSERT_NE(ctl->View().Chart().GetUserStringText(2), "");
    ui.ui.answerMessageBox(IDYES, "All acquisitions data will be lost");
    openDefs();
    ASSERT_EQ(ctl->View().Chart().GetTracksNo(), 0);
    EXPECT_EQ(ctl->View().Chart().GetUserStringText(1), "");
    EXPECT_EQ(ctl->View().Chart().GetUserStringText(2), "");
}

// With no track on the chart there is nothing to zoom: the view keeps its range and no undo
// record is made (the Undo button stays disabled).
TEST_F(ControlTest, ZoomOperationsOnAChartWithoutTracksDoNothing)
{
    struct Case {
        const char* name;
        std::function<void(CKymorisOCXCtrl&)> zoom;
    } cases[] = {
        {"h zoom in", [](CKymorisOCXCtrl& c) { c.View().HZoom(true); }},
        {"h zoom out", [](CKymorisOCXCtrl& c) { c.View().HZoom(false); }},
        {"selection", [](CKymorisOCXCtrl& c) { c.View().SelectionZoom(10, 10, 60, 40); }},
        {"click", [](CKymorisOCXCtrl& c) { c.View().SelectionZoom(10, 10, 10, 10); }},
        {"command h zoom in", [](CKymorisOCXCtrl& c) { c.View().OnCommand(ID_HZOOM_IN); }},
    };
    CZuGraphCtl3& chart = ctl->View().Chart();
    ASSERT_EQ(chart.GetTracksNo(), 0);
    chart.SetViewRange(50000.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.zoom(*ctl);
        EXPECT_DOUBLE_EQ(chart.GetViewRange(), 50000.0);
        EXPECT_TRUE(ctl->View().ZoomStack().empty());
        EXPECT_EQ(call(43).boolVal, VARIANT_FALSE);
    }
}

TEST_F(ControlTest, VerticalZoomWithoutASelectedTrackAndViewAll)
{
    addTrack("Speed", 0, 50, 20);
    ctl->View().VZoom(true); // nothing selected: nothing happens
    ctl->View().CentreTrack();
    EXPECT_TRUE(ctl->View().ZoomStack().empty());
    EXPECT_EQ(ctl->View().Chart().GetTrack(0).GetMax(), 50.0);
    ctl->View().HZoom(true);
    ctl->View().ViewAll();
    EXPECT_TRUE(ctl->View().ZoomStack().empty());
}

TEST_F(ControlTest, VerticalZoomOfTheSelectedTrackAndItsUndo)
{
    addTrack("Speed", 0, 50, 20);
    addTrack("Torque", -10, 40, 20);
    CZuGraphCtl3& chart = ctl->View().Chart();
    chart.SetViewRange(30000.0);
    chart.Update();
    selectTrackRow(1);
    ASSERT_EQ(chart.GetSelectedTrack().GetName(), "Torque");
    ctl->View().VZoom(true); // 50 → 20 around 15
    CTrack3 torque = chart.GetTrack(1);
    EXPECT_DOUBLE_EQ(torque.GetMin(), 5.0);
    EXPECT_DOUBLE_EQ(torque.GetMax(), 25.0);
    ctl->View().HZoom(true);
    ctl->View().Undo(); // the horizontal zoom
    ctl->View().Undo(); // the vertical one: Torque's range back, the view range as before it
    EXPECT_DOUBLE_EQ(torque.GetMin(), -10.0);
    EXPECT_DOUBLE_EQ(torque.GetMax(), 40.0);
    EXPECT_DOUBLE_EQ(chart.GetViewRange(), 30000.0);
    EXPECT_EQ(chart.GetTrack(0).GetMax(), 50.0);

    // Through the dispatch interface the argument names nothing: the selected track zooms.
    EXPECT_EQ(callMethod(ctl.get(), 25, {Variant("Speed")}), S_OK);
    host->pump(20);
    EXPECT_DOUBLE_EQ(torque.GetMax() - torque.GetMin(), 20.0);
    EXPECT_EQ(chart.GetTrack(0).GetMax(), 50.0);
    ctl->View().Undo();

    ctl->View().CentreTrack(); // symmetric about zero with a 10 % margin, no undo record
    EXPECT_NEAR(torque.GetMax(), -torque.GetMin(), 1e-9);
    EXPECT_GT(torque.GetMax(), 40.0);
    EXPECT_TRUE(ctl->View().ZoomStack().empty());
}

// A track shown before its first capture has no data extremes: centring it has nothing to
// centre on, and leaves its range as it was rather than making it infinite.
TEST_F(ControlTest, CentreTrackWithoutSamplesLeavesItsRange)
{
    CZuGraphCtl3& chart = ctl->View().Chart();
    chart.AddTrack("Speed");
    chart.Update();
    selectTrackRow(0);
    CTrack3 speed = chart.GetTrack(0);
    ASSERT_EQ(chart.GetSelectedTrack().GetName(), "Speed");
    const double min0 = speed.GetMin();
    const double max0 = speed.GetMax();
    ctl->View().CentreTrack();
    EXPECT_EQ(speed.GetMin(), min0);
    EXPECT_EQ(speed.GetMax(), max0);
    EXPECT_TRUE(std::isfinite(speed.GetMin()));
    EXPECT_TRUE(std::isfinite(speed.GetMax()));
}

// User settings bring back the time base the acquisition keeps; one that never kept any (no
// capture yet) has none to bring back, and the view keeps the whole of track 0 instead of
// collapsing to nothing.
TEST_F(ControlTest, UserSettingsRestoreOnlyATimeBaseThatWasKept)
{
    openDefs();
    addTrack("Speed", 0, 50, 200);
    CZuGraphCtl3& chart = ctl->View().Chart();
    chart.SetViewRange(50000.0);
    chart.Update();
    ASSERT_EQ(ctl->View().GetManager()->GetSavedTimeDiv(), 0.0);
    const double total = chart.GetTrack(0).GetTotalTime();
    ASSERT_GT(total, 0.0);
    ctl->View().UserSettings();
    EXPECT_DOUBLE_EQ(chart.GetViewRange(), total);

    ctl->View().GetManager()->SetLoadingMark(false); // as after a capture: views are kept from now on
    chart.SetViewRange(30000.0);
    ctl->View().StoreTimeBase(); // 3000 stored units a division
    ASSERT_DOUBLE_EQ(ctl->View().GetManager()->GetSavedTimeDiv(), 3000.0);
    chart.SetViewRange(80000.0);
    ctl->View().UserSettings();
    EXPECT_DOUBLE_EQ(chart.GetViewRange(), 30000.0);
}

// A definitions file made on Windows names a signal in Windows-1252 ("é" as 0xE9), and the
// chart gives its track's name back as UTF-8: its settings are still stored, saved under
// the name's own bytes and applied after a load, as those of an ASCII and a UTF-8 name.
TEST_F(ControlTest, ScriptsNameSignalsAsTheyReadWhateverTheFileEncoding)
{
    // Byte 0xE9 is "\u00e9" in Windows-1252: a script gives the name as it reads it.
    {
        std::ofstream osc(defs, std::ios::binary | std::ios::app);
        osc << "SIGN\t23\t1\t\"Vitesse r\xE9" "elle\"\tu\tdescr\t1\t0\t1\t0\n";
    }
    openDefs();
    const Variant name(std::u16string_view(u"Vitesse r\u00e9elle"));
    struct Case {
        DISPID id;
        bool expected;
    } cases[] = {{34, true}, {34, false}, {35, true}, {35, false}}; // added, already there, removed, not there
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(call(c.id, {name}).boolVal != 0, c.expected);
    }
    ASSERT_EQ(putProperty(ctl.get(), 10, name), S_OK);
    const SIGN_REC* trigger = ctl->View().GetManager()->TriggerSignal();
    ASSERT_NE(trigger, nullptr);
    EXPECT_STREQ(trigger->name, "Vitesse r\xE9" "elle");
}

TEST_F(ControlTest, TrackSettingsOfEveryNameEncodingAreSavedAndAppliedAfterALoad)
{
    const std::string names[] = {"Current", "Couple mesur\xC3\xA9", "Vitesse r\xE9" "elle"};
    {
        std::ofstream osc(defs, std::ios::binary | std::ios::app);
        for (int i = 0; i < 3; ++i)
            osc << "SIGN\t" << 20 + i << "\t1\t\"" << names[i] << "\"\tu\tdescr\t1\t0\t1\t0\n";
    }
    openDefs();
    ASSERT_TRUE(ctl->NewAcquisition("run"));
    for (const std::string& name : names)
        ASSERT_TRUE(ctl->AddSignal(name)) << name;
    ctl->View().ShowCurrentAcquisition();
    CZuGraphCtl3& chart = ctl->View().Chart();
    ASSERT_EQ(chart.GetTracksNo(), 3);
    ctl->View().GetManager()->SetLoadingMark(false);
    for (int i = 0; i < 3; ++i) {
        CTrack3 t = chart.GetTrack(i);
        t.SetMin(-1.0 - i);
        t.SetMax(10.0 + i);
        t.SetColor(OLE_COLOR(0x00102030 + i));
    }
    ctl->View().StoreTrackSettings(true);

    // The first save lists the signals, the second writes their settings under those indices.
    const std::string acqPath = (dir / "run.acq").string();
    ASSERT_TRUE(ctl->SaveAcquisition(acqPath));
    ASSERT_TRUE(ctl->SaveAcquisition(acqPath));
    std::ifstream in(acqPath, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NE(saved.find("Signal" + std::to_string(i) + "=" + names[i] + "\n"), std::string::npos);
        EXPECT_NE(saved.find("Color" + std::to_string(i) + "=" + std::to_string(0x00102030 + i) + "\n"),
                  std::string::npos);
    }

    // Loaded as a new acquisition: its tracks are made afresh and given the saved settings.
    ASSERT_TRUE(ctl->LoadAcquisition(acqPath));
    ASSERT_EQ(chart.GetTracksNo(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        CTrack3 t = chart.GetTrack(i);
        EXPECT_EQ(t.GetMin(), -1.0 - i);
        EXPECT_EQ(t.GetMax(), 10.0 + i);
        EXPECT_EQ(t.GetColor(), OLE_COLOR(0x00102030 + i));
    }
}

TEST_F(ControlTest, SplitTracksNeverTurnsSplittingOff)
{
    addTrack("Speed", 0, 50, 20);
    ctl->View().OnCommand(ID_SPLIT_TRACKS);
    ctl->View().OnCommand(ID_SPLIT_TRACKS);
    EXPECT_EQ(ctl->View().Chart().GetSplitTracks(), 1);
    ctl->View().OnCommand(ID_GRID);
    const int grid = ctl->View().Chart().GetGrid();
    ctl->View().OnCommand(ID_GRID);
    EXPECT_NE(ctl->View().Chart().GetGrid(), grid);
}

TEST_F(ControlTest, RunWatchingStartsAndASecondStartStopsIt)
{
    openDefs();
    ASSERT_EQ(call(29, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(34, {Variant("Speed")}).boolVal, VARIANT_TRUE);
    ctl->View().OnCommand(ID_RELOAD_RUN); // no run yet: nothing to read again
    EXPECT_EQ(ctl->View().GetRunState(), 0);

    ctl->View().OnCommand(ID_START_ACQ);
    EXPECT_TRUE(ctl->View().IsPolling());
    EXPECT_EQ(ctl->View().GetRunState(), 1);
    EXPECT_EQ(ctl->View().GetLastRunMode(), 1);
    EXPECT_EQ(ctl->View().ToolBar().Indicator().GetState(), CStateIndicator::Ready);
    ctl->View().OnCommand(ID_ARM_TRIGGER); // an arm while a start is watched does nothing
    EXPECT_EQ(ctl->View().GetRunState(), 1);
    ctl->View().OnCommand(ID_START_ACQ); // a second start stops watching and disarms
    EXPECT_FALSE(ctl->View().IsPolling());
    EXPECT_EQ(ctl->View().GetRunState(), 0);
    EXPECT_EQ(ctl->View().ToolBar().Indicator().GetState(), CStateIndicator::Stop);
    EXPECT_EQ(get(4).boolVal, VARIANT_FALSE); // no read-out was started

    // An end message without a reader is a cancelled read-out: nothing is said or filled.
    ctl->Plumbing().Window()->Messages()->sendMessage(kMemReadDoneMessage, 0, 0);
    EXPECT_TRUE(ui.ui.shownTexts().empty());
    EXPECT_EQ(ctl->View().GetRunState(), 0);
}

// The dialogs a user answers: the tracks dialog sets a colour and a range, the
// acquisition properties sheet is looked at and cancelled.
struct LookingDialogs : OscDialogs {
    std::function<void()> tracksDialog;
    struct Sheet {
        int page = -1;
        std::vector<std::string> names;
        std::string trigger;
        int samples = 0;
        float level = 0;
        int slope = 0;
        int delay = 0;
        int rate = 0;
    };
    std::vector<Sheet> sheets;
    int AcquisitionProperties(WindowHandle, AcquisitionRecord* acq, bool, int page) override
    {
        Sheet s;
        s.page = page;
        for (int i = 0; i < acq->SignalCount(); ++i)
            s.names.emplace_back(SignalName(*acq->Signal(i)));
        if (acq->TriggerSignal())
            s.trigger = SignalName(*acq->TriggerSignal());
        s.samples = acq->Setup().samples;
        s.level = acq->Setup().trgLevel;
        s.slope = acq->Setup().trgSlope;
        s.delay = acq->Setup().trgOffset;
        s.rate = acq->Setup().rate;
        sheets.push_back(s);
        return IDCANCEL;
    }
    std::optional<std::string> AskNewName(WindowHandle, const std::string& proposal) override { return proposal; }
    int TracksProperties(WindowHandle, TracksChart*, COscMng*, const std::string&) override
    {
        if (tracksDialog)
            tracksDialog();
        return IDOK;
    }
};

TEST_F(ControlTest, CapturesAreFittedToTheirDataKeepTheUsersRangesAndTheFirstSaveKeepsTheTracksDialog)
{
    LookingDialogs dialogs;
    setOscDialogs(&dialogs);
    openDefs();
    ASSERT_EQ(call(29, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    for (const char* name : {"Speed", "Position"})
        ASSERT_EQ(call(34, {Variant(name)}).boolVal, VARIANT_TRUE) << name;
    EXPECT_EQ(putProperty(ctl.get(), 8, Variant(100.0)), S_OK);
    EXPECT_EQ(putProperty(ctl.get(), 16, get(16)), S_OK); // shown with its tracks
    CZuGraphCtl3& chart = ctl->View().Chart();
    ASSERT_EQ(chart.GetTracksNo(), 2);
    auto capture = [&](unsigned command) {
        ctl->View().OnCommand(command);
        ASSERT_TRUE(host->pumpUntil([&] { return ctl->View().GetRunState() == 0 && get(4).boolVal == 0; }, 20000));
        ASSERT_GT(chart.GetTrack(0).GetSamplesNum(), 0) << "nothing was captured";
    };
    auto coversItsData = [&](int i) {
        CTrack3 t = chart.GetTrack(i);
        return t.GetMin() <= t.GetMinValue() && t.GetMax() >= t.GetMaxValue() && t.GetMax() > t.GetMin();
    };

    // What a run without data leaves behind: ranges of ±0.1 fitted to nothing.
    for (int i = 0; i < 2; ++i) {
        chart.GetTrack(i).SetMin(-0.1);
        chart.GetTrack(i).SetMax(0.1);
    }
    ctl->View().StoreTrackSettings(true);
    capture(ID_START_ACQ);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(coversItsData(i)) << i;
        EXPECT_NE(chart.GetTrack(i).GetMax(), 0.1) << i;
    }

    // The user zooms into Position: the next capture keeps that range and fits Speed again.
    selectTrackRow(1);
    ctl->View().VZoom(true);
    const double posMin = chart.GetTrack(1).GetMin(), posMax = chart.GetTrack(1).GetMax();
    chart.GetTrack(0).SetMin(-0.1);
    chart.GetTrack(0).SetMax(0.1);
    ctl->View().StoreTrackSettings(false);
    capture(ID_START_ACQ);
    EXPECT_TRUE(coversItsData(0));
    EXPECT_EQ(chart.GetTrack(1).GetMin(), posMin);
    EXPECT_EQ(chart.GetTrack(1).GetMax(), posMax);

    // Reload data shows the data again, with a v/div in the list.
    capture(ID_RELOAD_RUN);
    EXPECT_TRUE(coversItsData(0));
    auto* list = host->window()->findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list->model()->data(list->model()->index(0, 5)).toString(), QStringLiteral("0"));

    // The tracks dialog's colour and range reach the first save of the acquisition.
    dialogs.tracksDialog = [&] {
        chart.GetTrack(0).SetColor(0x00123456);
        chart.GetTrack(0).SetMin(-1000.0);
        chart.GetTrack(0).SetMax(1000.0);
    };
    ctl->View().OnCommand(ID_TRACKS_PROPERTIES);
    const fs::path acq = dir / "first.acq";
    ASSERT_EQ(call(21, {Variant(acq.string())}).boolVal, VARIANT_TRUE);
    std::ifstream in(acq);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Color0=1193046"), std::string::npos) << text;
    EXPECT_NE(text.find("MinValue0=-1000.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("MaxValue1="), std::string::npos) << text;
    // ... and a range set there is the user's: the next capture keeps it.
    capture(ID_START_ACQ);
    EXPECT_EQ(chart.GetTrack(0).GetMin(), -1000.0);
    EXPECT_EQ(chart.GetTrack(0).GetMax(), 1000.0);

    // A new acquisition starts from the whole set-up, and its sheet shows it.
    EXPECT_EQ(putProperty(ctl.get(), 10, Variant("SpeedRef")), S_OK);
    EXPECT_EQ(putProperty(ctl.get(), 11, Variant(12.5)), S_OK);
    EXPECT_EQ(putProperty(ctl.get(), 12, Variant(std::int16_t(2))), S_OK);
    EXPECT_EQ(putProperty(ctl.get(), 13, Variant(-7.0)), S_OK);
    ASSERT_EQ(call(19, {Variant("Second")}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(dialogs.sheets.size(), 1u);
    const LookingDialogs::Sheet& sheet = dialogs.sheets[0];
    EXPECT_EQ(sheet.page, 1);
    EXPECT_EQ(sheet.names, (std::vector<std::string>{"Speed", "Position"}));
    EXPECT_EQ(sheet.trigger, "SpeedRef");
    EXPECT_EQ(sheet.samples, 100);
    EXPECT_EQ(sheet.level, 12.5f);
    EXPECT_EQ(sheet.slope, 2);
    EXPECT_EQ(sheet.delay, -7);
    setOscDialogs(nullptr);
}

TEST_F(ControlTest, TheTrackListsHeightAndColumnWidthsComeBackAfterARestart)
{
    auto* list = host->window()->findChild<QTreeView*>();
    ASSERT_NE(list, nullptr);
    list->header()->resizeSection(3, 170); // as the user drags the column's edge
    ctl->View().Chart().SetListHeight(130);  // as the splitter is dragged
    host->pump(10);
    host.reset();
    ctl = nullptr;

    create();
    host->pump(20);
    EXPECT_EQ(ctl->View().Chart().GetListHeight(), 130);
    EXPECT_EQ(ctl->View().Chart().GetListColumnWidth(3), 170);
    list = host->window()->findChild<QTreeView*>();
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->header()->sectionSize(3), 170);
}

// The acquisition a watched run was for is closed before the target stops: no read-out can
// start, so no end message will come; the control is idle again rather than running for good.
TEST_F(ControlTest, AStoppedRunWhoseReadOutCannotStartEndsTheRun)
{
    openDefs();
    ASSERT_EQ(call(29, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(34, {Variant("Speed")}).boolVal, VARIANT_TRUE);
    EXPECT_EQ(putProperty(ctl.get(), 8, Variant(100.0)), S_OK); // a short capture
    ctl->View().OnCommand(ID_START_ACQ);
    ASSERT_TRUE(ctl->View().IsPolling());
    ui.ui.answerMessageBox(IDYES, "close the current acquisition");
    ASSERT_EQ(call(36).boolVal, VARIANT_TRUE);
    ASSERT_EQ(get(15).lVal, 0);

    ASSERT_TRUE(host->pumpUntil([&] { return !ctl->View().IsPolling(); }, 10000));
    EXPECT_EQ(get(4).boolVal, VARIANT_FALSE); // no reader
    EXPECT_EQ(ctl->View().GetRunState(), 0);
    EXPECT_EQ(ctl->View().ToolBar().Indicator().GetState(), CStateIndicator::Stop);
    ctl->View().RefreshToolBarStates();
    EXPECT_TRUE(ctl->View().ToolBar().GetButtonState(ID_CONNECT).enabled);
}

TEST_F(ControlTest, DocumentEventsShowTheirMessages)
{
    struct Case {
        const char* name;
        std::function<void(DocumentObserver&)> event;
        const char* text;
        unsigned icon;
    } cases[] = {
        {"error", [](DocumentObserver& o) { o.ErrorShown("Link lost"); }, "Link lost", MB_ICONERROR},
        {"new acquisition", [](DocumentObserver& o) { o.NewAcquisitionFailed(); }, "Unable to create a new acquisition",
         MB_ICONERROR},
        {"name", [](DocumentObserver& o) { o.VerifyFailed(kVerifyNameFailed); }, "Error reading hardware version.",
         MB_ICONERROR},
        {"version 2", [](DocumentObserver& o) { o.VerifyFailed(kVerifyVer2Failed); }, "Error reading hardware version.",
         MB_ICONERROR},
        {"not connected", [](DocumentObserver& o) { o.VerifyFailed(kVerifyNotConnected); },
         "Unable to connect the device.", MB_ICONERROR},
        {"no definitions", [](DocumentObserver& o) { o.VerifyFailed(kVerifyNoDefinitions); },
         "Error opening definitions file", MB_ICONERROR},
        {"no document", [](DocumentObserver& o) { o.VerifyFailed(kVerifyNoDocument); }, "Hardware version error.",
         MB_ICONERROR},
        {"versions", [](DocumentObserver& o) { o.VersionsDiffer({"VXD1", 3, 12, "VXD2", 3, 13}); },
         "Parameter version incompatible with drive firmware.\n\n\tDrive version\tFile version\n\n"
         "NAME:\t    VXD1\t\t    VXD2\nID1:\t    3\t\t    3\nID2:\t    12\t\t    13\n",
         MB_ICONERROR},
        {"incompatible", [](DocumentObserver& o) { o.DefinitionsIncompatible(); }, "Incompatible definitions file",
         MB_ICONEXCLAMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = ui.ui.shown().size();
        c.event(ctl->View());
        ASSERT_EQ(ui.ui.shown().size(), before + 1);
        const UiShown& box = ui.ui.shown().back();
        EXPECT_EQ(box.kind, UiKind::MessageBox);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.flags & MB_ICONMASK, c.icon);
        EXPECT_EQ(box.title, "Kymoris"); // the program's name, which no title bar cuts
    }
}

TEST_F(ControlTest, PrivateMessagesAndTheToolbarTimer)
{
    MessageWindow* w = ctl->Plumbing().Window()->Messages();
    EXPECT_EQ(w->sendMessage(CKymorisOCXView::WM_SET_INDICATOR, 1, 0), 0);
    EXPECT_EQ(get(47).lVal, 1);
    w->sendMessage(CKymorisOCXView::WM_SET_INDICATOR, 7, 0);
    EXPECT_EQ(ctl->View().ToolBar().Indicator().GetState(), 0);
    EXPECT_EQ(w->sendMessage(kMemReadDoneMessage, 3, 0), 0); // only wParam 0 is handled

    EXPECT_TRUE(ctl->View().ToolBar().GetButtonState(ID_NEW_ACQ).enabled); // before the first refresh
    ASSERT_TRUE(host->pumpUntil([&] { return !ctl->View().ToolBar().GetButtonState(ID_NEW_ACQ).enabled; }, 2000));
    EXPECT_TRUE(ctl->View().ToolBar().GetButtonState(ID_OPEN_DEF_FILE).enabled);
    EXPECT_FALSE(ctl->View().ToolBar().GetButtonState(ID_START_ACQ).enabled);
}


// Runs an arm or start command until the capture is read out and shown.
bool captureWith(CKymorisOCXCtrl& ctl, HostedControl& host, unsigned command)
{
    ctl.View().OnCommand(command);
    if (ctl.View().GetRunState() == kRunIdle)
        return false;
    return host.pumpUntil([&] { return ctl.View().GetRunState() == kRunIdle; }, 20000);
}

// Pixels of exactly this colour (0x00BBGGRR) in a PNG.
int pixelsOf(const fs::path& png, COLORREF c)
{
    QImage image(QString::fromStdString(png.string()));
    EXPECT_FALSE(image.isNull()) << png;
    const QRgb want = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
    return n;
}

// A capture armed with 20 samples before its trigger becomes the reference; the next one,
// armed with 50, is drawn over it. The reference's tracks come first in the chart (drawn
// first, behind), lie on the current capture's sample times and are aligned at the trigger:
// the drive's square wave gives the same values there, so a picture shows none of the
// reference's colour. A capture on the other slope shows it.
TEST_F(ControlTest, AReferenceCaptureIsDrawnBehindTheCurrentOneAlignedAtTheTrigger)
{
    openDefs();
    ASSERT_EQ(call(29, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(34, {Variant("Position")}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(putProperty(ctl.get(), 8, Variant(400.0)), S_OK);
    // Shown first: showing reads the drive's trigger window, and its delay with it.
    ASSERT_EQ(putProperty(ctl.get(), 16, get(16)), S_OK);
    ASSERT_EQ(putProperty(ctl.get(), 10, Variant("Position")), S_OK);
    ASSERT_EQ(putProperty(ctl.get(), 13, Variant(20.0)), S_OK);
    ASSERT_TRUE(captureWith(*ctl, *host, ID_ARM_TRIGGER));
    const std::string first = get(16).toUtf8();

    CZuGraphCtl3& chart = ctl->View().Chart();
    ASSERT_EQ(get(13).dblVal, 20.0);
    std::vector<double> before(400), beforeTimes(400);
    chart.GetTrack(std::string_view("Position")).GetSamples(0, before, beforeTimes);
    EXPECT_EQ(putProperty(ctl.get(), 57, Variant("no such acquisition")), S_OK);
    EXPECT_EQ(get(57).toUtf8(), "");
    ASSERT_EQ(putProperty(ctl.get(), 57, Variant(first)), S_OK);
    EXPECT_EQ(get(57).toUtf8(), first);

    // Chosen again, the acquisition is written to the drive before the next run.
    ASSERT_EQ(putProperty(ctl.get(), 16, get(16)), S_OK);
    ASSERT_EQ(putProperty(ctl.get(), 13, Variant(50.0)), S_OK);
    ASSERT_TRUE(captureWith(*ctl, *host, ID_ARM_TRIGGER));
    ASSERT_EQ(get(13).dblVal, 50.0);
    ASSERT_EQ(chart.GetTracksNo(), 2);
    CTrack3 ref = chart.GetTrack(0);
    CTrack3 cur = chart.GetTrack(1);
    EXPECT_EQ(ref.GetName(), "Position (ref)");
    EXPECT_EQ(cur.GetName(), "Position");
    ASSERT_EQ(ref.GetSamplesNum(), 400);
    ASSERT_EQ(cur.GetSamplesNum(), 400);
    std::vector<double> rv(400), rt(400), cv(400), ct(400);
    ref.GetSamples(0, rv, rt);
    cur.GetSamples(0, cv, ct);
    EXPECT_EQ(rt, ct); // the current capture's times
    EXPECT_NE(std::count(before.begin(), before.end(), before.front()), 400) << "no edge in the capture";
    for (int k = 0; k < 400; ++k) {
        SCOPED_TRACE(k);
        // Sample k is 50 − k before this trigger: the reference's sample 20 − (50 − k).
        if (k < 30)
            EXPECT_GT(rv[std::size_t(k)], 3e38); // nothing of the reference that early: a gap
        else
            EXPECT_EQ(rv[std::size_t(k)], before[std::size_t(k - 30)]);
    }
    for (int k = 30; k < 400; ++k)
        ASSERT_EQ(rv[std::size_t(k)], cv[std::size_t(k)]) << k; // the same wave at the same phase
    EXPECT_EQ(ref.GetMin(), cur.GetMin());
    EXPECT_EQ(ref.GetMax(), cur.GetMax());
    const COLORREF dim = ref.GetColor();
    EXPECT_NE(dim, cur.GetColor());

    // The legend and the value scale would show the reference's colour in their texts.
    chart.SetViewLegend(0);
    chart.SetViewAxes(0);
    const fs::path aligned = dir / "aligned.png";
    ASSERT_EQ(chart.SavePicture(aligned.string(), 640, 300, false), S_OK);
    EXPECT_GT(pixelsOf(aligned, cur.GetColor()), 100);
    EXPECT_EQ(pixelsOf(aligned, dim), 0) << "the reference shows: drawn on top, or beside";

    ASSERT_EQ(putProperty(ctl.get(), 16, get(16)), S_OK);
    ASSERT_EQ(putProperty(ctl.get(), 12, Variant(std::int16_t(2))), S_OK); // falling
    ASSERT_TRUE(captureWith(*ctl, *host, ID_ARM_TRIGGER));
    chart.SetViewLegend(0);
    chart.SetViewAxes(0);
    const fs::path apart = dir / "apart.png";
    ASSERT_EQ(chart.SavePicture(apart.string(), 640, 300, false), S_OK);
    EXPECT_GT(pixelsOf(apart, chart.GetTrack(0).GetColor()), 100);

    // The saved chart file holds the acquisition's own tracks only; the reference stays.
    ASSERT_EQ(call(21, {Variant((dir / "saved.acq").string())}).boolVal, VARIANT_TRUE);
    std::ifstream txt(dir / "saved.txt");
    const std::string text((std::istreambuf_iterator<char>(txt)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("(ref)"), std::string::npos);
    EXPECT_EQ(chart.GetTrack(0).GetName(), "Position (ref)");

    ASSERT_EQ(putProperty(ctl.get(), 57, Variant("")), S_OK);
    EXPECT_EQ(chart.GetTracksNo(), 1);
    EXPECT_EQ(chart.GetTrack(0).GetName(), "Position");
}

} // namespace
} // namespace kym
