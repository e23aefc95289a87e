// The document against the in-process simulated drive ("SIM:"), with a recording view and
// scripted message boxes and file dialogs.
#include "control/ControlModule.h"
#include "control/KymorisDoc.h"

#include "device/DevManager.h"
#include "platform/profile/Profile.h"
#include "settings/Settings.h"
#include "tests/harness/ScriptedUi.h"
#include "tests/tools/target-sim/SimProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kym {
namespace {

namespace fs = std::filesystem;

struct Notice {
    int code;
    std::string text;
    int value;
    bool hasManager;
};

class RecordingView : public CKymorisDocView {
public:
    void Notify(int code, const DocNotifyArgument& a) override
    {
        notices.push_back({code, a.text, a.value, a.manager != nullptr});
    }
    int RunState() const override { return runState; }
    std::optional<std::string> AskAcquisitionName(const std::string& proposed) override
    {
        askedNames.push_back(proposed);
        if (names.empty())
            return std::nullopt;
        std::optional<std::string> n = names.front();
        names.pop_front();
        return n;
    }
    bool ShowAcquisitionProperties(int page) override
    {
        pages.push_back(page);
        return propertiesOk;
    }

    std::vector<int> codes() const
    {
        std::vector<int> c;
        for (const Notice& n : notices)
            c.push_back(n.code);
        return c;
    }
    bool has(int code) const
    {
        for (const Notice& n : notices)
            if (n.code == code)
                return true;
        return false;
    }

    std::vector<Notice> notices;
    int runState = 0;
    std::deque<std::optional<std::string>> names;
    std::vector<std::string> askedNames;
    std::vector<int> pages;
    bool propertiesOk = false;
};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// The demo drive's definitions with one line replaced.
std::string demoWith(const std::string& from, const std::string& to)
{
    std::string text = readFile(KYM_DEMO_DRIVE);
    const std::size_t pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos)
        text.replace(pos, from.size(), to);
    return text;
}

class Doc : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) / ("kymdoc-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("HOME", dir.c_str(), 1);
        for (const char* v : {"APPDATA", "HOMEDRIVE", "HOMEPATH"})
            ::unsetenv(v);
        ControlModuleStart();
        defs = (dir / "drive.osc").string();
        fs::copy_file(KYM_DEMO_DRIVE, defs);
        sim = "Vexo:0,1000#SIM:" + defs;
        doc = std::make_unique<CKymorisDoc>();
        doc->SetView(&view);
    }
    void TearDown() override
    {
        doc.reset();
        fs::remove_all(dir);
    }

    // Opens the definitions and connects the simulated drive; the version check passes.
    void openAndConnect(const std::string& config)
    {
        ASSERT_EQ(doc->OpenDefFile(defs, 1), 1);
        ASSERT_TRUE(doc->Connect(true, config.c_str()));
    }

    test::ScopedScriptedUi scripted;
    ScriptedUiServices& ui = scripted.ui;
    RecordingView view;
    fs::path dir;
    std::string defs;
    std::string sim;
    std::unique_ptr<CKymorisDoc> doc;
};

TEST_F(Doc, OpeningDefinitionsMakesTheFirstAcquisitionAndAsksBeforeReplacingThem)
{
    EXPECT_EQ(doc->OpenDefFile((dir / "missing.osc").string(), 1), 0);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "Error on open the definitions file\n'" + (dir / "missing.osc").string() + "'");
    EXPECT_EQ(ui.shown()[0].flags, unsigned(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 0);
    EXPECT_EQ(ReadLastDoc(), "");

    ASSERT_EQ(doc->OpenDefFile(defs, 1), 1);
    EXPECT_EQ(doc->Manager()->CurrentAcquisitionName(), "Acquisition1");
    EXPECT_EQ(doc->DefFilePath(), defs);
    EXPECT_EQ(ReadLastDoc(), defs);
    EXPECT_TRUE(doc->IsVerifyPending());
    EXPECT_FALSE(doc->IsConnected());
    EXPECT_TRUE(view.has(kNotifyClearChart));

    ui.answerMessageBox(IDNO, "All acquisitions data will be lost");
    EXPECT_EQ(doc->OpenDefFile(defs, 0), 0);
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 1);

    // Yes, then a file that does not load: nothing stays loaded, nothing claims to be.
    ui.answerMessageBox(IDYES, "All acquisitions data will be lost");
    EXPECT_EQ(doc->OpenDefFile((dir / "missing.osc").string(), 0), 0);
    EXPECT_FALSE(doc->Manager()->HasDefinitions());
    EXPECT_EQ(doc->DefFilePath(), "");

    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    EXPECT_EQ(doc->Manager()->CurrentAcquisitionName(), "Acquisition2");
    EXPECT_EQ(ui.pendingAnswers(), 0u);
}

