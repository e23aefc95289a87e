// The manager's target operations against the in-process simulated drive: parameter access
// with its trace lines, the set-up in its order of writes, the configuration read-back,
// scaling parameters and the identity checks.
#include "target/TargetTestSupport.h"

#include "settings/ControlStrings.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

using test::TestDoc;
using test::TraceCapture;

constexpr const char* kDefs = "VER\tTST1\t2\t7\n"
                              "PAR\t1200\t0\tSpeedScale\t2\t0.5\t5\t1\t0\trpm\t\"Speed scale\"\n"
                              "PAR\t1201\t0\tZeroScale\t2\t0\t5\t1\t0\t\"\"\t\"A scale of 0\"\n"
                              "PAR\t1202\t0\tZeroOffset\t2\t0\t5\t1\t0\t\"\"\t\"An offset of 0\"\n"
                              "PAR\t1203\t0\tBusOffset\t2\t12.5\t5\t1\t0\tV\t\"Bus offset\"\n"
                              "PAR\t1204\t0\tGearRatio\t1\t3\t3\t1\t0\t\"\"\t\"A word scale\"\n"
                              "SYS\t100\tFWNAME\t4\n"
                              "SYS\t101\tFWVER1\t1\n"
                              "SYS\t102\tFWVER2\t1\n"
                              "SYS\t110\tMEMID\t4\t4660\n"
                              "SYS\t111\tAPPID\t4\t77\n"
                              "SYS\t21101\tOSC_SESSION\t2\n"
                              "SYS\t21099\tOSC_STARTIDX_TRG\t1\n"
                              "SYS\t21100\tOSC_ENDIDX_TRG\t1\n"
                              "SYS\t21091\tOSC_SCOPE_TRG_LEV\t1\n"
                              "SIGN\t1\t1\tSpeed\trpm\t\"Speed\"\tI1200\t0\t1\t0\n"
                              "SIGN\t2\t5\tTorque\tNm\t\"Torque\"\tI1201\tI1202\t1\t0\n"
                              "SIGN\t3\t3\tDcBus\tV\t\"Bus\"\t2\tI1203\t1\t0\n"
                              "SIGN\t4\t2\tPosition\tinc\t\"Position\"\tI9999\t0\t1\t0\n"
                              "SIGN\t5\t6\tStatus\t\"\"\t\"Status word\"\t1\t0\t1\t3\n"
                              "SIGN\t-1\t2\tAdcA\tcnt\t\"By address\"\tI1204\t0\t0\t0\t8000A100\n"
                              "SIGN\t-2\t3\tAdcB\tcnt\t\"By address\"\t1\t0\t1\t7\t2000A200\n"
                              "SIGN\t11\t6\tDigIn1\t\"\"\t\"Trigger only\"\t1\t0\t2\t0\n";

class OscMngTargetTest : public ::testing::Test {
protected:
    // The simulated transport has to be registered before connect() opens a link through it. The
    // link itself is left closed, so each test can check the unconnected behaviour first or choose
    // its own drive options.
    void SetUp() override {
        RegisterControlStrings();
        sim::RegisterSimTransport("");
        doc.path = cfg.write("drive.osc", kDefs);
        mng.SetDocument(&doc);
        ASSERT_TRUE(mng.OpenDefinitions(doc.path));
        ASSERT_TRUE(mng.NewAcquisition("Acquisition1"));
    }
    // Opens a simulated drive on the same definitions file the manager has loaded. Options are
    // appended to the connection string and start with a comma: ",error-ipa=1203" makes the drive
    // answer parameter 1203 with an error.
    void connect(const std::string& options = {}) {
        ASSERT_TRUE(doc.open("Vexo:0,200#SIM:" + doc.path + options));
    }
    // Takes the command's number from the manager, so the expected trace lines follow the
    // definitions in use instead of repeating numbers.
    std::string parOf(const char* command) { return std::to_string(mng.LookupSysCommand(command)); }

