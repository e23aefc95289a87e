// The document against the in-process simulated drive ("SIM:"), with a recording view and
// scripted message boxes and file dialogs.
#include "control/ControlModule.h"
#include "control/KymorisDoc.h"

#include "device/DevManager.h"
#include "platform/profile/Profile.h"
#include "settings/Settings.h"
#include "tests/harness/ScriptedUi.h"
#include "tests/harness/SimProcess.h"
#include "tests/harness/IsolatedHome.h"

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

// One event the document told its observer, with its text or result where it has one.
struct Notice {
    // Drives a real document through opening, connecting, updating, running, saving and closing,
    // and compares what it tells its surroundings. Two channels are recorded: calls to the view
    // end up in a list of notices, while message boxes and file dialogs go to the scripted UI,
    // where answers are queued before the call that needs them. The usual order is to open
    // definitions, connect the simulated drive, choose a signal and then run. Tests clear the
    // notices before a step, so that an exact comparison covers that step alone.
    std::string event;
    std::string text = {};
    int value = 0;
};
using Events = std::vector<std::string>;

// The document's view as a recording observer.
class RecordingView : public CKymorisDocView {
public:
    void ErrorShown(const std::string& text) override { notices.push_back({"ErrorShown", text}); }
    void NewAcquisitionFailed() override { notices.push_back({"NewAcquisitionFailed"}); }
    void TracksToFill(COscMng&) override { notices.push_back({"TracksToFill"}); }
    void AcquisitionShown(COscMng&) override { notices.push_back({"AcquisitionShown"}); }
    void RepeatAcquisitionMade(COscMng&) override { notices.push_back({"RepeatAcquisitionMade"}); }
    void WatchStarted(COscMng&, RunKind kind) override { notices.push_back({"WatchStarted " + kindText(kind)}); }
    void WatchStopped(COscMng&, RunKind kind) override { notices.push_back({"WatchStopped " + kindText(kind)}); }
    void AcquisitionRedisplayed(COscMng&) override { notices.push_back({"AcquisitionRedisplayed"}); }
    void VerifyFailed(VerifyResult result) override { notices.push_back({"VerifyFailed", {}, result}); }
    void VersionsDiffer(const VersionTexts& t) override
    {
        notices.push_back({"VersionsDiffer", t.driveName + "/" + t.fileName});
    }
    void ChartCleared(COscMng&) override { notices.push_back({"ChartCleared"}); }
    bool ChartToLoad(const std::string& file) override
    {
        notices.push_back({"ChartToLoad", file});
        return chartLoads;
    }
    void DefinitionsIncompatible() override { notices.push_back({"DefinitionsIncompatible"}); }
    void UpdatingStarted() override { notices.push_back({"UpdatingStarted"}); }
    void UpdatingEnded() override { notices.push_back({"UpdatingEnded"}); }
    void ChartToSave(const std::string& file) override { notices.push_back({"ChartToSave", file}); }
    void TrackSettingsToStore() override { notices.push_back({"TrackSettingsToStore"}); }
    void TrackSettingsToApply() override { notices.push_back({"TrackSettingsToApply"}); }

    int RunState() const override { return runState; }
    std::optional<std::string> AskAcquisitionName(const std::string& proposed) override
    {
        // The proposed name is recorded even when the answer is a cancel. An empty queue counts as
        // a cancel, and so does a queued nullopt.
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

    // Leaves out texts and values, so a comparison with this list checks which events came and in
    // what order, and fails on any extra one.
    Events events() const
    {
        Events e;
        for (const Notice& n : notices)
            e.push_back(n.event);
        return e;
    }
    // For steps where other events may come before or after the one of interest.
    bool has(const std::string& event) const
    {
        for (const Notice& n : notices)
            if (n.event == event)
                return true;
        return false;
    }
    static std::string kindText(RunKind kind) { return kind == RunKind::Arm ? "arm" : "start"; }

    std::vector<Notice> notices;
    // Set by the tests only: 0 is idle, 1 a watched start run, 2 a watched arm run. A WatchStarted
    // notice does not change it, so the document finds the view idle again at its next call.
    int runState = 0;
    std::deque<std::optional<std::string>> names;
    std::vector<std::string> askedNames;
    std::vector<int> pages;
    // False acts like a properties dialog that was cancelled.
    bool propertiesOk = false;
    bool chartLoads = true; // what ChartToLoad answers
};

std::string readFile(const fs::path& p)
{
    // Binary, so that the text replaced in demoWith and written back differs in nothing else.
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
    // Only the first match is replaced. When the text is absent the test is marked as failed and
    // the definitions come back unchanged, since an ASSERT cannot be used in a function that
    // returns a value.
    const std::size_t pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos)
        text.replace(pos, from.size(), to);
    return text;
}