TEST_F(Doc, AMessageNamesAPathOfAnyLengthWhole)
{
    std::string deep = dir.string();
    while (deep.size() < 3000)
        deep += "/a-folder-with-a-long-name";
    const std::string missing = deep + "/missing.osc";
    EXPECT_EQ(doc->OpenDefFile(missing, 0), 0);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "Error on open the definitions file\n'" + missing + "'");
}

TEST_F(Doc, TheLastDocumentReopensOrSaysItIsGone)
{
    EXPECT_EQ(doc->OpenLastDoc(), 0);
    ASSERT_TRUE(WriteLastDoc((dir / "gone.osc").string()));
    EXPECT_EQ(doc->OpenLastDoc(), 1);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text.rfind("Error on open the definition file '" + (dir / "gone.osc").string() + "'\n", 0), 0u);
    EXPECT_EQ(ui.shown()[0].flags & MB_ICONMASK, unsigned(MB_ICONINFORMATION));
    EXPECT_FALSE(doc->Manager()->HasDefinitions());

    ASSERT_TRUE(WriteLastDoc(defs));
    EXPECT_EQ(doc->OpenLastDoc(), 1);
    EXPECT_TRUE(doc->Manager()->HasDefinitions());
}

TEST_F(Doc, ConnectingUsesTheStoredOrDefaultConfigurationAndRemembersOnlySuccess)
{
    // COM1 of the default configuration leads nowhere here.
    DevManager().MapPort(1, (dir / "no-such-port").string());
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    EXPECT_FALSE(doc->Connect(true, nullptr));
    EXPECT_EQ(doc->DevConfig(), kDefaultDevConfString);
    ASSERT_EQ(view.notices.back().code, kNotifyMessage);
    // The library's reason follows the control's text.
    EXPECT_EQ(view.notices.back().text, "Communication server failure\nopening COM1 port\ncannot open " +
                                            (dir / "no-such-port").string() + ": No such file or directory");
    EXPECT_FALSE(doc->IsConnected());
    EXPECT_EQ(ReadDevConfString(), "");

    // Only COM1 to COM4 are named in the message.
    DevManager().MapPort(7, (dir / "no-such-port").string());
    for (const char* config : {"Vexo:0,1000#COM:7,38400,N,8,1", "Vexo:0,1000#COM:/nonexistent/tty,38400,N,8,1"}) {
        EXPECT_FALSE(doc->Connect(true, config));
        EXPECT_EQ(view.notices.back().text.rfind("Communication server failure\nopening COM port\n", 0), 0u)
            << view.notices.back().text;
    }

    ASSERT_TRUE(doc->Connect(true, sim.c_str()));
    EXPECT_TRUE(doc->IsConnected());
    EXPECT_EQ(ReadDevConfString(), sim);
    EXPECT_FALSE(doc->IsVerifyPending());

    // A second connection on an open link changes nothing.
    ASSERT_TRUE(WriteDevConfString("changed"));
    EXPECT_FALSE(doc->Connect(true, nullptr));
    EXPECT_TRUE(doc->IsConnected());
    EXPECT_EQ(ReadDevConfString(), "changed");

    EXPECT_TRUE(doc->Connect(false, nullptr));
    EXPECT_FALSE(doc->IsConnected());
    // With nothing stored the configuration of the document is used again.
    ASSERT_TRUE(WritePrivateProfileString("Settings", "DevConfString", nullptr, kAppProfile));
    ASSERT_TRUE(doc->Connect(true, nullptr));
    EXPECT_EQ(ReadDevConfString(), sim);
}

TEST_F(Doc, TheDefaultConfigurationIsWrittenBackAfterASuccessfulConnection)
{
    kymtest::ChildProcess sim;
    const std::string pty = kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--pty"});
    ASSERT_FALSE(pty.empty());
    // COM1 of the default configuration is the simulated drive's terminal.
    ASSERT_TRUE(DevManager().MapPort(1, pty));
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    ASSERT_EQ(ReadDevConfString(), "");
    doc->ToggleConnection();
    ASSERT_TRUE(doc->IsConnected()) << "connected, and the oscilloscope configuration was read";
    EXPECT_EQ(ReadDevConfString(), kDefaultDevConfString);
    doc->ToggleConnection();
    EXPECT_FALSE(doc->IsConnected());
}