    test::TempConfig cfg;
    TestDoc doc;
    COscMng mng;
};

TEST_F(OscMngTargetTest, ParameterAccessWithoutALinkCallsNothing) {
    TraceCapture trace;
    Variant v(int32_t(5));
    EXPECT_FALSE(mng.ReadPar(1200, v));
    EXPECT_EQ(v.lVal, 5) << "the destination is left as it was";
    EXPECT_FALSE(mng.WritePar(1200, Variant(1.0)));
    EXPECT_TRUE(mng.ReadParRecord(mng.Definitions().GetParRec(1200)).isEmpty());
    // This manager has neither document nor definitions, yet it takes the same path as an
    // unconnected one: it returns false, writes a trace line and leaves the destination alone.
    COscMng alone;
    EXPECT_FALSE(alone.ReadPar(7, v));
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"ERR - Read PAR 1200 without connection",
                                                       "ERR - Write PAR 1200 without connection",
                                                       "ERR - Read PAR 7 without connection"}));
}

TEST_F(OscMngTargetTest, ReadAndWriteTraceTheirValues) {
    connect(",error-ipa=1203");
    TraceCapture trace;
    Variant v;
    ASSERT_TRUE(mng.ReadPar(1200, v));
    EXPECT_EQ(v.vt, VT_R4);
    EXPECT_FLOAT_EQ(v.fltVal, 0.5f);
    ASSERT_TRUE(mng.WritePar(1204, Variant(int32_t(9))));
    ASSERT_TRUE(mng.ReadPar(1204, v));
    EXPECT_EQ(v.toInt32(), 9);
    // A known value is planted so that the check after the two failed reads can show that neither
    // a missing command nor an error answer overwrites it.
    v = Variant(int32_t(4));
    EXPECT_FALSE(mng.ReadPar(-1, v)) << "a command nothing defines";
    EXPECT_FALSE(mng.ReadPar(1203, v)) << "the target answers with an error";
    EXPECT_EQ(v.lVal, 4);
    EXPECT_FALSE(mng.WritePar(1203, Variant(1.0)));
    // One line per access, in call order. Successful reads and writes show the value, while
    // failures give only the parameter number and an ERR prefix.
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"RD PAR 1200, val=0.5", "WR PAR 1204, val=9",
                                                       "RD PAR 1204, val=9", "ERR - Failed to read PAR -1",
                                                       "ERR - Failed to read PAR 1203",
                                                       "ERR - Failed to write PAR 1203"}));
}

TEST_F(OscMngTargetTest, ReadParRecordReadsFloatsAsFloatsAndTracesFailuresAtLevelOne) {
    connect(",error-ipa=1203");
    TraceCapture trace;
    Variant scale = mng.ReadParRecord(mng.Definitions().GetParRec(1200));
    EXPECT_EQ(scale.vt, VT_R4);
    EXPECT_DOUBLE_EQ(scale.toDouble(), 0.5);
    // A failed read leaves two records: the error at level 1 and then the usual value line at
    // level 2 with nothing after val=. The null record on the next line returns an empty value as
    // well, but leaves no trace.
    EXPECT_TRUE(mng.ReadParRecord(mng.Definitions().GetParRec(1203)).isEmpty());
    EXPECT_TRUE(mng.ReadParRecord(nullptr).isEmpty());
    using R = std::pair<uint32_t, std::string>;
    EXPECT_EQ(trace.records(), (std::vector<R>{R{2, "RD PAR 1200, val=0.5"}, R{1, "ERR - Failed to read PAR 1203"},
                                               R{2, "RD PAR 1203, val="}}));
}