// Gives each test its own directory, a copy of the demo definitions, a connection string for the
// simulated drive and a document with the recording view attached.
class Doc : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::IsolateHome("kymdoc");
        ControlModuleStart();
        defs = (dir / "drive.osc").string();
        fs::copy_file(KYM_DEMO_DRIVE, defs);
        // The part after '#' names the link, here the simulated drive and the definitions it runs
        // with. Tests append options such as ",error-ipa=" to it to make the drive fail at one
        // parameter.
        sim = "Vexo:0,1000#SIM:" + defs;
        doc = std::make_unique<CKymorisDoc>();
        doc->SetView(&view);
    }
    void TearDown() override
    {
        // The document goes first, while the files it was opened from still exist.
        doc.reset();
        fs::remove_all(dir);
    }

    // Opens the definitions and connects the simulated drive; the version check passes.
    void openAndConnect(const std::string& config)
    {
        // An ASSERT in this helper leaves only the helper. The test continues after a failure
        // here, so the first message is the one to read.
        ASSERT_EQ(doc->OpenDefFile(defs, 1), 1);
        ASSERT_TRUE(doc->Connect(true, config.c_str()));
    }

    test::ScopedScriptedUi scripted;
    // A reference into the member above, which therefore has to be declared first.
    ScriptedUiServices& ui = scripted.ui;
    // Declared before the document, which holds a pointer to it: members are destroyed in reverse
    // order, so the view outlives the document.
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
    // A failed opening makes no acquisition and is not remembered as the last document.
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 0);
    EXPECT_EQ(ReadLastDoc(), "");

    ASSERT_EQ(doc->OpenDefFile(defs, 1), 1);
    EXPECT_EQ(doc->Manager()->CurrentAcquisitionName(), "Acquisition1");
    EXPECT_EQ(doc->DefFilePath(), defs);
    EXPECT_EQ(ReadLastDoc(), defs);
    EXPECT_TRUE(doc->IsVerifyPending());
    EXPECT_FALSE(doc->IsConnected());
    EXPECT_TRUE(view.has("ChartCleared"));

    // The answer is queued before the call that asks, together with a part of the text the
    // question must have.
    ui.answerMessageBox(IDNO, "All acquisitions data will be lost");
    EXPECT_EQ(doc->OpenDefFile(defs, 0), 0);
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 1);

    // Yes, then a file that does not load: nothing stays loaded, nothing claims to be.
    ui.answerMessageBox(IDYES, "All acquisitions data will be lost");
    // The old acquisitions are given up once the user says Yes, before the new file is known to
    // load, so a failure leaves the document empty and not with its former contents.
    EXPECT_EQ(doc->OpenDefFile((dir / "missing.osc").string(), 0), 0);
    EXPECT_FALSE(doc->Manager()->HasDefinitions());
    EXPECT_EQ(doc->DefFilePath(), "");

    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    // The numbering goes on across openings: the first opening made Acquisition1, the failed one
    // made none, so this is 2.
    EXPECT_EQ(doc->Manager()->CurrentAcquisitionName(), "Acquisition2");
    // No answer is left over, so each expected question was really asked.
    EXPECT_EQ(ui.pendingAnswers(), 0u);
}