TEST_F(Doc, AConnectionWhoseConfigurationCannotBeReadIsClosedAgain)
{
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    doc->SetDevConfig(sim + ",error-ipa=" + std::to_string(doc->LookupSysCommand("OSC_RATE")));
    doc->ToggleConnection();
    EXPECT_FALSE(doc->IsConnected());
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(Doc, AFailedVersionCheckRepeatsAtEveryConnectionUntilOnePasses)
{
    // The definitions expect firmware 3.13; the drive on the link runs 3.12.
    const std::string newer = (dir / "newer.osc").string();
    writeFile(newer, demoWith("VER\tVXD1\t3\t12", "VER\tVXD1\t3\t13"));
    ASSERT_EQ(doc->OpenDefFile(newer, 0), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        view.notices.clear();
        ASSERT_TRUE(doc->Connect(true, sim.c_str()));
        EXPECT_EQ(view.codes(), std::vector<int>{kNotifyVersionTable});
        EXPECT_TRUE(doc->IsVerifyPending());
        const VersionTexts t = doc->GetVersionTexts();
        EXPECT_EQ(t.driveName, "VXD1");
        EXPECT_EQ(t.driveId1, 3);
        EXPECT_EQ(t.driveId2, 12);
        EXPECT_EQ(t.fileName, "VXD1");
        EXPECT_EQ(t.fileId1, 3);
        EXPECT_EQ(t.fileId2, 13);
        ASSERT_TRUE(doc->Connect(false, nullptr));
    }
    // The drive is updated to the file's version.
    view.notices.clear();
    ASSERT_TRUE(doc->Connect(true, ("Vexo:0,1000#SIM:" + newer).c_str()));
    EXPECT_TRUE(view.notices.empty());
    EXPECT_FALSE(doc->IsVerifyPending());
    ASSERT_TRUE(doc->Connect(false, nullptr));
    ASSERT_TRUE(doc->Connect(true, sim.c_str()));
    EXPECT_TRUE(view.notices.empty()) << "checked once per opened file";

    // Opening the definitions again disconnects and checks anew; a target that cannot tell
    // its version gives the read failure.
    ui.answerMessageBox(IDYES);
    ASSERT_EQ(doc->OpenDefFile(newer, 0), 1);
    EXPECT_FALSE(doc->IsConnected());
    EXPECT_TRUE(doc->IsVerifyPending());
    view.notices.clear();
    ASSERT_TRUE(doc->Connect(true, (sim + ",error-ipa=100").c_str()));
    ASSERT_EQ(view.codes(), std::vector<int>{kNotifyVerifyFailed});
    EXPECT_EQ(view.notices[0].value, kVerifyNameFailed);
}

TEST_F(Doc, UpdatingTheTargetShowsTheNoticeAndIsSkippedWhileTheTargetHoldsTheSession)
{
    openAndConnect(sim);
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));
    doc->SetSessionId(0x12345678);
    view.notices.clear();
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_EQ(view.codes(), (std::vector<int>{kNotifyUpdatingShow, kNotifyUpdatingClose}));
    EXPECT_FALSE(doc->IsTargetDirty());
    EXPECT_EQ(doc->Manager()->CurrentAcquisition()->Setup().scope[0], 13);

    view.notices.clear();
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_TRUE(view.notices.empty());
    // Another document wrote its own session to the target.
    doc->SetSessionId(0x1111);
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_EQ(view.codes(), (std::vector<int>{kNotifyUpdatingShow, kNotifyUpdatingClose}));
}

TEST_F(Doc, ATargetWithoutASessionParameterIsUpdatedOnlyWhenSomethingChanged)
{
    const std::string noSession = (dir / "nosession.osc").string();
    writeFile(noSession, demoWith("SYS\t21101\tOSC_SESSION\t2\n", ""));
    ASSERT_EQ(doc->OpenDefFile(noSession, 0), 1);
    ASSERT_EQ(doc->LookupSysCommand("OSC_SESSION"), -1);
    ASSERT_TRUE(doc->Connect(true, sim.c_str()));
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));
    ASSERT_TRUE(doc->UpdateTarget());
    view.notices.clear();
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_TRUE(view.notices.empty());
    doc->SetTargetDirty();
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_EQ(view.codes(), (std::vector<int>{kNotifyUpdatingShow, kNotifyUpdatingClose}));
}