TEST_F(OscMngTargetTest, SetSignalsClearsTheChannelsThenProgramsEachSignalInOrder) {
    connect();
    // The two by-address signals are placed at channels 2 and 4 on purpose, between ordinary ones,
    // to tell the channel number apart from the count of by-address signals.
    for (const char* s : {"Speed", "AdcA", "Torque", "AdcB"}) ASSERT_TRUE(mng.AddSignal(s));
    mng.CurrentAcquisition()->Setup().rate = 3;
    mng.CurrentAcquisition()->Setup().samples = 1000;
    TraceCapture trace;
    ASSERT_TRUE(mng.SetSignals());
    EXPECT_EQ(mng.GetErrorCode(), 0);
    const std::string s1 = parOf("OSC_SCOPE1"), s2 = parOf("OSC_SCOPE2"), s3 = parOf("OSC_SCOPE3"),
                      s4 = parOf("OSC_SCOPE4");
    // All four channels are set to 0 before any signal is programmed. An address and its type are
    // written before the channel that uses them. Their parameter pairs are numbered by use, not by
    // channel: AdcA on channel 2 takes pair 1 and AdcB on channel 4 takes pair 2. Addresses appear
    // in decimal, so 0x8000A100 reads 2147524864 and 0x2000A200 reads 536912384. Rate and sample
    // count come last.
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{
                                 "WR PAR " + s1 + ", val=0", "WR PAR " + s2 + ", val=0", "WR PAR " + s3 + ", val=0",
                                 "WR PAR " + s4 + ", val=0", "WR PAR " + s1 + ", val=1",
                                 "Set signal: Speed, ID=1, ADDR=00000000",
                                 "WR PAR " + parOf("OSC_DATAPARAM1") + ", val=2147524864",
                                 "WR PAR " + parOf("OSC_TYPEPARAM1") + ", val=2", "WR PAR " + s2 + ", val=-1",
                                 "Set signal: AdcA, ID=-1, ADDR=8000A100", "WR PAR " + s3 + ", val=2",
                                 "Set signal: Torque, ID=2, ADDR=00000000",
                                 "WR PAR " + parOf("OSC_DATAPARAM2") + ", val=536912384",
                                 "WR PAR " + parOf("OSC_TYPEPARAM2") + ", val=3", "WR PAR " + s4 + ", val=-2",
                                 "Set signal: AdcB, ID=-2, ADDR=2000A200", "WR PAR " + parOf("OSC_RATE") + ", val=3",
                                 "Set acq. rate: 3", "WR PAR " + parOf("OSC_SAMPLE") + ", val=1000",
                                 "Set samples number: 1000"}));
}

TEST_F(OscMngTargetTest, SetSignalsFailures) {
    EXPECT_FALSE(mng.SetSignals()) << "not connected";
    // The codes separate the causes in this test: 4 for a missing link or a failed write, 3 for no
    // acquisition, and 1 for a manager without a document.
    EXPECT_EQ(mng.GetErrorCode(), 4);
    connect();
    // A fifth signal has no channel command (-1): the first four are programmed, then it fails.
    AcquisitionRecord* acq = mng.CurrentAcquisition();
    for (const char* s : {"Speed", "Torque", "DcBus", "Position", "Status"})
        acq->AddSignal(mng.Definitions().GetSignRecByName(s));
    ASSERT_EQ(mng.SignalCount(), 5);
    TraceCapture trace;
    EXPECT_FALSE(mng.SetSignals());
    EXPECT_EQ(mng.GetErrorCode(), 4);
    // The failure is not rolled back: the four signals before the fifth have been programmed and
    // traced by the time the call returns false.
    EXPECT_EQ(trace.lines("Set signal").size(), 4u);
    EXPECT_EQ(trace.lines("ERR - Can't set signal: Status").size(), 1u);

    mng.DeleteAllAcquisitions();
    EXPECT_FALSE(mng.SetSignals());
    EXPECT_EQ(mng.GetErrorCode(), 3);
    COscMng alone;
    EXPECT_FALSE(alone.SetSignals());
    EXPECT_EQ(alone.GetErrorCode(), 1);
}