TEST_F(Doc, AMessageNamesAPathOfAnyLengthWhole)
{
    std::string deep = dir.string();
    // Each piece adds 26 characters, so the loop ends with a path of 3000 to 3025. The folders are
    // never created; only the text of the message matters.
    while (deep.size() < 3000)
        deep += "/a-folder-with-a-long-name";
    const std::string missing = deep + "/missing.osc";
    EXPECT_EQ(doc->OpenDefFile(missing, 0), 0);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, "Error on open the definitions file\n'" + missing + "'");
}

TEST_F(Doc, TheLastDocumentReopensOrSaysItIsGone)
{
    // With no document stored the result is 0 and no box appears.
    EXPECT_EQ(doc->OpenLastDoc(), 0);
    ASSERT_TRUE(WriteLastDoc((dir / "gone.osc").string()));
    // The result is 1 although the file is gone: it tells that a last document was stored, not
    // that it was opened. HasDefinitions tells the two cases apart.
    EXPECT_EQ(doc->OpenLastDoc(), 1);
    ASSERT_EQ(ui.shown().size(), 1u);
    // rfind with position 0 tests for a prefix; the reason that follows the line break is left
    // open.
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
    // The document takes over the default configuration even though connecting failed, but it is
    // not written to the settings.
    EXPECT_EQ(doc->DevConfig(), kDefaultDevConfString);
    ASSERT_EQ(view.notices.back().event, "ErrorShown");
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
    // The call returns false while the link stays open, so the result alone does not mean
    // "disconnected". The marker written above survives, which shows that the settings were not
    // touched.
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
    // This local name hides the fixture's connection string: here the drive is a process of its
    // own behind a pseudo terminal.
    kymtest::ChildProcess sim;
    const std::string pty = kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--pty"});
    ASSERT_FALSE(pty.empty());
    // COM1 of the default configuration is the simulated drive's terminal.
    ASSERT_TRUE(DevManager().MapPort(1, pty));
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    // With nothing stored, the toggle below has to use the default configuration, whose COM1 was
    // mapped to the terminal above.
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
    // The simulated drive answers with an error at the parameter behind OSC_RATE. The link itself
    // opens, and reading the configuration then fails.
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
        // Connect succeeds although the versions differ: the difference is only reported, and the
        // check stays pending.
        ASSERT_TRUE(doc->Connect(true, sim.c_str()));
        EXPECT_EQ(view.events(), Events{"VersionsDiffer"});
        EXPECT_EQ(view.notices[0].text, "VXD1/VXD1") << "the texts travel with the event";
        EXPECT_TRUE(doc->IsVerifyPending());
        const VersionTexts t = doc->GetVersionTexts();
        EXPECT_EQ(t.driveName, "VXD1");
        EXPECT_EQ(t.driveId1, 3);
        EXPECT_EQ(t.driveId2, 12);
        EXPECT_EQ(t.fileName, "VXD1");
        EXPECT_EQ(t.fileId1, 3);
        EXPECT_EQ(t.fileId2, 13);
        // Disconnecting makes the second pass a new connection, which must check and report again.
        ASSERT_TRUE(doc->Connect(false, nullptr));
    }
    // The drive is updated to the file's version.
    view.notices.clear();
    // The simulated drive takes its version from the definitions it is given, so with the newer
    // file it reports 3.13 and the check passes.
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
    // The connection again succeeds; a version that cannot be read comes as VerifyFailed with its
    // code, and not as VersionsDiffer.
    ASSERT_TRUE(doc->Connect(true, (sim + ",error-ipa=100").c_str()));
    ASSERT_EQ(view.events(), Events{"VerifyFailed"});
    EXPECT_EQ(view.notices[0].value, kVerifyNameFailed);
}

TEST_F(Doc, UpdatingTheTargetShowsTheNoticeAndIsSkippedWhileTheTargetHoldsTheSession)
{
    openAndConnect(sim);
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));
    doc->SetSessionId(0x12345678);
    view.notices.clear();
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_EQ(view.events(), (Events{"UpdatingStarted", "UpdatingEnded"}));
    EXPECT_FALSE(doc->IsTargetDirty());
    EXPECT_EQ(doc->Manager()->CurrentAcquisition()->Setup().scope[0], 13);

    // The target now holds this document's session and nothing has changed since, so the next
    // update returns true without transferring anything.
    view.notices.clear();
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_TRUE(view.notices.empty());
    // Another document wrote its own session to the target.
    doc->SetSessionId(0x1111);
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_EQ(view.events(), (Events{"UpdatingStarted", "UpdatingEnded"}));
}

