#include "export/CsvWriter.h"
#include "export/EngValues.h"
#include "export/MatWriter.h"

#include "acq/AcqData.h"
#include "tests/harness/AcqTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

namespace kym {
namespace {

namespace fs = std::filesystem;

struct TextCase {
    const char* name;
    double value;
    SamplePrecision precision;
    const char* text;
};

TEST(EngValueText, ShortestAtTheSamplePrecision) {
    const TextCase cases[] = {
        {"float sample", double(87.1f), SamplePrecision::Float, "87.1"},
        {"float sample scaled", double(87.1f) * 0.5, SamplePrecision::Float, "43.55"},
        {"integer times a float scale", 1227 * double(0.1f), SamplePrecision::Float, "122.7"},
        {"float of many digits", double(1.2345678f), SamplePrecision::Float, "1.2345678"},
        {"float of a round number", 60.0, SamplePrecision::Float, "60"},
        {"float of a large round number", 1200000.0, SamplePrecision::Float, "1200000"},
        {"small float", double(1.5e-7f), SamplePrecision::Float, "1.5e-07"},
        {"integer times a real scale", 871 * 0.1, SamplePrecision::Double, "87.1"},
        {"integer", -32768.0, SamplePrecision::Double, "-32768"},
        {"large integer", 4294967295.0, SamplePrecision::Double, "4294967295"},
        {"small", 1.5e-7, SamplePrecision::Double, "1.5e-07"},
        {"negative zero", -0.0, SamplePrecision::Double, "0"},
        {"negative zero float", -0.0, SamplePrecision::Float, "0"},
        {"float beyond a float's range keeps the double", 1e300, SamplePrecision::Float, "1e+300"},
        {"not a number", std::nan(""), SamplePrecision::Float, "NaN"},
        {"infinite", -std::numeric_limits<double>::infinity(), SamplePrecision::Double, "-inf"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(EngValueText(c.value, c.precision), c.text) << c.name;
}

TEST(CsvText, HeaderQuotingAndRaggedSeries) {
    std::vector<ChannelSeries> s(3);
    s[0] = {"Speed", "rpm", {1.5, 2.5}, {-0.5, 0.0}, SamplePrecision::Double};
    s[1] = {"Torque, \"filtered\"", "", {0.25}, {-0.5}, SamplePrecision::Float};
    s[2] = {"Drehzahl \xC3\xBC", "1/min", {}, {}, SamplePrecision::Double};
    EXPECT_EQ(CsvText(s), "time [ms],Speed [rpm],\"Torque, \"\"filtered\"\"\",Drehzahl \xC3\xBC [1/min]\n"
                          "-0.5,1.5,0.25,\n"
                          "0,2.5,,\n");
    EXPECT_EQ(CsvText({}), "time [ms]\n");
}

// An acquisition of two signals as a capture leaves it, built without a target.
class AcqFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto speed = std::make_unique<SIGN_REC>(test::MakeSignal("Speed", 1, kTrgSampleAndTrigger, kTypeInt16));
        auto temp = std::make_unique<SIGN_REC>(test::MakeSignal("Temp\xE9rature", 2, kTrgSampleOnly, kTypeFloat));
        std::strncpy(temp->um, "\xB0" "C", sizeof temp->um - 1);
        m_speed = speed.get();
        acq.AddOwnedSignal(std::move(speed));
        acq.AddOwnedSignal(std::move(temp));
        OscSetup& s = acq.Setup();
        s.numCh = 2;
        s.samples = 4;
        s.rate = 1;
        s.minSampleTime = 2500; // 0.5 ms per sample
        s.chType[0] = kTypeInt16;
        s.chType[1] = kTypeFloat;
        s.gain[0] = 0.1;
        s.offset[0] = 5.0;
        acq.RebuildChannels();
        const int16_t speeds[4] = {10, -20, 30, -40};
        const float temps[4] = {87.1f, 1.5f, -2.25f, 0.0f};
        for (int k = 0; k < 4; ++k) {
            acq.Channel(0)->samples[k] = uint16_t(speeds[k]);
            acq.Channel(1)->samples[k] = std::bit_cast<uint32_t>(temps[k]);
        }
    }

    AcquisitionRecord acq{"/defs/drive.osc"};
    const SIGN_REC* m_speed = nullptr;
};

TEST_F(AcqFixture, ValuesAreScaledAndTimesStartAtTheFirstSampleWithoutTrigger) {
    const std::vector<ChannelSeries> all = AcquisitionEngValues(acq);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Speed");
    EXPECT_EQ(all[0].unit, "rpm");
    EXPECT_EQ(all[0].precision, SamplePrecision::Double);
    EXPECT_EQ(all[0].values, (std::vector<double>{10 * 0.1 + 5, -20 * 0.1 + 5, 30 * 0.1 + 5, -40 * 0.1 + 5}));
    EXPECT_EQ(all[0].timeMs, (std::vector<double>{0, 0.5, 1, 1.5}));
    // Windows-1252 names and units come out as UTF-8.
    EXPECT_EQ(all[1].name, "Temp\xC3\xA9rature");
    EXPECT_EQ(all[1].unit, "\xC2\xB0" "C");
    EXPECT_EQ(all[1].precision, SamplePrecision::Float);
    EXPECT_EQ(all[1].values, (std::vector<double>{87.1f, 1.5f, -2.25f, 0.0f}));
    const std::string csv = CsvText(all);
    EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n') + 1) + 1),
              "time [ms],Speed [rpm],Temp\xC3\xA9rature [\xC2\xB0" "C]\n0,6,87.1\n");
}

TEST_F(AcqFixture, TriggerWindowIsUnwrappedAndTheTriggerSampleIsTimeZero) {
    acq.SetTriggerSignal(m_speed);
    OscSetup& s = acq.Setup();
    s.trgOffset = 2; // two samples before the trigger
    s.trgStartIdx = 1;
    s.trgEndIdx = 0; // the window is slots 1, 2, 3, 0
    const ChannelSeries speed = ChannelEngValues(acq, 0);
    EXPECT_EQ(speed.values, (std::vector<double>{-20 * 0.1 + 5, 30 * 0.1 + 5, -40 * 0.1 + 5, 10 * 0.1 + 5}));
    EXPECT_EQ(speed.timeMs, (std::vector<double>{-1, -0.5, 0, 0.5}));
    EXPECT_EQ(ChannelEngValues(acq, 1).timeMs, speed.timeMs);

    const CaptureSetup c = CaptureSetupOf(acq);
    EXPECT_EQ(c.sampleTimeMs, 0.5);
    EXPECT_EQ(c.samples, 4);
    EXPECT_EQ(c.triggerSignal, "Speed");
    EXPECT_EQ(c.triggerDelay, 2);
    EXPECT_EQ(c.definitionsFile, "drive.osc");
    EXPECT_EQ(c.date.size(), 20u);
}

TEST_F(AcqFixture, ReverseLinearAndUncapturedSignals) {
    const ChannelSeries rl = ChannelEngValues(acq, 0, SampleScaling{true, false});
    EXPECT_EQ(rl.values[0], (10 - 5.0) / 0.1);
    AcquisitionRecord fresh("/defs/drive.osc");
    fresh.AddOwnedSignal(std::make_unique<SIGN_REC>(test::MakeSignal("Speed", 1)));
    const std::vector<ChannelSeries> none = AcquisitionEngValues(fresh);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].values.empty());
    EXPECT_EQ(CsvText(none), "time [ms],Speed [rpm]\n");
    EXPECT_TRUE(ChannelEngValues(acq, 7).name.empty());
}