TEST_F(OscMngTargetTest, SetTriggerWritesWhatTheTriggerSignalNeeds) {
    connect();
    OscSetup& s = mng.CurrentAcquisition()->Setup();
    s.trgLevel = 1234.6f;
    s.trgOffset = -200;
    s.trgSlope = 2;
    // Both indices get a value other than the unknown marker, so the checks below can show that
    // SetTrigger discards the window of an earlier trigger.
    s.trgStartIdx = s.trgEndIdx = 5;
    const std::string src = "WR PAR " + parOf("OSC_SCOPE_TRG_SRC") + ", val=";
    {
        TraceCapture trace;
        ASSERT_TRUE(mng.SetTrigger()) << "no trigger signal";
        // Without a trigger signal, writing 0 to the source is the whole job. The level, offset
        // and slope set above are not sent.
        EXPECT_EQ(trace.lines(), (std::vector<std::string>{src + "0"}));
        EXPECT_EQ(s.trgStartIdx, kTrgIndexUnknown);
        EXPECT_EQ(s.trgEndIdx, kTrgIndexUnknown);
    }
    ASSERT_TRUE(mng.SetTriggerSignal("AdcB"));
    TraceCapture trace;
    ASSERT_TRUE(mng.SetTrigger());
    // The level command is of type 1 in these definitions, so the level goes as VT_I2.
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{
                                 src + "0", "WR PAR " + parOf("OSC_TRGPARAM") + ", val=536912384",
                                 "WR PAR " + parOf("OSC_TYPETRG") + ", val=3", "WR PAR " + parOf("OSC_TRGBIT") + ", val=7",
                                 src + "-2", "WR PAR 21091, val=1235", "WR PAR " + parOf("OSC_SCOPE_TRG_OFFS") + ", val=-200",
                                 "WR PAR " + parOf("OSC_SCOPE_TRG_SLOPE") + ", val=2"}));
    EXPECT_EQ(mng.GetErrorCode(), 0);

    // The largest value a signed 16-bit command can carry is 32767, so 40000 makes SetTrigger
    // return false with code 4.
    s.trgOffset = 40000; // does not fit the 16-bit offset command
    EXPECT_FALSE(mng.SetTrigger());
    EXPECT_EQ(mng.GetErrorCode(), 4);
}

TEST_F(OscMngTargetTest, ReadOscConfigReadsTheTargetBackAndCopiesScales) {
    connect();
    ASSERT_TRUE(mng.AddSignal("Speed"));
    ASSERT_TRUE(mng.AddSignal("AdcB"));
    mng.CurrentAcquisition()->Setup().samples = 500;
    mng.CurrentAcquisition()->Setup().rate = 2;
    ASSERT_TRUE(mng.SetSignals());
    // Puts the parameter values into the signal records. The gain checked further down is expected
    // to come from there and not from the drive's channel set-up.
    ASSERT_TRUE(mng.ReadScalePar());
    // An error is planted so that the 0 expected after ReadOscConfig proves the call sets the code
    // itself.
    mng.SetErrorCode(4);
    ASSERT_TRUE(mng.ReadOscConfig());
    EXPECT_EQ(mng.GetErrorCode(), 0);
    const OscSetup& s = mng.CurrentAcquisition()->Setup();
    EXPECT_EQ(s.scope[0], 1);
    // The ID of a by-address signal is negative, but the field is an unsigned 16-bit value, so -2
    // is stored as 65534. The cast makes the two sides comparable.
    EXPECT_EQ(s.scope[1], uint16_t(-2));
    EXPECT_EQ(s.scope[2], 0);
    EXPECT_EQ(s.rate, 2);
    EXPECT_EQ(s.numCh, 2);
    EXPECT_EQ(s.samples, 500);
    EXPECT_EQ(s.chType[0], 1);
    EXPECT_EQ(s.chType[1], 3);
    EXPECT_EQ(s.minSampleTime, 2500u);
    // The second channel's data starts 32768 × 4 = 131072 bytes after the simulated buffer's base.
    EXPECT_EQ(s.chAddrM[1], sim::kSimBufferBase + 32768u * 4u);
    EXPECT_DOUBLE_EQ(s.gain[0], 0.5) << "the scale read from parameter 1200";
    EXPECT_EQ(s.bitPos[1], 7);
    EXPECT_DOUBLE_EQ(s.gain[2], 1.0) << "a channel without signal keeps its defaults";
    EXPECT_DOUBLE_EQ(s.offset[2], 0.0);
    ASSERT_EQ(mng.CurrentAcquisition()->ChannelCount(), 2);
    // The channels are rebuilt to the sample count read back, here 500, and start out filled with
    // zeros until a memory read brings data.
    EXPECT_EQ(mng.CurrentAcquisition()->Channel(1)->samples, std::vector<uint32_t>(500, 0u));
    EXPECT_DOUBLE_EQ(mng.CurrentAcquisition()->Channel(0)->scale, 0.5);
}

