/*
 * Checks the oscilloscope manager without a device: reading a definitions file, looking signals
 * up, keeping a list of acquisitions with one current, and applying property calls to that one.
 * Each test gets its own temporary folder with a small definitions file, and a manager tied to a
 * document that supplies just a path. The set-up does not load the definitions, so a test can look
 * at the unloaded state first and call openDefs when it needs signals. Acquisitions point at the
 * loaded signal records, so they cannot outlive a reload.
 */
#include "target/OscMng.h"
#include "target/TargetTestSupport.h"

#include "settings/ControlStrings.h"
#include "settings/TraceLog.h"
#include "platform/sys/SysServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kym {
namespace {

namespace fs = std::filesystem;

// The tests rely on the order of these four SIGN rows. Speed (index 0) can be sampled and can
// trigger, Torque (1) and Current (3) can only be sampled, and Edge (2) can only trigger. Moving a
// row or changing its flags shifts the indices and counts expected below.
constexpr const char* kDefs = "VER\tdrn1\t1\t2\n"
                              "SIGN\t1\t1\tSpeed\trpm\t\"Motor speed\"\t1\t0\t1\t0\n"
                              "SIGN\t2\t5\tTorque\tNm\tTorque\t0.5\t0\t0\t0\n"
                              "SIGN\t-1\t6\tEdge\t-\t\"Trigger edge\"\t1\t0\t2\t3\t1A00\n"
                              "SIGN\t4\t3\tCurrent\tA\tCurrent\t1\t0\t0\t0\n"
                              "OPT\tMEMRDCMD\t1x\ta\tb\tc\td\n"
                              "OPT\tTRANFORM\t1\ta\tb\tc\td\n";

class Doc : public COscDocIntf {
public:
    std::string path;
    std::string DefinitionsPath() const override { return path; }
};

class OscMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterControlStrings();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kym-mng-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        doc.path = (dir / "drive.osc").string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a test opens the file.
        std::ofstream(doc.path) << kDefs;
        mng.SetDocument(&doc);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A failed ASSERT returns from this helper alone; the calling test records the failure and
    // carries on.
    void openDefs() { ASSERT_TRUE(mng.OpenDefinitions(doc.path)); }

    fs::path dir;
    // Declared before the manager and therefore destroyed after it, so the pointer given to
    // SetDocument stays valid for the manager's whole life.
    Doc doc;
    COscMng mng;
};

TEST_F(OscMngTest, OpenDefinitionsReadsOptionsAndTraces) {
    // Has to exist before the first open, because the full list of lines is compared at the end:
    // two for the missing file, then three for the good one.
    test::TraceCapture trace(1);

    EXPECT_EQ(mng.MemReadCommand(), 512);
    const std::string missing = (dir / "missing.osc").string();
    EXPECT_FALSE(mng.OpenDefinitions(missing));
    EXPECT_FALSE(mng.HasDefinitions());
    openDefs();
    EXPECT_TRUE(mng.HasDefinitions());
    // The option text is "1x", yet it changes the command from 512 to 513, so the trailing letter
    // does not spoil the number.
    EXPECT_EQ(mng.MemReadCommand(), 513);
    EXPECT_TRUE(mng.IsReverseLinear());
    EXPECT_TRUE(mng.IsSwappedFloat()) << "drn1 upper-cased starts with DRN";

    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"Opening definition file " + missing, "Failed to open file " + missing,
                                               "Opening definition file " + doc.path, "CFG memory command: 513",
                                               "CFG reverse linear: 1"}));
}

