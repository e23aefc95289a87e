// kymoris-info on acquisition and data files, run as a program.
#include "acq/AcqData.h"
#include "acq/OsdFormat.h"

#include "tests/harness/AcqTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace kym {
namespace {

namespace fs = std::filesystem;

// Each test starts the program KYM_INFO_BIN in a shell and checks its exit status and the JSON it
// prints, so the program is exercised through its command line. AcqInfoTest::SetUp writes a
// definitions file and an acquisition with its data file into a new folder; a test may then add,
// cut or replace files there, passes their paths to run() and reads the ToolRun that comes back.
// The tests expect status 0 for success, 1 for a file that cannot be loaded and 2 for wrong
// arguments. A status of -1 means that no exit code was obtained.
struct ToolRun {
    int status = -1;
    std::string out;
    // Parses the output anew on each call; text that is not a JSON object gives an empty object.
    QJsonObject json() const { return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object(); }
};

// The arguments go through the shell unquoted, which works because the folder from SetUp and the
// file names hold no spaces or shell characters. What the program writes to stderr is dropped, so
// out holds stdout alone.
ToolRun run(const std::string& args) {
    ToolRun r;
    std::FILE* p = ::popen(("timeout 10 " + std::string(KYM_INFO_BIN) + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reads to the end of the output before pclose() waits for the exit; otherwise a long JSON
    // text could fill the pipe and stall the program.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// toInteger() keeps 64 bits: 0xFFFFFFFF arrives as 4294967295, whereas toInt() would give 0 for it
// because it does not fit an int. A value that is not an array gives an empty list.
std::vector<qint64> numbers(const QJsonValue& v) {
    std::vector<qint64> out;
    for (const QJsonValue& x : v.toArray()) out.push_back(x.toInteger());
    return out;
}

// Googletest builds a new fixture for each test, so a test may delete or overwrite the files
// without affecting the next one.
class AcqInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kym-acqinfo-XXXXXX";
        // mkdtemp() fills in the X characters in place, so the template has to be a writable
        // array.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is used. The names and numbers (Speed 1, Torque 2, Edge -1) are those of the
        // signals made below.
        std::ofstream(dir / "drive.osc") << "VER\tD100\t1\t2\n"
                                            "SIGN\t1\t1\tSpeed\trpm\tSpeed\t1\t0\t1\t0\n"
                                            "SIGN\t2\t5\tTorque\tNm\tTorque\t1\t0\t0\t0\n"
                                            "SIGN\t-1\t6\tEdge\t-\tEdge\t1\t0\t2\t3\t1A00\n";
        // Declared before acq and therefore destroyed after it, so the owner of the signals
        // outlives the record that was given them.
        test::FakeOwner defs;
        AcquisitionRecord acq((dir / "drive.osc").string());
        acq.SetManager(&defs);
        acq.AddSignal(defs.Add(test::MakeSignal("Speed", 1, kTrgSampleAndTrigger)));
        acq.AddSignal(defs.Add(test::MakeSignal("Torque", 2, kTrgSampleOnly, kTypeFloat)));
        acq.SetTriggerSignal(defs.Add(test::MakeSignal("Edge", -1, kTrgTriggerOnly, kTypeBit)));
        acq.Setup().samples = 3;
        acq.Setup().trgLevel = 1.5f;
        acq.RebuildChannels();
        // Three values, as many as Setup().samples. 0xFFFFFFFF would come back as -1 if it passed
        // through a signed 32-bit type on the way to the JSON.
        acq.Channel(1)->samples = {4, 0xFFFFFFFF, 6};
        ASSERT_TRUE(acq.Save((dir / "run.acq").string()));
        SignalView sv;
        sv.color = 0x123456;
        // The color is set after the first save, so it can reach run.acq only through the second
        // one.
        acq.SetSignalView("Torque", sv);
        ASSERT_TRUE(acq.Save((dir / "run.acq").string()));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const char* name) const { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(AcqInfoTest, AcquisitionAsTheControlLoadsIt) {
    ToolRun r = run(at("run.acq") + " --defs " + at("drive.osc") + " --json");
    ASSERT_EQ(r.status, 0) << r.out;
    QJsonObject o = r.json();
    EXPECT_EQ(o["result"].toInt(), 0);
    EXPECT_EQ(o["name"].toString(), "run");
    EXPECT_EQ(o["acqFile"].toString().toStdString(), at("run.acq"));
    EXPECT_EQ(o["dataFile"].toString(), "run.osd");
    EXPECT_EQ(o["defsName"].toString(), "drive.osc");
    EXPECT_TRUE(o["sameDefinitions"].toBool());
    EXPECT_EQ(QJsonValue(o["setup"]).toObject()["samples"].toInt(), 3);
    EXPECT_EQ(QJsonValue(o["setup"]).toObject()["trgLevel"].toDouble(), 1.5);
    // SetUp does not touch this field, so the value is the one the record had by itself.
    EXPECT_EQ(QJsonValue(o["setup"]).toObject()["trgStartIdx"].toInteger(), 0x7FFFFFFF);
    EXPECT_EQ(o["signals"].toArray(), (QJsonArray{"Speed", "Torque"}));
    EXPECT_EQ(o["triggerSignal"].toString(), "Edge");
    EXPECT_TRUE(QJsonValue(o["view"]).toObject()["valid"].toBool());
    QJsonArray views = o["signalViews"].toArray();
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[1].toObject()["name"].toString(), "Torque");
    EXPECT_EQ(views[1].toObject()["color"].toInteger(), 0x123456);
    QJsonArray channels = o["channels"].toArray();
    ASSERT_EQ(channels.size(), 4);
    EXPECT_EQ(numbers(channels[1].toObject()["samples"]), (std::vector<qint64>{4, 0xFFFFFFFF, 6}));
    // SetUp gives the channel samples but no data type; StatsOfTheScaledSignals shows the case
    // where one is set.
    EXPECT_EQ(channels[1].toObject()["dataType"].toInt(), 0x7FFFFFFF);

    // Without definitions the data file's own records stand in, as owned copies.
    r = run(at("run.acq") + " --json");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(r.json()["sameDefinitions"].toBool());
    EXPECT_EQ(r.json()["signals"].toArray(), (QJsonArray{"Speed", "Torque"}));
    // The data file has records for the two sampled signals only, so Edge cannot be found without
    // the definitions. The load still counts as a success.
    EXPECT_TRUE(r.json()["triggerSignal"].isNull());
}

TEST_F(AcqInfoTest, LoadFailuresAreReported) {
    fs::remove(dir / "run.osd");
    ToolRun r = run(at("run.acq") + " --defs " + at("drive.osc") + " --json");
    EXPECT_EQ(r.status, 1);
    // The JSON is printed even when the load fails, and result tells the cause in more detail than
    // the exit status.
    EXPECT_EQ(r.json()["result"].toInt(), 3);
    EXPECT_EQ(run(at("run.acq") + " --defs " + at("missing.osc")).status, 1);
    // Wrong arguments, not load errors: --samples is not accepted with an acquisition file, and
    // --defs lacks its value.
    EXPECT_EQ(run(at("run.acq") + " --samples 3").status, 2);
    EXPECT_EQ(run(at("run.acq") + " --defs").status, 2);
}

// The figures of the signals as the chart shows them: scaled, 0.5 ms apart from 0.
TEST_F(AcqInfoTest, StatsOfTheScaledSignals) {
    test::FakeOwner defs;
    AcquisitionRecord acq((dir / "drive.osc").string());
    acq.SetManager(&defs);
    acq.AddSignal(defs.Add(test::MakeSignal("Speed", 1)));
    acq.Setup().samples = 8;
    acq.Setup().rate = 1; // two times 2500 x 0.1 us
    acq.RebuildChannels();
    // What a capture leaves in the channel: its data type and scale, kept in the data file.
    acq.Channel(0)->dataType = kTypeInt16;
    // The values shown are raw x scale + offset: 100 x 0.5 + 1 = 51, and 0xFF9C, which is -100 as
    // a signed 16-bit number, gives -49.
    acq.Channel(0)->scale = 0.5;
    acq.Channel(0)->offset = 1.0;
    acq.Channel(0)->samples = {0xFF9C, 0xFF9C, 100, 100, 0xFF9C, 0xFF9C, 100, 100}; // -100 and 100
    ASSERT_TRUE(acq.Save((dir / "stats.acq").string()));

    ToolRun r = run(at("stats.acq") + " --defs " + at("drive.osc") + " --stats --json");
    ASSERT_EQ(r.status, 0) << r.out;
    QJsonObject o = r.json();
    EXPECT_EQ(o["from"].toDouble(), 0.0);
    // Eight samples 0.5 ms apart span seven steps, 7 x 0.5 = 3.5 ms.
    EXPECT_EQ(o["to"].toDouble(), 3.5);
    ASSERT_EQ(o["tracks"].toArray().size(), 1);
    QJsonObject t = o["tracks"].toArray()[0].toObject();
    EXPECT_EQ(t["name"].toString(), "Speed");
    EXPECT_EQ(t["unit"].toString(), "rpm");
    EXPECT_EQ(t["samples"].toInt(), 8);
    EXPECT_EQ(t["min"].toDouble(), -49.0);
    EXPECT_EQ(t["max"].toDouble(), 51.0);
    // Four times -49 and four times 51 average to 1; the mean square is (2401 + 2601) / 2 = 2501.
    EXPECT_EQ(t["mean"].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(t["rms"].toDouble(), std::sqrt(2501.0));
    EXPECT_TRUE(t["frequency"].isNull()); // one period
    // Both ends included: 1, 1.5 and 2 ms.
    r = run(at("stats.acq") + " --defs " + at("drive.osc") + " --stats --from 1 --to 2 --json");
    t = r.json()["tracks"].toArray()[0].toObject();
    EXPECT_EQ(t["samples"].toInt(), 3);
    // The range covers samples 2, 3 and 4, which are 51, 51 and -49; delta is the value at the end
    // minus the one at the start, -49 - 51 = -100.
    EXPECT_EQ(t["atFrom"].toDouble(), 51.0);
    EXPECT_EQ(t["atTo"].toDouble(), -49.0);
    EXPECT_EQ(t["delta"].toDouble(), -100.0);
    EXPECT_EQ(run(at("stats.acq") + " --stats --from x").status, 2);
}

// A data file that is a FIFO or a link to a device is refused at once, through the
// acquisition file and on its own (timeout turns a hang into status 124).
TEST_F(AcqInfoTest, DataFilesThatAreNoRegularFileAreRefusedAtOnce) {
    for (const char* kind : {"fifo", "/dev/zero"}) {
        // The name must be free, as neither create_symlink() nor mkfifo() replaces an existing
        // file. On a link, fs::remove() deletes the link itself and not the device behind it.
        fs::remove(dir / "run.osd");
        if (kind[0] == '/')
            fs::create_symlink(kind, dir / "run.osd");
        else
            ASSERT_EQ(::mkfifo((dir / "run.osd").c_str(), 0600), 0);
        ToolRun r = run(at("run.acq") + " --defs " + at("drive.osc") + " --json");
        EXPECT_EQ(r.status, 1) << kind;
        // The same result as for a missing data file in LoadFailuresAreReported.
        EXPECT_EQ(r.json()["result"].toInt(), 3) << kind;
        EXPECT_EQ(run(at("run.osd") + " --json").status, 1) << kind;
    }
}

TEST_F(AcqInfoTest, DataFileWithoutDefinitions) {
    ToolRun r = run(at("run.osd") + " --json");
    ASSERT_EQ(r.status, 0) << r.out;
    QJsonObject o = r.json();
    EXPECT_TRUE(o["valid"].toBool());
    EXPECT_EQ(o["signalCount"].toInt(), 2);
    EXPECT_EQ(o["defsName"].toString(), "drive.osc");
    EXPECT_EQ(o["samples"].toInt(), 3);
    QJsonArray blocks = o["blocks"].toArray();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(QJsonValue(blocks[1].toObject()["record"]).toObject()["name"].toString(), "Torque");
    EXPECT_EQ(QJsonValue(blocks[1].toObject()["record"]).toObject()["type"].toInt(), kTypeFloat);
    EXPECT_EQ(numbers(blocks[1].toObject()["samples"]), (std::vector<qint64>{4, 0xFFFFFFFF, 6}));
    EXPECT_FALSE(o["truncated"].toBool());

    // Cut inside the last block, away from its acquisition file: the size tells nothing,
    // --samples does.
    fs::create_directories(dir / "alone");
    fs::copy_file(dir / "run.osd", dir / "alone/run.osd");
    // Four bytes are one sample: the second block loses its 6 and keeps 4 and 0xFFFFFFFF.
    fs::resize_file(dir / "alone/run.osd", fs::file_size(dir / "run.osd") - 4);
    r = run(at("alone/run.osd") + " --json");
    // Without a sample count no block is reported, rather than blocks split at a wrong place.
    EXPECT_EQ(r.json()["blocks"].toArray().size(), 0);
    r = run(at("alone/run.osd") + " --samples 3 --json");
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.json()["truncated"].toBool());
    EXPECT_EQ(numbers(r.json()["blocks"].toArray()[1].toObject()["samples"]), (std::vector<qint64>{4, 0xFFFFFFFF}));

    // Cut inside the header: signature and version are there, the rest is not.
    for (std::uintmax_t size : {std::uintmax_t(16), std::uintmax_t(kOsdPreambleSize - 1)}) {
        // Each round starts from the whole file again, because resize_file() fills any growth with
        // zeros instead of bringing back the bytes cut before.
        fs::copy_file(dir / "run.osd", dir / "alone/cut.osd", fs::copy_options::overwrite_existing);
        fs::resize_file(dir / "alone/cut.osd", size);
        r = run(at("alone/cut.osd") + " --json");
        EXPECT_EQ(r.status, 1) << size;
        EXPECT_FALSE(r.json()["valid"].toBool()) << size;
        EXPECT_TRUE(r.json()["truncated"].toBool()) << size;
    }
}

} // namespace
} // namespace kym