TEST_F(OscMngTargetTest, ReadOscConfigFailures) {
    EXPECT_FALSE(mng.ReadOscConfig());
    EXPECT_EQ(mng.GetErrorCode(), 0) << "not connected leaves the code";
    // The failing command is the type of channel 3. Values are stored as they arrive, so channel 2
    // keeps its address after the failure, and since channel 3's address is still at its default,
    // the type is asked before the address.
    connect(",error-ipa=" + parOf("OSC_TYPED_CH3"));
    EXPECT_FALSE(mng.ReadOscConfig());
    EXPECT_EQ(mng.GetErrorCode(), 4);
    const OscSetup& s = mng.CurrentAcquisition()->Setup();
    EXPECT_NE(s.chAddrM[1], kChAddrUnknown) << "read before the failure";
    EXPECT_EQ(s.chAddrM[2], kChAddrUnknown) << "not read yet: the default";

    // A drive without a minimum sample time still answers the rest.
    doc.close();
    connect(",error-ipa=" + parOf("OSC_MINSAMPLESTIME"));
    // A distinct code is planted because the call succeeds here without touching it: the minimum
    // sample time is optional, and its failed read neither fails the call nor sets the code.
    mng.SetErrorCode(3);
    EXPECT_TRUE(mng.ReadOscConfig());
    EXPECT_EQ(mng.CurrentAcquisition()->Setup().minSampleTime, 2500u);
    EXPECT_EQ(mng.GetErrorCode(), 3) << "only a read minimum sample time sets 0";
    mng.DeleteAllAcquisitions();
    EXPECT_FALSE(mng.ReadOscConfig());
    EXPECT_EQ(mng.GetErrorCode(), 3);
}

TEST_F(OscMngTargetTest, ReadScaleParRefreshesReferencedScalesAndOffsets) {
    const COscDefFile& defs = mng.Definitions();
    EXPECT_FALSE(mng.ReadScalePar()) << "not connected";
    connect(",error-ipa=1203");
    TraceCapture trace;
    // One failed parameter makes the result false but does not stop the pass. The other references
    // are still refreshed, which the checks below show for Speed, Torque and AdcA.
    EXPECT_FALSE(mng.ReadScalePar()) << "parameter 1203 fails";
    EXPECT_DOUBLE_EQ(defs.GetSignRecByName("Speed")->scale, 0.5);
    // Parameter 1201 delivers 0, which would flatten every sample of the signal, so it is replaced
    // by 1. An offset of 0 is a valid value and is kept as it is.
    EXPECT_DOUBLE_EQ(defs.GetSignRecByName("Torque")->scale, 1.0) << "a scale of 0 counts as 1";
    EXPECT_DOUBLE_EQ(defs.GetSignRecByName("Torque")->offset, 0.0);
    EXPECT_DOUBLE_EQ(defs.GetSignRecByName("DcBus")->scale, 2.0) << "a number: not read";
    EXPECT_DOUBLE_EQ(defs.GetSignRecByName("AdcA")->scale, 3.0) << "a word parameter";
    const std::vector<std::string> scaleLines = trace.lines("ReadScalePar");
    EXPECT_EQ(scaleLines, (std::vector<std::string>{"ReadScalePar: starting", "ReadScalePar: completed"}));
    // Parameter 9999 is not in the definitions: nothing is read for Position.
    EXPECT_TRUE(trace.lines("ERR - Failed to read PAR 9999").empty());

    doc.close();
    connect();
    // The same call on a drive without the error now returns true, and the offset that could not
    // be read before arrives as 12.5.
    EXPECT_TRUE(mng.ReadScalePar());
    EXPECT_DOUBLE_EQ(defs.GetSignRecByName("DcBus")->offset, 12.5);
}