TEST_F(OscMngTest, SignalLookups) {
    EXPECT_EQ(mng.GetSignCount(), 0);
    EXPECT_EQ(mng.GetSampledSignRecByName("Speed"), nullptr);
    EXPECT_EQ(mng.GetSysRec("OSC_RATE"), nullptr);
    openDefs();
    EXPECT_EQ(mng.GetSignCount(), 4);
    // The count of 4 includes the trigger-only row, but its index gives null here. A loop from 0
    // to the count must therefore check each record.
    EXPECT_EQ(mng.GetSignRec(2), nullptr) << "trigger-only";
    ASSERT_NE(mng.GetSignRec(3), nullptr);
    EXPECT_EQ(SignalName(*mng.GetSignRec(3)), "Current");
    EXPECT_EQ(mng.GetTrgSignCount(), 2);
    // Trigger signals have their own numbering: Edge is row 2 of the file but entry 1 here, after
    // Speed.
    EXPECT_EQ(SignalName(*mng.GetTrgSignRec(1)), "Edge");
    EXPECT_NE(mng.GetSampledSignRecByName("Torque"), nullptr);
    EXPECT_EQ(mng.GetSampledSignRecByName("Edge"), nullptr);
    EXPECT_EQ(mng.GetSampledSignRecByName("speed"), nullptr);
    EXPECT_EQ(mng.FindDefinedSignal("Edge"), mng.GetTrgSignRec(1));
    EXPECT_EQ(mng.MaxSignals(), 4);
}

TEST_F(OscMngTest, NewAcquisitionCopiesTheCurrentSetUp) {
    openDefs();
    ASSERT_TRUE(mng.NewAcquisition("Acquisition1"));
    AcquisitionRecord* first = mng.CurrentAcquisition();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->DefinitionsName(), "drive.osc");
    EXPECT_EQ(first->Manager(), &mng);
    EXPECT_EQ(first->Setup(), OscSetup{});
    OscSetup& s = first->Setup();
    s.rate = 9;
    s.samples = 1000;
    s.trgLevel = 3.5f;
    s.trgSlope = 2;
    s.trgOffset = -4;
    s.chType[1] = kTypeFloat;
    s.chAddrM[1] = 0x2000;
    s.gain[3] = 0.25;
    first->AddSignal(mng.GetSignRec(0));
    first->SetTriggerSignal(mng.GetSignRec(0));

    ASSERT_TRUE(mng.NewAcquisition("Acquisition2"));
    AcquisitionRecord* second = mng.CurrentAcquisition();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->Name(), "Acquisition2");
    // Reading through the older pointer after a second acquisition was added also requires that
    // existing records stay where they are in memory.
    EXPECT_EQ(second->Setup(), first->Setup());
    // The whole set-up: the chosen signals and the trigger signal come along.
    ASSERT_EQ(second->SignalCount(), 1);
    EXPECT_EQ(second->Signal(0), mng.GetSignRec(0));
    EXPECT_EQ(second->TriggerSignal(), mng.GetSignRec(0));
    EXPECT_EQ(mng.AcquisitionCount(), 2);
    EXPECT_EQ(mng.Acquisition(0), first);
    EXPECT_EQ(mng.Acquisition(2), nullptr);

    // With no document set, an acquisition can still be created; its definitions name is just
    // empty.
    COscMng orphan;
    ASSERT_TRUE(orphan.NewAcquisition("x"));
    EXPECT_EQ(orphan.CurrentAcquisition()->DefinitionsName(), "");
}

// Traced by index: closing 2 of A, B, C falls back to 1, which is B. Closing 1 of A, B, C stays at
// 1, now C. Closing 0 of A, C stays at 0, again C.
TEST_F(OscMngTest, SelectFindAndCloseWithTheNeighbourRule) {
    for (const char* n : {"A", "B", "C"}) ASSERT_TRUE(mng.NewAcquisition(n));
    EXPECT_FALSE(mng.SelectAcquisition("a"));
    EXPECT_EQ(mng.CurrentAcquisitionName(), "C");
    EXPECT_EQ(mng.FindAcquisition("B"), mng.Acquisition(1));
    EXPECT_EQ(mng.FindAcquisition("b"), nullptr);

    // Closing the last one makes the one before it current.
    mng.CloseCurrentAcquisition();
    EXPECT_EQ(mng.CurrentAcquisitionName(), "B");
    ASSERT_TRUE(mng.NewAcquisition("C"));
    ASSERT_TRUE(mng.SelectAcquisition("B"));
    mng.CloseCurrentAcquisition(); // the one after it moves into its place
    EXPECT_EQ(mng.CurrentAcquisitionName(), "C");
    ASSERT_TRUE(mng.SelectAcquisition("A"));
    // Closing the first one makes the former second current.
    mng.CloseCurrentAcquisition();
    EXPECT_EQ(mng.CurrentAcquisitionName(), "C");
    mng.CloseCurrentAcquisition();
    EXPECT_EQ(mng.CurrentAcquisition(), nullptr);
    EXPECT_EQ(mng.CurrentAcquisitionName(), "");
    // Closing with an empty list must change nothing.
    mng.CloseCurrentAcquisition();
    EXPECT_EQ(mng.AcquisitionCount(), 0);

    ASSERT_TRUE(mng.NewAcquisition("D"));
    ASSERT_TRUE(mng.NewAcquisition("E"));
    mng.DeleteAllAcquisitions();
    EXPECT_EQ(mng.AcquisitionCount(), 0);
    EXPECT_EQ(mng.CurrentAcquisition(), nullptr);
}

