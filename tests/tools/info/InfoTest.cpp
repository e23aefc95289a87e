// Runs the kymoris-info program and reads its output back with an independent JSON parser.
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// The three KYM_ path macros and KYM_INFO_FILES have to be string literals supplied by the build;
// TextsBecomeUtf8 even joins KYM_INFO_FILES to the literals beside it.
const std::string kBin = KYM_INFO_BIN;
const std::string kDefs = KYM_DEFS_FILES;
const std::string kDemo = std::string(KYM_EXAMPLES) + "/demo-drive.osc";
const std::string kChart = KYM_INFO_FILES;

// A status of -1 means that no normal exit was seen. No test expects that value, so such a run
// cannot pass for a success or for an expected failure.
struct InfoRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps every byte as written, which the PDF check relies on too. A file that cannot
// be opened gives an empty string, not an error.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program with a private configuration folder, so no user settings leak in.
InfoRun runInfo(const std::string& args, const std::string& configDir = {}) {
    namespace fs = std::filesystem;
    // One folder per test process: ctest runs the cases in parallel.
    const fs::path dir = fs::path(testing::TempDir()) / ("kymoris_info_test_" + std::to_string(::getpid()));
    // The shell opens the redirected files before it starts the program, so the folder must exist
    // by now. A folder left by an earlier call is no error.
    fs::create_directories(dir);
    // The noconfig folder is never created here, so the default run points the program at a place
    // where this test has put no settings.
    const std::string config = configDir.empty() ? (dir / "noconfig").string() : configDir;
    // The paths are put in single quotes here, but args goes in as plain shell text so that it can
    // hold several arguments. Callers therefore quote the paths inside args themselves. The
    // assignment in front sets the variable for this one command only.
    const std::string cmd = "XDG_CONFIG_HOME='" + config + "' '" + kBin + "' " + args + " >'" +
                            (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    InfoRun r;
    const int raw = std::system(cmd.c_str());
    // std::system gives a wait status, not the exit code: on Linux, exit code 2 arrives as 512,
    // and WEXITSTATUS turns it back into 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Each run overwrites the same two files, so their text is copied into the result at once.
    // That lets a test hold a JSON run and a text run side by side.
    r.out = slurp(dir / "out");
    r.err = slurp(dir / "err");
    return r;
}

// EXPECT is used because ASSERT needs a function returning void. After a parse error the test goes
// on with an empty object, and its lookups then yield default values.
QJsonObject parseJson(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text;
    return doc.object();
}

// Sorting both this list and the expected one makes the comparison independent of order but still
// exact: a missing field fails, and so does an added one.
QStringList keys(const QJsonObject& o) {
    QStringList k = o.keys();
    k.sort();
    return k;
}

QStringList sorted(QStringList k) {
    k.sort();
    return k;
}

// The field sets are compared exactly, so a field added to the output must be added here too. Only
// the first element of an array is inspected for its fields, so the demo file needs at least one
// record of each kind.
TEST(KymorisInfo, JsonCarriesEveryRecordFieldAndCommand) {
    const InfoRun r = runInfo("'" + kDemo + "' --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject o = parseJson(r.out);
    EXPECT_EQ(keys(o), sorted({"file", "version", "appVersions", "parameters", "systemCommands", "signals", "options",
                               "scaleRefs", "swappedFloat", "reverseLinear", "memReadCommand", "commands"}));

    EXPECT_EQ(o["version"].toObject()["name"].toString(), "VXD1");
    EXPECT_EQ(o["version"].toObject()["vers2"].toInt(), 12);
    EXPECT_EQ(keys(o["appVersions"].toArray()[0].toObject()), QStringList{"key"});
    EXPECT_EQ(keys(o["parameters"].toArray()[0].toObject()),
              sorted({"ipa", "set", "name", "typePar", "val", "typeTarg", "scale", "offs", "um", "descr", "note",
                      "form", "min", "max", "targval"}));
    EXPECT_EQ(keys(o["systemCommands"].toArray()[0].toObject()), sorted({"ipa", "name", "type", "val"}));
    EXPECT_EQ(keys(o["options"].toArray()[0].toObject()), sorted({"name", "str1", "str2", "str3", "str4", "str5"}));
    EXPECT_EQ(keys(o["scaleRefs"].toArray()[0].toObject()), sorted({"scaleParam", "offsetParam", "name"}));

    const QJsonArray signs = o["signals"].toArray();
    ASSERT_EQ(signs.size(), 15);
    EXPECT_EQ(keys(signs[0].toObject()), sorted({"idx", "type", "name", "um", "descr", "strScale", "strOffs", "trg",
                                                 "bitPos", "strAddr", "scale", "offset", "address"}));
    // Read as a double, since the value is a fraction; the comparison allows for rounding in the
    // last digits.
    EXPECT_DOUBLE_EQ(signs[0].toObject()["scale"].toDouble(), 0.1);
    const QJsonObject adc = signs[13].toObject();
    EXPECT_EQ(adc["name"].toString(), "AdcRaw1");
    EXPECT_EQ(adc["address"].toDouble(), double(0x2000A100));

    EXPECT_FALSE(o["swappedFloat"].toBool());
    EXPECT_FALSE(o["reverseLinear"].toBool());
    EXPECT_EQ(o["memReadCommand"].toInt(), 512);

    const QJsonObject cmds = o["commands"].toObject();
    EXPECT_EQ(cmds.size(), 51);
    // Comparing whole objects also proves that a command carries nothing besides ipa and vt.
    EXPECT_EQ(cmds["OSC_RATE"].toObject(), (QJsonObject{{"ipa", 21089}, {"vt", "VT_UI2"}}));
    EXPECT_EQ(cmds["OSC_SCOPE1"].toObject(), (QJsonObject{{"ipa", 21085}, {"vt", "VT_I4"}}));
    EXPECT_EQ(cmds["OSC_SESSION"].toObject()["ipa"].toInt(), 21101);
}

TEST(KymorisInfo, SettingsFallbackAndMissingVersion) {
    namespace fs = std::filesystem;
    const fs::path cfg = fs::path(testing::TempDir()) / (std::string("kymoris_info_cfg") + "_" + std::to_string(::getpid()));
    fs::create_directories(cfg / "kymoris");
    // The stream is a temporary, so it is closed and its text is on disk at the end of this
    // statement, before the program starts.
    std::ofstream(cfg / "kymoris" / "KymorisOCX.ini") << "[System Ipa]\nOSC_TRG=777\nOSC_ENDIDX_TRG=40\n";

    const InfoRun r = runInfo("'" + kDefs + "/two-ver.osc' --json", cfg.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject o = parseJson(r.out);
    // A missing key would read as undefined, for which isNull is false. This passes only if the
    // key is there with the value null.
    EXPECT_TRUE(o["version"].isNull());
    EXPECT_FALSE(o["swappedFloat"].toBool());
    EXPECT_TRUE(o["reverseLinear"].toBool());
    const QJsonObject cmds = o["commands"].toObject();
    EXPECT_EQ(cmds["OSC_TRG"].toObject()["ipa"].toInt(), 777);
    EXPECT_EQ(cmds["OSC_ENDIDX_TRG"].toObject()["ipa"].toInt(), 40);
    // A command with no id from the settings or the defaults is reported as -1, which the text
    // form below labels none.
    EXPECT_EQ(cmds["OSC_STARTIDX_TRG"].toObject()["ipa"].toInt(), -1);
    EXPECT_EQ(cmds["MEMID"].toObject()["ipa"].toInt(), -1);

    const InfoRun text = runInfo("'" + kDefs + "/two-ver.osc'", cfg.string());
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Version: none (2 version records)"), std::string::npos) << text.out;
    // The spacing is part of the check: ids are right-aligned, so 777, 21085 and -1 end in the
    // same column. The last word tells where the id came from.
    EXPECT_NE(text.out.find("  OSC_TRG                 777  VT_I4    settings\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  OSC_SCOPE1            21085  VT_I4    default\n"), std::string::npos);
    EXPECT_NE(text.out.find("  OSC_SESSION              -1  VT_I4    none\n"), std::string::npos);
}

TEST(KymorisInfo, TextsBecomeUtf8) {
    const InfoRun r = runInfo("'" KYM_INFO_FILES "/units.osc' --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonArray signs = parseJson(r.out)["signals"].toArray();
    ASSERT_EQ(signs.size(), 2);
    // The literal is split because a hex escape takes in every hex digit after it, and C is one.
    // The s in the next check is not, so that literal needs no split.
    EXPECT_EQ(signs[0].toObject()["um"].toString(), QString::fromUtf8("\xC2\xB0" "C")) << "Windows-1252 degree sign";
    EXPECT_EQ(signs[1].toObject()["um"].toString(), QString::fromUtf8("\xC2\xB5s")) << "UTF-8 kept";
    EXPECT_EQ(signs[1].toObject()["descr"].toString(), "utf-8 micro \\\\ back");
}

// Status 1 goes with files that cannot be opened or read as expected, status 2 with an unknown
// file type or a wrong command line.
TEST(KymorisInfo, FailuresExitWithAReason) {
    struct Row {
        const char* name;
        std::string args;
        int status;
        // A fragment looked for anywhere in the error output, so a row can leave out the program
        // name and the folder.
        std::string err;
    };
    // An acquisition file gets as far as its definitions.
    const std::string acq =
        (std::filesystem::path(testing::TempDir()) / ("kymoris_info_" + std::to_string(::getpid()) + ".acq")).string();
    std::ofstream(acq) << "[Settings]\nName=x\n";
    const Row rows[] = {
        {"malformed", "'" + kDefs + "/malformed.osc'", 1, "line 3: record SIGN needs at least 9 fields"},
        {"malformed, json", "'" + kDefs + "/malformed.osc' --json", 1, "line 3:"},
        {"missing", "'" + kDefs + "/nothing-here.osc'", 1, "nothing-here.osc: cannot open the file: No such file"},
        {"missing data file", "'" + kDefs + "/nothing-here.osd' --json", 1, "nothing-here.osd: cannot open the file: No such file"},
        {"missing, unknown type", "'" + kDefs + "/nothing-here.txt'", 1, "nothing-here.txt: cannot open the file"},
        {"folder", "'" + kDefs + "'", 1, "cannot open the file: it is a folder"},
        {"acquisition, missing definitions", "'" + acq + "' --defs '" + kDefs + "/nothing-here.osc'", 1,
         "kymoris-info: " + kDefs + "/nothing-here.osc: cannot open the file: No such file"},
        {"unknown type", "'" + std::string(KYM_INFO_FILES) + "/InfoTest.cpp'", 2, "unknown file type"},
        {"not a chart file", "'" + kChart + "/not-a-chart.txt'", 1, "not-a-chart.txt: not a chart file"},
        {"chart data line short", "'" + kChart + "/short-line.txt'", 1, "fewer values than there are tracks"},
        {"chart picture size", "'" + kChart + "/speed.txt' --png x.png --size 10x10", 2, "--size 10x10: expected WxH"},
        {"chart option", "'" + kChart + "/speed.txt' --defs x.osc", 2, "--defs is not an option for chart files"},
        {"unknown option", "'" + kDemo + "' --xml", 2, "unknown option --xml"},
        {"no file", "", 2, "usage: kymoris-info FILE [--json]"},
    };
    for (const Row& r : rows) {
        // EXPECT checks let the remaining rows run after a mismatch, and they also make sure the
        // removal after the loop is reached.
        const InfoRun run = runInfo(r.args);
        EXPECT_EQ(run.status, r.status) << r.name;
        EXPECT_NE(run.err.find(r.err), std::string::npos) << r.name << ": " << run.err;
        // Nothing may reach standard output on failure, so a reader of the JSON never gets half a
        // document.
        EXPECT_EQ(run.out, "") << r.name;
    }
    std::filesystem::remove(acq);
}

TEST(KymorisInfo, ChartFileTracksAsTextAndJson) {
    const InfoRun text = runInfo("'" + kChart + "/speed.txt'");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("chart file, version 10, 2 tracks"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("track 2: Torque [Nm]  samples=2  time=0..10  min=0.25  max=0.3"), std::string::npos)
        << text.out;

    const InfoRun r = runInfo("'" + kChart + "/speed.txt' --json");
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject o = parseJson(r.out);
    EXPECT_EQ(keys(o), sorted({"file", "version", "tracks"}));
    // toString gives an empty string for a JSON number, so this also fixes the type: the version
    // of a chart file is text.
    EXPECT_EQ(o["version"].toString(), "10");
    const QJsonArray tracks = o["tracks"].toArray();
    ASSERT_EQ(tracks.size(), 2);
    const QJsonObject speed = tracks[0].toObject();
    EXPECT_EQ(keys(speed), sorted({"name", "unit", "samples", "firstTime", "lastTime", "min", "max"}));
    EXPECT_EQ(speed["name"].toString(), "Speed");
    EXPECT_EQ(speed["unit"].toString(), "rpm");
    EXPECT_EQ(speed["samples"].toInt(), 2);
    EXPECT_EQ(speed["firstTime"].toDouble(), 0.0);
    EXPECT_EQ(speed["lastTime"].toDouble(), 10.0);
    EXPECT_EQ(speed["min"].toDouble(), 1.5);
    // Exact equality works because the parser and the compiler both round 1.6 to the same double.
    // A value printed with single-precision noise, such as 1.60000002, would fail.
    EXPECT_EQ(speed["max"].toDouble(), 1.6);
    EXPECT_EQ(tracks[1].toObject()["unit"].toString(), "Nm");

    // A file without data lines: its track has no samples, hence no extremes.
    const InfoRun none = runInfo("'" + kChart + "/no-samples.txt'");
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("track 1: Speed [rpm]  samples=0  time=0..0  min=-  max=-"), std::string::npos)
        << none.out;
    const InfoRun noneJson = runInfo("'" + kChart + "/no-samples.txt' --json");
    ASSERT_EQ(noneJson.status, 0) << noneJson.err;
    const QJsonObject empty = parseJson(noneJson.out)["tracks"].toArray()[0].toObject();
    // Null keeps a track without samples apart from one whose smallest value really is 0.
    EXPECT_TRUE(empty["min"].isNull()) << noneJson.out;
    EXPECT_TRUE(empty["max"].isNull()) << noneJson.out;
}

TEST(KymorisInfo, ChartFileDrawnToPngAndPdfWithoutADisplay) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / ("kymoris_info_chart_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string png = (dir / "speed.png").string();
    const std::string pdf = (dir / "speed.pdf").string();
    const InfoRun r = runInfo("'" + kChart + "/speed.txt' --png '" + png + "' --pdf '" + pdf + "' --size 320x200");
    ASSERT_EQ(r.status, 0) << r.err;
    // A successful run must be silent as well, so even a warning from a library fails the test.
    EXPECT_EQ(r.err, "");
    const QImage image(QString::fromStdString(png));
    // An image that failed to load has size 0x0. Stopping here keeps the pixel reads below inside
    // the picture.
    ASSERT_EQ(image.size(), QSize(320, 200));
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0));     // the oscilloscope control's black background
    // Its silver frame, moved right by the value scale the control shows, whose texts are
    // left of it.
    EXPECT_EQ(image.pixel(100, 50), qRgb(192, 192, 192));
    // Counts the pixels that are not black in the left 70 columns of the top 170 rows, 11900 in
    // all. A low threshold is used instead of an exact count because the drawn shape of text
    // depends on the font.
    int scaleTexts = 0;
    for (int y = 0; y < 170; ++y)
        for (int x = 0; x < 70; ++x)
            scaleTexts += image.pixel(x, y) != qRgb(0, 0, 0) ? 1 : 0;
    EXPECT_GT(scaleTexts, 50);
    const std::string pdfText = slurp(pdf);
    // With a start position of 0, rfind can match only at the very beginning, so this tests the
    // prefix.
    EXPECT_EQ(pdfText.rfind("%PDF-", 0), 0u);
    // The page is measured in points, 72 to the inch, against 96 pixels to the inch: 320 * 72 / 96
    // = 240 and 200 * 72 / 96 = 150.
    EXPECT_NE(pdfText.find("/MediaBox [0 0 240.000000 150.000000]"), std::string::npos);
}

} // namespace