TEST_F(Doc, ATargetWithoutASessionParameterIsUpdatedOnlyWhenSomethingChanged)
{
    const std::string noSession = (dir / "nosession.osc").string();
    writeFile(noSession, demoWith("SYS\t21101\tOSC_SESSION\t2\n", ""));
    ASSERT_EQ(doc->OpenDefFile(noSession, 0), 1);
    // -1 is the answer for a name the definitions do not have. Without the parameter there is no
    // session on the target to compare with.
    ASSERT_EQ(doc->LookupSysCommand("OSC_SESSION"), -1);
    ASSERT_TRUE(doc->Connect(true, sim.c_str()));
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));
    ASSERT_TRUE(doc->UpdateTarget());
    view.notices.clear();
    // With no session to compare, only the dirty mark decides; the update before this one cleared
    // it.
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_TRUE(view.notices.empty());
    doc->SetTargetDirty();
    ASSERT_TRUE(doc->UpdateTarget());
    EXPECT_EQ(view.events(), (Events{"UpdatingStarted", "UpdatingEnded"}));
}

TEST_F(Doc, AFailedUpdateSaysWhichStepFailedAndKeepsTheTargetDirty)
{
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    const int scope1 = doc->LookupSysCommand("OSC_SCOPE1");
    // A lookup that failed would give -1, and the error option below would then hit no parameter.
    ASSERT_GT(scope1, 0);
    ASSERT_TRUE(doc->Connect(true, (sim + ",error-ipa=" + std::to_string(scope1)).c_str()));
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));
    view.notices.clear();
    EXPECT_FALSE(doc->UpdateTarget());
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown().back().text, "Unable to set tracks data\nCommunication error");
    EXPECT_EQ(ui.shown().back().flags, unsigned(MB_OK | MB_ICONERROR));
    // UpdatingEnded comes after a failure as well; a view that shows a notice between the two
    // events relies on the pair.
    EXPECT_EQ(view.events(), (Events{"UpdatingStarted", "UpdatingEnded"}));
    // The mark stays, so the next start tries the whole update again and does not run on a
    // half-written target.
    EXPECT_TRUE(doc->IsTargetDirty());

    // Starting a run on it shows the same and starts nothing.
    view.notices.clear();
    doc->StartRun();
    EXPECT_FALSE(view.has("WatchStarted start"));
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
        Events expected;
    };
    // The order counts: the first row updates the target, and the later rows list no updating
    // events because nothing changed after it. With "arm when idle" first, that row would have to
    // list them.
    const std::vector<Row> rows = {
        {"start when idle", false, 0, {"UpdatingStarted", "UpdatingEnded", "WatchStarted start"}},
        {"start while a start run is watched", false, 1, {"WatchStopped start"}},
        {"start while an arm run is watched", false, 2, {}},
        {"arm when idle", true, 0, {"WatchStarted arm"}},
        {"arm while an arm run is watched", true, 2, {"WatchStopped arm"}},
        {"arm while a start run is watched", true, 1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.notices.clear();
        view.runState = row.runState;
        // The same button starts and stops: called in its own kind of run it stops the watch, and
        // in the other kind it does nothing.
        row.arm ? doc->ArmRun() : doc->StartRun();
        EXPECT_EQ(view.events(), row.expected);
    }
    EXPECT_TRUE(doc->Manager()->IsArmed());
    view.runState = 0;
    view.notices.clear();
    // A reload of an idle document starts a plain run and takes back the arming left by the rows
    // above.
    doc->ReloadRun(false);
    EXPECT_EQ(view.events(), Events{"WatchStarted start"});
    EXPECT_FALSE(doc->Manager()->IsArmed());
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(Doc, RunsWhileDisconnectedOrWithoutASignalSayWhyAndOfferTheWayOn)
{
    ASSERT_EQ(doc->OpenDefFile(defs, 1), 1);
    const std::string notConnected = "Unable to start acquisition\nThe drive is not connected. Connect now?";
    // Start, Arm and Reload: the run's own text first, the reason below it; No leaves it there.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        ui.answerMessageBox(IDNO, "The drive is not connected");
        view.notices.clear();
        // 0 starts, 1 arms, 2 reloads; all three have to give the same question.
        which == 0 ? doc->StartRun() : which == 1 ? doc->ArmRun() : doc->ReloadRun(false);
        ASSERT_FALSE(ui.shown().empty());
        EXPECT_EQ(ui.shown().back().text, notConnected);
        EXPECT_EQ(ui.shown().back().flags, unsigned(MB_YESNO | MB_ICONEXCLAMATION));
        EXPECT_EQ(ui.shown().back().title, "Kymoris");
        EXPECT_FALSE(doc->IsConnected());
        EXPECT_EQ(view.events(), Events{});
    }

    // Yes connects; with no signal chosen the start says so and opens the Signal page.
    doc->SetDevConfig(sim);
    ui.answerMessageBox(IDYES, "The drive is not connected");
    doc->StartRun();
    EXPECT_TRUE(doc->IsConnected());
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown().back().text,
              "Unable to start acquisition\nNo signal is chosen. Choose at least one on the Signal page.");
    // Page 1 is the Signal page, page 2 further down the Trigger page. The view's dialog answers
    // as cancelled, so the run is not started.
    EXPECT_EQ(view.pages, std::vector<int>{1});
    EXPECT_FALSE(view.has("WatchStarted start"));
    EXPECT_EQ(doc->NewAcqPending(), 0);

    // With a signal the run starts, no question asked; an armed one wants a trigger signal.
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));
    doc->ArmRun();
    EXPECT_EQ(ui.shown().back().text,
              "Unable to start acquisition\nNo trigger signal is chosen. Choose one on the Trigger page.");
    EXPECT_EQ(view.pages, (std::vector<int>{1, 2}));
    EXPECT_FALSE(view.has("WatchStarted arm"));
    // The count before the start; an equal count afterwards shows that neither a question nor an
    // error appeared.
    const std::size_t shown = ui.shown().size();
    doc->StartRun();
    EXPECT_TRUE(view.has("WatchStarted start"));
    EXPECT_EQ(ui.shown().size(), shown);
    // Only the link part after '#' is given: "Vexo:0,1000#SIM:<path>" becomes "SIM:<path>".
    EXPECT_EQ(doc->ConnectionName(), "SIM:" + defs);
    EXPECT_EQ(ui.pendingAnswers(), 0u);
}