TEST_F(Doc, AFailedUpdateSaysWhichStepFailedAndKeepsTheTargetDirty)
{
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    const int scope1 = doc->LookupSysCommand("OSC_SCOPE1");
    ASSERT_GT(scope1, 0);
    ASSERT_TRUE(doc->Connect(true, (sim + ",error-ipa=" + std::to_string(scope1)).c_str()));
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));
    view.notices.clear();
    EXPECT_FALSE(doc->UpdateTarget());
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown().back().text, "Unable to set tracks data\nCommunication error");
    EXPECT_EQ(ui.shown().back().flags, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_EQ(view.codes(), (std::vector<int>{kNotifyUpdatingShow, kNotifyUpdatingClose}));
    EXPECT_TRUE(doc->IsTargetDirty());

    // Starting a run on it shows the same and starts nothing.
    view.notices.clear();
    doc->StartRun();
    EXPECT_FALSE(view.has(kNotifyWatchStart));
}

TEST_F(Doc, StartAndArmFollowTheRunState)
{
    openAndConnect(sim);
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));
    ASSERT_TRUE(doc->Manager()->SetTriggerSignal("Speed"));
    struct Row {
        const char* name;
        bool arm;
        int runState;
        std::vector<int> expected;
    };
    const std::vector<Row> rows = {
        {"start when idle", false, 0, {kNotifyUpdatingShow, kNotifyUpdatingClose, kNotifyWatchStart}},
        {"start while a start run is watched", false, 1, {kNotifyStopStart}},
        {"start while an arm run is watched", false, 2, {}},
        {"arm when idle", true, 0, {kNotifyWatchArm}},
        {"arm while an arm run is watched", true, 2, {kNotifyStopArm}},
        {"arm while a start run is watched", true, 1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.notices.clear();
        view.runState = row.runState;
        row.arm ? doc->ArmRun() : doc->StartRun();
        EXPECT_EQ(view.codes(), row.expected);
    }
    EXPECT_TRUE(doc->Manager()->IsArmed());
    view.runState = 0;
    view.notices.clear();
    doc->ReloadRun(false);
    EXPECT_EQ(view.codes(), std::vector<int>{kNotifyWatchStart});
    EXPECT_FALSE(doc->Manager()->IsArmed());
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(Doc, ADifferentMemIdIsAskedAboutUntilTheUserGoesOn)
{
    const std::string other = (dir / "other.osc").string();
    writeFile(other, demoWith("MEMID\t4\t305419896", "MEMID\t4\t305419897"));
    ASSERT_EQ(doc->OpenDefFile(other, 0), 1);
    ASSERT_TRUE(doc->Connect(true, sim.c_str()));
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));

    ui.answerMessageBox(IDNO, "different MemID");
    view.notices.clear();
    doc->StartRun();
    EXPECT_TRUE(view.notices.empty());
    EXPECT_TRUE(doc->IsCheckIdsPending());
    EXPECT_EQ(ui.shown().back().flags, unsigned(MB_YESNO | MB_ICONEXCLAMATION));

    ui.answerMessageBox(IDYES, "different MemID");
    doc->StartRun();
    EXPECT_TRUE(view.has(kNotifyWatchStart));
    EXPECT_FALSE(doc->IsCheckIdsPending());
    const std::size_t shown = ui.shown().size();
    doc->StartRun(); // idle again in the view's eyes: no second question
    EXPECT_EQ(ui.shown().size(), shown);
}

TEST_F(Doc, NewAcquisitionsAskForANameAndOpenTheirPropertiesWhenConnected)
{
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    doc->NewAcquisition("");
    EXPECT_EQ(view.askedNames, std::vector<std::string>{"Acquisition2"});
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 1);

    view.names.push_back("Run A");
    doc->NewAcquisition("");
    EXPECT_EQ(doc->Manager()->CurrentAcquisitionName(), "Run A");
    EXPECT_TRUE(view.pages.empty()) << "not connected";
    EXPECT_EQ(doc->AcqCounter(), 2u);

    ASSERT_TRUE(doc->Connect(true, sim.c_str()));
    view.propertiesOk = true;
    view.notices.clear();
    doc->NewAcquisition("Run B");
    EXPECT_EQ(view.pages, std::vector<int>{1});
    EXPECT_EQ(doc->NewAcqPending(), 0);
    EXPECT_NE(doc->SessionId(), 0u);
    EXPECT_EQ(view.codes(), (std::vector<int>{kNotifyShowAcq, kNotifyUpdatingShow, kNotifyUpdatingClose}));
    EXPECT_TRUE(doc->IsTargetDirty()) << "a new acquisition always leaves the target to update";
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 3);
}