TEST_F(OscMngTest, CurrentAcquisitionSignalsAndTrigger) {
    openDefs();
    EXPECT_FALSE(mng.AddSignal("Speed")) << "no current acquisition";
    // The empty name clears the trigger when an acquisition is current, as checked at the end, but
    // is refused when there is none.
    EXPECT_FALSE(mng.SetTriggerSignal(""));
    ASSERT_TRUE(mng.NewAcquisition("A"));

    EXPECT_TRUE(mng.AddSignal("Speed"));
    EXPECT_FALSE(mng.AddSignal("Speed"));
    EXPECT_FALSE(mng.AddSignal("Edge")) << "trigger-only";
    EXPECT_FALSE(mng.AddSignal("Nope"));
    EXPECT_TRUE(mng.AddSignal("Current"));
    EXPECT_EQ(mng.SignalCount(), 2);
    EXPECT_EQ(SignalName(*mng.Signal(1)), "Current");
    EXPECT_FALSE(mng.RemoveSignal("Torque")) << "defined but not chosen";
    EXPECT_FALSE(mng.RemoveSignal("Edge"));
    EXPECT_TRUE(mng.RemoveSignal("Speed"));
    EXPECT_EQ(mng.SignalCount(), 1);

    EXPECT_TRUE(mng.SetTriggerSignal("Edge"));
    EXPECT_TRUE(mng.HasTriggerSignal());
    EXPECT_EQ(SignalName(*mng.TriggerSignal()), "Edge");
    EXPECT_FALSE(mng.SetTriggerSignal("Torque")) << "cannot trigger";
    EXPECT_FALSE(mng.SetTriggerSignal("edge"));
    EXPECT_EQ(SignalName(*mng.TriggerSignal()), "Edge") << "a refused name leaves the trigger";
    EXPECT_TRUE(mng.SetTriggerSignal(""));
    EXPECT_FALSE(mng.HasTriggerSignal());
}