TEST_F(OscMngTargetTest, ReadScaleParAssertionLines) {
    TraceCapture trace;
    COscMng alone;
    EXPECT_FALSE(alone.ReadScalePar());
    test::TestDoc other;
    alone.SetDocument(&other);
    EXPECT_FALSE(alone.ReadScalePar());
    EXPECT_FALSE(mng.ReadScalePar());
    // The only signal has plain numbers for scale and offset, so no parameter is referenced. With
    // definitions and a link present, having nothing to read counts as success.
    const std::string empty = cfg.write("plain.osc", "SIGN\t1\t1\tSpeed\trpm\t\"Speed\"\t1\t0\t1\t0\n");
    ASSERT_TRUE(alone.OpenDefinitions(empty));
    ASSERT_TRUE(other.open("Vexo:0,200#SIM:" + empty));
    EXPECT_TRUE(alone.ReadScalePar());
    // The filter matches the start of a line, which is why the two aborted lines, beginning with
    // ASS, are absent here and checked separately. Four calls were made but only three starting
    // lines are expected: the manager without a document returns false silently.
    EXPECT_EQ(trace.lines("ReadScalePar"),
              (std::vector<std::string>{"ReadScalePar: starting", "ReadScalePar: starting", "ReadScalePar: starting",
                                        "ReadScalePar: end with NOP because of empty list"}));
    EXPECT_EQ(trace.lines("ASS"), (std::vector<std::string>{"ASS - ReadScalePar: aborted because of no database",
                                                            "ASS - ReadScalePar: aborted because of missing connection"}));
}

TEST_F(OscMngTargetTest, RunCommandsAndStates) {
    int first = -1, last = -1;
    EXPECT_FALSE(mng.ArmTrigger());
    EXPECT_FALSE(mng.ForceTrigger());
    EXPECT_FALSE(mng.WatchAcquisition(true));
    EXPECT_EQ(mng.GetAcqState(), kAcqStateUnknown);
    EXPECT_FALSE(mng.ReadTriggerIndices(first, last));
    // Even on failure the outputs are filled with the full range 0 to 8191 instead of keeping the
    // -1 they came in with, so a caller has usable bounds whatever the result.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 8191);

    connect();
    OscSetup& s = mng.CurrentAcquisition()->Setup();
    // Old indices are planted to show that forcing a trigger resets them to unknown, as a new run
    // makes the previous window meaningless.
    s.trgStartIdx = s.trgEndIdx = 3;
    ASSERT_TRUE(mng.ForceTrigger());
    EXPECT_FALSE(mng.IsArmed());
    EXPECT_EQ(s.trgStartIdx, kTrgIndexUnknown);
    const int state = mng.GetAcqState();
    // The simulated drive completes a forced acquisition on its own, so by the time of the
    // question it may be acquiring still or have stopped already. Both answers are right.
    EXPECT_TRUE(state == kAcqStateAcquiring || state == kAcqStateStopped) << state;
    ASSERT_TRUE(mng.ArmTrigger());
    EXPECT_TRUE(mng.IsArmed());
    EXPECT_EQ(mng.GetAcqState(), kAcqStateArmed) << "the drive waits for its trigger";
    mng.DisarmTrigger();
    EXPECT_FALSE(mng.IsArmed());
    EXPECT_EQ(mng.GetAcqState(), kAcqStateStopped);
    // The armed flag belongs to the manager and the state comes from the drive, so the two can
    // differ: watching sets the flag without arming the drive, which goes on reporting stopped.
    ASSERT_TRUE(mng.WatchAcquisition(true));
    EXPECT_TRUE(mng.IsArmed());
    EXPECT_EQ(mng.GetAcqState(), kAcqStateStopped) << "armed flag set, the drive not armed";

    // A window read before is not asked again.
    s.trgStartIdx = 100;
    s.trgEndIdx = 99;
    ASSERT_TRUE(mng.ReadTriggerIndices(first, last));
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 99);
    s.trgEndIdx = kTrgIndexUnknown; // a start index from a file without end index
    ASSERT_TRUE(mng.ReadTriggerIndices(first, last));
    EXPECT_EQ(first, 0) << "past the end wraps to 0";

    // A window that cannot be read whole stays unknown.
    doc.close();
    // Only the end index fails. A start index without its partner is not kept, so the stored
    // window stays unknown and the output falls back to 8191.
    connect(",error-ipa=21100");
    s.trgStartIdx = s.trgEndIdx = kTrgIndexUnknown;
    EXPECT_FALSE(mng.ReadTriggerIndices(first, last));
    EXPECT_EQ(s.trgStartIdx, kTrgIndexUnknown);
    EXPECT_EQ(last, 8191);
    doc.close();
    connect(",error-ipa=" + parOf("OSC_ACQSTATE"));
    EXPECT_EQ(mng.GetAcqState(), kAcqStateUnknown);
}