TEST_F(Doc, AnAcquisitionSavedAndLoadedAgainKeepsItsSetUpAndSignals)
{
    openAndConnect(sim);
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));
    ASSERT_TRUE(doc->Manager()->AddSignal("Torque"));
    doc->Manager()->SetSamples(500);
    const std::string file = (dir / "run.acq").string();
    view.notices.clear();
    ASSERT_TRUE(doc->SaveAcquisition(file));
    ASSERT_EQ(view.codes(), (std::vector<int>{kNotifySaveChart, kNotifyStoreTracks}));
    EXPECT_EQ(view.notices[0].text, file);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir / "run.osd"));

    view.notices.clear();
    doc->LoadAcquisition(file);
    EXPECT_EQ(view.codes(), (std::vector<int>{kNotifyShowAcq, kNotifyFillTracks, kNotifyApplyTracks}));
    AcquisitionRecord* loaded = doc->Manager()->CurrentAcquisition();
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 2);
    EXPECT_EQ(loaded->Name(), "run (2)"); // saving named the first after its file; the load is set apart
    EXPECT_EQ(loaded->Setup().samples, 500);
    ASSERT_EQ(loaded->SignalCount(), 2);
    EXPECT_EQ(SignalName(*loaded->Signal(1)), "Torque");
    EXPECT_TRUE(doc->IsTargetDirty());

    // Without its data file the path goes to the chart as a chart file.
    fs::remove(dir / "run.osd");
    view.notices.clear();
    doc->LoadAcquisition(file);
    EXPECT_EQ(view.codes(), std::vector<int>{kNotifyLoadChart});
    EXPECT_EQ(view.notices[0].text, file);
}

TEST_F(Doc, FileDialogsAndQuestionsGuardSaveLoadAndClose)
{
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    ui.answerFile(std::nullopt);
    EXPECT_FALSE(doc->SaveAcquisition(""));
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].kind, UiKind::FileSave);
    EXPECT_EQ(ui.shown()[0].text, "Acquisition1");
    EXPECT_EQ(ui.shown()[0].defaultExt, "acq");
    EXPECT_EQ(ui.shown()[0].filter, "Acquisition files (*.acq)|*.acq|All Files (*.*)|*.*||");
    EXPECT_TRUE(ui.shown()[0].flags & OFN_OVERWRITEPROMPT);

    ui.answerFile((dir / "chosen").string());
    EXPECT_TRUE(doc->SaveAcquisition(""));
    EXPECT_TRUE(fs::exists(dir / "chosen.acq"));

    // A folder that cannot exist: the failure is said, not hidden.
    EXPECT_FALSE(doc->SaveAcquisition((dir / "chosen.acq" / "x.acq").string()));
    EXPECT_EQ(ui.shown().back().flags & MB_ICONMASK, unsigned(MB_ICONERROR));

    ui.answerFile(std::nullopt);
    doc->LoadAcquisition("");
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 1);

    ui.answerMessageBox(IDNO, "close the current acquisition");
    doc->CloseAcquisition();
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 1);
    const std::string first = doc->Manager()->CurrentAcquisitionName();
    doc->NewAcquisition("second");
    view.notices.clear();
    ui.answerMessageBox(IDYES, "close the current acquisition");
    doc->CloseAcquisition();
    EXPECT_EQ(doc->Manager()->CurrentAcquisitionName(), first);
    EXPECT_EQ(view.codes(), (std::vector<int>{kNotifyShowAcq, kNotifyRedisplay}));
    ui.answerMessageBox(IDYES, "erase all acquisitions");
    doc->CloseAllAcquisition();
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 0);
    EXPECT_EQ(ui.pendingAnswers(), 0u);
}

TEST_F(Doc, WithoutAViewNothingRunsAndNothingIsShown)
{
    doc->SetView(nullptr);
    EXPECT_EQ(doc->OpenDefFile(defs, 0), 0);
    EXPECT_FALSE(doc->Connect(true, sim.c_str()));
    doc->StartRun();
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_FALSE(doc->IsConnected());
}

} // namespace
} // namespace kym