TEST_F(Doc, UnsavedCapturesAreNamedAndSavedBeforeOtherDefinitionsReplaceThem)
{
    ASSERT_EQ(doc->OpenDefFile(defs, 1), 1);
    // The reference stays in use across the openings below, as the document keeps the same manager
    // and only replaces what it holds.
    COscMng& mng = *doc->Manager();
    ASSERT_TRUE(mng.NewAcquisition("Acquisition2"));
    ASSERT_TRUE(mng.NewAcquisition("Acquisition3"));
    // One saved before: Save all writes it to its own file without asking.
    ASSERT_TRUE(doc->SaveAcquisition((dir / "third.acq").string()));
    // Marks all three as if captures had been read out, including the one that has a file already.
    for (int i = 0; i < 3; ++i)
        mng.Acquisition(i)->SetUnsaved(true);
    ASSERT_EQ(doc->UnsavedCount(), 3);
    const std::string question = "3 captures are not saved. Save them before closing?";

    // Cancel stops the opening before anything is closed, so all three acquisitions remain.
    ui.answerMessageBox(IDCANCEL, question);
    EXPECT_EQ(doc->OpenDefFile(defs, 0), 0);
    EXPECT_EQ(ui.shown().back().flags, unsigned(MB_SAVEALLDISCARDCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(mng.AcquisitionCount(), 3);

    // Save all, the second name dialog cancelled: what was saved is saved, nothing is closed.
    ui.answerMessageBox(IDYES, question);
    // The first name goes to Acquisition1, the cancel to Acquisition2. One of three is saved, two
    // remain, and "third" is not reached.
    ui.answerFile((dir / "first.acq").string());
    ui.answerFile(std::nullopt);
    EXPECT_EQ(doc->OpenDefFile(defs, 0), 0);
    EXPECT_EQ(mng.AcquisitionCount(), 3);
    EXPECT_EQ(doc->UnsavedCount(), 2);
    EXPECT_TRUE(fs::exists(dir / "first.acq"));
    EXPECT_EQ(mng.CurrentAcquisitionName(), "third") << "the one on show stays on show";

    // Save all again: one name asked, the other saved to its own file; then the file opens.
    ui.answerMessageBox(IDYES, "2 captures are not saved");
    ui.answerFile((dir / "second.acq").string());
    // Compared with "not earlier" below, because two writes in quick succession can carry the same
    // file time.
    const auto before = fs::last_write_time(dir / "third.acq");
    EXPECT_EQ(doc->OpenDefFile(defs, 0), 1);
    EXPECT_TRUE(fs::exists(dir / "second.acq"));
    EXPECT_GE(fs::last_write_time(dir / "third.acq"), before);
    // The three old ones are gone; the one left is the first acquisition of the newly opened
    // definitions.
    EXPECT_EQ(mng.AcquisitionCount(), 1);
    EXPECT_EQ(doc->UnsavedCount(), 0);

    // Discard goes on; a caller that asked already (flag 2) gets no question at all.
    mng.CurrentAcquisition()->SetUnsaved(true);
    // IDNO is the Discard button of this box. With one capture the text changes to the singular.
    ui.answerMessageBox(IDNO, "1 capture is not saved. Save it before closing?");
    EXPECT_EQ(doc->OpenDefFile(defs, 0), 1);
    mng.CurrentAcquisition()->SetUnsaved(true);
    const std::size_t shown = ui.shown().size();
    EXPECT_EQ(doc->OpenDefFile(defs, CKymorisDoc::kOpenConfirmed), 1);
    EXPECT_EQ(ui.shown().size(), shown);
    EXPECT_EQ(ui.pendingAnswers(), 0u);
}

TEST_F(Doc, ADifferentMemIdIsAskedAboutUntilTheUserGoesOn)
{
    const std::string other = (dir / "other.osc").string();
    // The identifiers differ by one in the last digit and the version line is left alone, so the
    // version check passes and only the MemID question comes.
    writeFile(other, demoWith("MEMID\t4\t305419896", "MEMID\t4\t305419897"));
    ASSERT_EQ(doc->OpenDefFile(other, 0), 1);
    ASSERT_TRUE(doc->Connect(true, sim.c_str()));
    ASSERT_TRUE(doc->Manager()->AddSignal("Speed"));

    ui.answerMessageBox(IDNO, "different MemID");
    view.notices.clear();
    doc->StartRun();
    EXPECT_TRUE(view.notices.empty());
    // No leaves the check open, so the next start asks again; the Yes below is what settles it.
    EXPECT_TRUE(doc->IsCheckIdsPending());
    EXPECT_EQ(ui.shown().back().flags, unsigned(MB_YESNO | MB_ICONEXCLAMATION));

    ui.answerMessageBox(IDYES, "different MemID");
    doc->StartRun();
    EXPECT_TRUE(view.has("WatchStarted start"));
    EXPECT_FALSE(doc->IsCheckIdsPending());
    const std::size_t shown = ui.shown().size();
    doc->StartRun(); // idle again in the view's eyes: no second question
    EXPECT_EQ(ui.shown().size(), shown);
}

TEST_F(Doc, NewAcquisitionsAskForANameAndOpenTheirPropertiesWhenConnected)
{
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    // An empty name makes the document ask the view. No answer is queued, which is a cancel, so
    // the number of acquisitions stays at 1.
    doc->NewAcquisition("");
    EXPECT_EQ(view.askedNames, std::vector<std::string>{"Acquisition2"});
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 1);

    view.names.push_back("Run A");
    doc->NewAcquisition("");
    EXPECT_EQ(doc->Manager()->CurrentAcquisitionName(), "Run A");
    EXPECT_TRUE(view.pages.empty()) << "not connected";
    // Acquisition1 and "Run A" count; the cancelled request did not use up a number.
    EXPECT_EQ(doc->AcqCounter(), 2u);

    ASSERT_TRUE(doc->Connect(true, sim.c_str()));
    // The properties dialog now answers OK, and the document goes on to update the target after
    // it.
    view.propertiesOk = true;
    view.notices.clear();
    // A name passed in is used without asking the view; only the Signal page opens, because the
    // drive is connected.
    doc->NewAcquisition("Run B");
    EXPECT_EQ(view.pages, std::vector<int>{1});
    EXPECT_EQ(doc->NewAcqPending(), 0);
    EXPECT_NE(doc->SessionId(), 0u);
    EXPECT_EQ(view.events(), (Events{"AcquisitionShown", "UpdatingStarted", "UpdatingEnded"}));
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
    // The view gets both events during the save: one to write the chart under the same path, one
    // to store the track settings.
    ASSERT_EQ(view.events(), (Events{"ChartToSave", "TrackSettingsToStore"}));
    EXPECT_EQ(view.notices[0].text, file);
    EXPECT_TRUE(fs::exists(file));
    // One save leaves two files with the same base name, run.acq and run.osd; loading needs the
    // second to recognise an acquisition.
    EXPECT_TRUE(fs::exists(dir / "run.osd"));

    view.notices.clear();
    doc->LoadAcquisition(file);
    // The tracks have to exist before their stored settings can be applied, so TracksToFill comes
    // before TrackSettingsToApply.
    EXPECT_EQ(view.events(), (Events{"AcquisitionShown", "TracksToFill", "TrackSettingsToApply"}));
    AcquisitionRecord* loaded = doc->Manager()->CurrentAcquisition();
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 2);
    EXPECT_EQ(loaded->Name(), "run (2)"); // saving named the first after its file; the load is set apart
    EXPECT_EQ(loaded->Setup().samples, 500);
    ASSERT_EQ(loaded->SignalCount(), 2);
    EXPECT_EQ(SignalName(*loaded->Signal(1)), "Torque");
    // The loaded set-up is only in the document so far; the drive gets it with the next update.
    EXPECT_TRUE(doc->IsTargetDirty());

    // Without its data file the path goes to the chart as a chart file.
    fs::remove(dir / "run.osd");
    view.notices.clear();
    doc->LoadAcquisition(file);
    EXPECT_EQ(view.events(), Events{"ChartToLoad"});
    EXPECT_EQ(view.notices[0].text, file);
}