TEST_F(AcqFixture, IntegerScaledByAFloatHasAFloatsDigits) {
    acq.Channel(0)->scale = double(0.1f); // as a scale parameter read from the target
    const ChannelSeries speed = ChannelEngValues(acq, 0);
    EXPECT_EQ(speed.precision, SamplePrecision::Float);
    EXPECT_EQ(speed.values[0], 10 * double(0.1f) + 5);
    EXPECT_EQ(EngValueText(speed.values[0], speed.precision), "6");
    // An offset so large that a float would merge neighbouring raw values keeps the double.
    acq.Channel(0)->offset = 1e6;
    EXPECT_EQ(ChannelEngValues(acq, 0).precision, SamplePrecision::Double);
}

TEST(MatVariableNames, MatlabIdentifiersThatDoNotRepeat) {
    std::vector<ChannelSeries> s(7);
    const char* names[] = {"Speed", "Motor speed", "Drehzahl \xC3\xBC", "2nd", "end", "setup", "Speed"};
    for (int i = 0; i < 7; ++i) s[i].name = names[i];
    s.push_back({});
    s.back().name = std::string(80, 'x');
    s.push_back(s.back());
    const std::vector<std::string> got = MatVariableNames(s);
    const std::vector<std::string> want = {"Speed",   "Motor_speed", "Drehzahl__", "s_2nd",  "s_end",
                                           "setup_2", "Speed_2",     std::string(63, 'x'), std::string(61, 'x') + "_2"};
    EXPECT_EQ(got, want);
}

// A write that cannot finish leaves nothing behind: neither the file nor a temporary one.
TEST(ExportFiles, FailedWritesLeaveNoFile) {
    const fs::path dir = fs::path(::testing::TempDir()) / "kym-export-fail";
    fs::remove_all(dir);
    fs::create_directories(dir / "taken.csv");
    fs::create_directories(dir / "taken.mat");
    std::vector<ChannelSeries> s(1);
    s[0] = {"Speed", "rpm", {1.0}, {0.0}, SamplePrecision::Double};
    CaptureSetup setup;
    for (const Status& st : {WriteCsvFile((dir / "missing" / "out.csv").string(), s),
                             WriteMatFile((dir / "missing" / "out.mat").string(), s, setup)}) {
        EXPECT_EQ(st.code, kExportNotWritten);
        EXPECT_NE(st.reason.find("No such file"), std::string::npos) << st.reason;
    }
    for (const Status& st : {WriteCsvFile((dir / "taken.csv").string(), s),
                             WriteMatFile((dir / "taken.mat").string(), s, setup)}) {
        EXPECT_EQ(st.code, kExportNotWritten);
        EXPECT_FALSE(st.reason.empty());
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"taken.csv", "taken.mat"}));

    const Status ok = WriteCsvFile((dir / "ok.csv").string(), s);
    ASSERT_TRUE(ok.ok()) << ok.reason;
    EXPECT_TRUE(ok.reason.empty());
    std::ifstream in(dir / "ok.csv");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "time [ms],Speed [rpm]\n0,1\n");
    fs::remove_all(dir);
}

} // namespace
} // namespace kym