TEST_F(OscMngTest, PropertyAccessors) {
    EXPECT_EQ(mng.GetSamples(), 0);
    // Without a current acquisition the setters are dropped, not remembered: the new acquisition
    // below starts with 8192 samples, not 100.
    mng.SetSamples(100);
    mng.SetTriggerOffset(3);
    EXPECT_EQ(mng.GetTriggerOffset(), 0.0);
    EXPECT_EQ(mng.GetTriggerSlope(), 0);
    EXPECT_EQ(mng.GetSignalLimit(), 4);

    ASSERT_TRUE(mng.NewAcquisition("A"));
    EXPECT_EQ(mng.GetSamples(), 8192);
    EXPECT_EQ(mng.GetTriggerSlope(), 1);
    mng.SetSamples(1000);
    mng.SetDuration(12.5);
    mng.SetTriggerLevel(0.1);
    mng.SetTriggerSlope(2);
    mng.CurrentAcquisition()->Setup().numCh = 3;
    EXPECT_EQ(mng.GetSamples(), 1000);
    EXPECT_EQ(mng.GetDuration(), 12.5);
    // The nearest float to 0.1 widens to about 0.1000000015, so comparing with the double 0.1
    // would fail.
    EXPECT_EQ(mng.GetTriggerLevel(), double(0.1f)) << "kept as a float";
    EXPECT_EQ(mng.GetTriggerSlope(), 2);
    EXPECT_EQ(mng.GetChannelCount(), 3);

    // The offset is cut toward zero, so -12.9 gives -12 and not -13. Values beyond the 32-bit
    // range stop at its ends and NaN becomes 0; a plain cast of those would be undefined
    // behaviour.
    struct Row {
        double in;
        int32_t out;
    };
    for (const Row& r : {Row{12.9, 12}, Row{-12.9, -12}, Row{0.5, 0}, Row{1e12, 0x7FFFFFFF},
                         Row{-1e12, -0x7FFFFFFF - 1}, Row{std::nan(""), 0}}) {
        mng.SetTriggerOffset(r.in);
        EXPECT_EQ(mng.CurrentAcquisition()->Setup().trgOffset, r.out) << r.in;
        EXPECT_EQ(mng.GetTriggerOffset(), double(r.out));
    }
}

TEST_F(OscMngTest, ErrorTexts) {
    struct Row {
        int code;
        const char* text;
    };
    // Codes 1 to 4 have their own text. The others tried, 0, 5 and -1, share the generic one,
    // while GetErrorCode still returns the number as it was set.
    for (const Row& r : {Row{0, "Generic oscilloscope manager error"}, Row{1, "Invalid document"},
                         Row{2, "Communication library error"}, Row{3, "Invallid oscilloscope data"},
                         Row{4, "Communication error"}, Row{5, "Generic oscilloscope manager error"},
                         Row{-1, "Generic oscilloscope manager error"}}) {
        mng.SetErrorCode(r.code);
        EXPECT_EQ(mng.GetErrorCode(), r.code);
        EXPECT_EQ(mng.GetErrorText(), r.text) << r.code;
    }
}

TEST_F(OscMngTest, ReopeningDefinitionsDropsAcquisitionsThatPointIntoThem) {
    openDefs();
    ASSERT_TRUE(mng.NewAcquisition("A"));
    ASSERT_TRUE(mng.AddSignal("Speed"));
    // Even the same path replaces the signal records, so an acquisition kept across the reload
    // would hold pointers to the old ones.
    openDefs();
    EXPECT_EQ(mng.AcquisitionCount(), 0);
    EXPECT_EQ(mng.CurrentAcquisition(), nullptr);
}

TEST_F(OscMngTest, AcquisitionsLoadThroughTheManager) {
    openDefs();
    ASSERT_TRUE(mng.NewAcquisition("run"));
    ASSERT_TRUE(mng.AddSignal("Speed"));
    ASSERT_TRUE(mng.AddSignal("Current"));
    ASSERT_TRUE(mng.SetTriggerSignal("Edge"));
    mng.CurrentAcquisition()->Setup().samples = 3;
    mng.CurrentAcquisition()->RebuildChannels();
    const std::string acqPath = (dir / "run.acq").string();
    ASSERT_TRUE(mng.CurrentAcquisition()->Save(acqPath));

    // Starts as a copy of the first, with Speed and Current already chosen. The count of 2 after
    // Load shows that loading replaces the signals and does not append to them.
    ASSERT_TRUE(mng.NewAcquisition("run"));
    AcquisitionRecord* back = mng.CurrentAcquisition();
    ASSERT_EQ(back->Load(acqPath), kAcqLoaded);
    EXPECT_TRUE(back->SameDefinitions());
    ASSERT_EQ(back->SignalCount(), 2);
    // Position 1 in the acquisition is row 3 of the definitions; comparing pointers proves that
    // loading links to the manager's own records.
    EXPECT_EQ(back->Signal(1), mng.GetSignRec(3));
    EXPECT_EQ(back->TriggerSignal(), mng.GetTrgSignRec(1));
}

} // namespace
} // namespace kym