TEST_F(Doc, FileDialogsAndQuestionsGuardSaveLoadAndClose)
{
    ASSERT_EQ(doc->OpenDefFile(defs, 0), 1);
    // A nullopt is a cancelled dialog. The save returns false, and the single entry in the list is
    // the file dialog itself, with no error after it.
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
    // The name was chosen without an extension; the default one is added, so "chosen" becomes
    // "chosen.acq".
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
    // Closing the current acquisition makes the remaining one current, and the view is told to
    // show and redraw it.
    EXPECT_EQ(doc->Manager()->CurrentAcquisitionName(), first);
    EXPECT_EQ(view.events(), (Events{"AcquisitionShown", "AcquisitionRedisplayed"}));
    ui.answerMessageBox(IDYES, "erase all acquisitions");
    doc->CloseAllAcquisition();
    EXPECT_EQ(doc->Manager()->AcquisitionCount(), 0);
    EXPECT_EQ(ui.pendingAnswers(), 0u);
}

TEST_F(Doc, WithoutAViewNothingRunsAndNothingIsShown)
{
    // With no view attached, even valid definitions are not opened and the call returns 0 without
    // a box.
    doc->SetView(nullptr);
    EXPECT_EQ(doc->OpenDefFile(defs, 0), 0);
    EXPECT_FALSE(doc->Connect(true, sim.c_str()));
    doc->StartRun();
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_FALSE(doc->IsConnected());
}