TEST(Transforms, DirectAndReverseLinear) {
    // Direct rows compute raw × s + o, so 150 × 2 + 50 = 350. Reverse rows compute (raw - o) / s,
    // so (150 - 50) / 2 = 50. A scale of 0 is taken as 1, which gives 5 + 10 = 15 directly and 5 -
    // 10 = -5 in reverse.
    struct Row {
        double raw, s, o;
        bool reverse;
        double eng;
    } rows[] = {
        {150, 2, 50, false, 350}, {150, 2, 50, true, 50}, {5, 0, 10, false, 15},
        {5, 0, 10, true, -5},     {-3, 0.5, 1, false, -0.5},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(COscMng::RawToEngineering(r.raw, r.s, r.o, r.reverse), r.eng) << r.raw << " " << r.reverse;
        // The second function must undo the first for the same scale, offset and direction,
        // including the rows whose scale is 0.
        EXPECT_DOUBLE_EQ(COscMng::EngineeringToRaw(r.eng, r.s, r.o, r.reverse), r.raw) << r.raw << " " << r.reverse;
    }
}

TEST_F(OscMngTargetTest, VerifyParVersResults) {
    COscMng alone;
    EXPECT_EQ(alone.VerifyParVers(), kVerifyNoDocument);
    // The document has no usable connection string yet, so the attempt fails. The call count shows
    // that the manager tried to connect before giving up.
    EXPECT_EQ(mng.VerifyParVers(), kVerifyNotConnected);
    EXPECT_EQ(doc.connectCalls, 1) << "the manager asked for a connection";
    doc.conf = "Vexo:0,200#SIM:" + doc.path;
    // An impossible value is planted so that the 2500 expected afterwards can only have come from
    // the drive during the check.
    mng.CurrentAcquisition()->Setup().minSampleTime = 1;
    EXPECT_EQ(mng.VerifyParVers(), kVerifyOk) << "connected on request, same firmware";
    EXPECT_EQ(mng.CurrentAcquisition()->Setup().minSampleTime, 2500u) << "taken from the target";
    EXPECT_EQ(doc.firmware.name, 0x31545354u) << "TST1, first character lowest";
    EXPECT_EQ(doc.firmware.ver1, 2);
    EXPECT_EQ(doc.firmware.ver2, 7);

    struct Row {
        const char* simDefs;
        int error;
        int expected;
    };
    // The drive reads its identity from its own definitions.
    const std::string other = cfg.write("other.osc", std::string(kDefs).replace(0, 12, "VER\tTST1\t2\t8"));
    const Row rows[] = {{other.c_str(), 0, kVerifyDifferent},
                        {doc.path.c_str(), 100, kVerifyNameFailed},
                        {doc.path.c_str(), 101, kVerifyVer1Failed},
                        {doc.path.c_str(), 102, kVerifyVer2Failed}};
    // The manager keeps its definitions while the drive is reopened for each row, either with
    // another identity or with one of the three identity reads failing.
    for (const Row& r : rows) {
        doc.close();
        std::string conf = "Vexo:0,200#SIM:" + std::string(r.simDefs);
        if (r.error) conf += ",error-ipa=" + std::to_string(r.error);
        ASSERT_TRUE(doc.open(conf));
        EXPECT_EQ(mng.VerifyParVers(), r.expected) << conf;
    }
    // The 8 comes from the first row. The later rows use a drive whose value is 7, so still
    // finding 8 also shows that checking ends at the first failed read: had it gone on after a
    // failed name or first version, 7 would be here.
    EXPECT_EQ(doc.firmware.ver2, 8) << "a failed read keeps the value read before";

    mng.CloseDefinitions();
    EXPECT_EQ(mng.VerifyParVers(), kVerifyNoDefinitions);
    // Two version records: any firmware is accepted.
    const std::string twoVer = cfg.write("two.osc", std::string("VER\tAAAA\t1\t1\n") + kDefs);
    ASSERT_TRUE(mng.OpenDefinitions(twoVer));
    doc.close();
    ASSERT_TRUE(doc.open("Vexo:0,200#SIM:" + other));
    EXPECT_EQ(mng.VerifyParVers(), kVerifyOk);
}