// A kept repeated capture gets an acquisition of its own with the set-up and signals of the
// one before, unless that one holds nothing yet. At eight the oldest other one makes room:
// at once when it was saved, after a question when its capture is not (No keeps it and
// makes nothing).
TEST_F(Doc, AKeptRepeatedCaptureMakesRoomAtEightAskingBeforeDroppingAnUnsavedOne)
{
    openAndConnect(sim);
    COscMng& m = *doc->Manager();
    ASSERT_TRUE(m.AddSignal("Speed"));
    ASSERT_TRUE(m.SetTriggerSignal("Position"));
    m.SetSamples(123);
    EXPECT_TRUE(doc->NewRepeatAcquisition()); // nothing in Acquisition1 yet: it takes the capture
    EXPECT_EQ(m.AcquisitionCount(), 1);

    m.CurrentAcquisition()->SetUnsaved(true); // as the read-out marks it
    ASSERT_TRUE(doc->NewRepeatAcquisition());
    ASSERT_EQ(m.AcquisitionCount(), 2);
    // A reference into the manager's records; it is used only up to the trigger check, before
    // others are made and dropped.
    const AcquisitionRecord& made = *m.CurrentAcquisition();
    EXPECT_EQ(made.Name(), "Acquisition2");
    EXPECT_EQ(made.Setup().samples, 123);
    ASSERT_EQ(made.SignalCount(), 1);
    EXPECT_EQ(SignalName(*made.Signal(0)), "Speed");
    ASSERT_TRUE(made.HasTriggerSignal());
    EXPECT_EQ(SignalName(*made.TriggerSignal()), "Position");
    EXPECT_TRUE(view.has("RepeatAcquisitionMade"));

    while (m.AcquisitionCount() < kMaxRepeatAcquisitions) {
        // Without the mark the current acquisition counts as empty and would be taken again: the
        // call would succeed, the number would not grow and the loop would not end.
        m.CurrentAcquisition()->SetUnsaved(true);
        ASSERT_TRUE(doc->NewRepeatAcquisition());
    }
    // The eighth has to hold a capture as well, or it would be reused and no room would be needed.
    m.CurrentAcquisition()->SetUnsaved(true);
    // The oldest, Acquisition1, is unsaved: No keeps all eight.
    ui.answerMessageBox(IDNO, "Acquisition1");
    EXPECT_FALSE(doc->NewRepeatAcquisition());
    EXPECT_EQ(m.AcquisitionCount(), kMaxRepeatAcquisitions);
    EXPECT_NE(m.FindAcquisition("Acquisition1"), nullptr);
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown().back().flags, unsigned(MB_YESNO | MB_ICONEXCLAMATION));
    // Yes drops it for the new one.
    ui.answerMessageBox(IDYES, "Acquisition1");
    EXPECT_TRUE(doc->NewRepeatAcquisition());
    EXPECT_EQ(m.AcquisitionCount(), kMaxRepeatAcquisitions);
    EXPECT_EQ(m.FindAcquisition("Acquisition1"), nullptr);
    // A saved oldest one goes without a question.
    const std::size_t asked = ui.shown().size();
    // Saving clears the unsaved mark and renames the record after its file, so the oldest one, now
    // at index 0, is looked up as "oldest" below.
    ASSERT_TRUE(m.Acquisition(0)->Save((dir / "oldest.acq").string()));
    // The acquisition made by the Yes above is still empty; marked, it forces the next call to
    // make a new one and drop the oldest.
    m.CurrentAcquisition()->SetUnsaved(true);
    EXPECT_TRUE(doc->NewRepeatAcquisition());
    EXPECT_EQ(ui.shown().size(), asked);
    EXPECT_EQ(m.FindAcquisition("oldest"), nullptr);
    EXPECT_EQ(m.AcquisitionCount(), kMaxRepeatAcquisitions);
}

} // namespace
} // namespace kym