TEST_F(OscMngTargetTest, CheckMemAppIdResults) {
    EXPECT_EQ(COscMng().CheckMemAppId(), kVerifyNoDefinitions);
    connect();
    EXPECT_EQ(mng.CheckMemAppId(), 0);
    struct Row {
        std::string defs;
        std::string options;
        int expected;
    };
    std::string memZero = kDefs, appOther = kDefs;
    // Each replacement edits one expected value: the memory ID becomes 0, which turns its check
    // off, and the application ID becomes 78. The leading tab in the search keeps it from matching
    // a 77 inside a longer number.
    memZero.replace(memZero.find("4660"), 4, "0");
    appOther.replace(appOther.find("\t77"), 3, "\t78");
    const Row rows[] = {
        {kDefs, ",error-ipa=110", kIdMemIdDiffers},         // MEMID read fails: APPID not asked
        {kDefs, ",error-ipa=111", kIdAppIdDiffers},
        {memZero, ",error-ipa=110", 0},                     // MEMID with val 0 is not read
        {appOther, "", kIdAppIdDiffers},                    // the drive answers 77, the file wants 78
    };
    for (const Row& r : rows) {
        mng.CloseDefinitions();
        // The edited definitions go to a file of their own and are loaded by the manager alone.
        // The drive keeps running on doc.path, so its answers stay 4660 and 77 while the expected
        // values vary.
        const std::string p = cfg.write("ids.osc", r.defs);
        ASSERT_TRUE(mng.OpenDefinitions(p));
        doc.close();
        ASSERT_TRUE(doc.open("Vexo:0,200#SIM:" + doc.path + r.options));
        TraceCapture trace;
        EXPECT_EQ(mng.CheckMemAppId(), r.expected) << r.options;
        // Whether the application ID was asked for is read from the trace, where success and
        // failure leave different lines, so either one counts. It must be missing only when the
        // memory ID has already failed; in the row with memory ID 0 it is asked as usual.
        const bool askedApp = !trace.lines("RD PAR 111").empty() || !trace.lines("ERR - Failed to read PAR 111").empty();
        EXPECT_EQ(askedApp, r.expected != kIdMemIdDiffers) << r.options;
    }
}

} // namespace
} // namespace kym
