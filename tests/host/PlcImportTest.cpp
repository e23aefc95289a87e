// The PLC variable import end to end: the recording control stands for the oscilloscope
// control, the compiler stand-in ("Ladrix.Application") appends a sample project's
// variables, and the definitions loader must accept what it wrote.
#include "HostTestSupport.h"

#include "host/HostView.h"
#include "host/PlcImport.h"
#include "PlcProject.h"

#include "defs/OscDefFile.h"
#include "tests/harness/QtHarness.h"
#include "tests/harness/ScriptedUi.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using namespace kym;
using namespace kym::test;

namespace {

// Binary mode keeps the bytes as they are, so two results can be compared byte for byte. A file
// that cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unnamed stream closes at the end of the statement, so the text is on disk before the next
// statement reads the file. Earlier content is replaced.
void writeAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Two TARGET and two GLOBAL lines, so each import switch has something to take and something to
// leave out. The lines also vary what is optional: a description, a bit number (2 for Running) and
// the 0x prefix.
const char* kProject = "; a sample project\n"
                       "PROJECT Conveyor\n"
                       "TARGET BeltSpeed INT 2000B000 \"Belt speed set point\"\n"
                       "TARGET Running BOOL 2000B010 2\n"
                       "GLOBAL CycleCount UDINT 0x2000C000\n"
                       "GLOBAL Temperature REAL 2000C004 \"Cabinet temperature\"\n";

class PlcImport : public QtTest {
protected:
    // The modules are registered before the view creates its control. A fatal failure here skips
    // the test body, so the tests can use `view` without checking it.
    void SetUp() override
    {
        HostRegistry::registerModule(KYM_RECORDING_CONTROL);
        HostRegistry::registerModule(KYM_LADRIX_MODULE);
        // The log is a static of the control's module and can outlive a test, so calls and answers
        // of an earlier one are dropped.
        HostRegistry::log().reset();
        defs = registry.folder + "/axis.osc";
        project = registry.folder + "/conveyor.ppj";
        // The tests work on a copy in the registry's folder, which leaves the example itself
        // unchanged.
        writeAll(defs, readAll(KYM_EXAMPLE_DEFS));
        writeAll(project, kProject);
        view = std::make_unique<CHostView>(scripted.ui);
        std::string error;
        ASSERT_TRUE(view->createControl(&error)) << error;
    }
    RecordingLog& log() { return HostRegistry::log(); }

    // Members are destroyed in reverse order: the view goes first, while the scripted UI and the
    // registry it was built on still exist.
    HostRegistry registry;
    ScopedScriptedUi scripted;
    std::unique_ptr<CHostView> view;
    std::string defs, project;
};

TEST_F(PlcImport, ImportsTargetVariablesIntoTheTemporaryFileAndSavesThem)
{
    // Opening a definitions file refreshes the working copy, in an owner-only folder.
    log().properties[18] = Variant(); // OpenDefFile answers true and the file becomes current
    // Property 17 is what the control answers as its current definitions file.
    log().properties[17] = Variant(defs);
    ASSERT_TRUE(view->import().Refresh());
    const std::string temp = view->import().tempTrackPath();
    EXPECT_EQ(temp, registry.folder + "/cache/kymoris/KYTMP/~tmptracks.osc");
    struct stat st {};
    ASSERT_EQ(::stat((registry.folder + "/cache/kymoris/KYTMP").c_str(), &st), 0);
    // The mask removes the file type bits that stat puts in the same field, leaving the
    // permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(readAll(temp), readAll(defs));

    // The unsaved captures are asked about before the compiler runs: Cancel ends the import
    // with the definitions untouched.
    log().properties[60] = Variant(std::int32_t(3));
    // The recording control gives this one answer to every method call, so false makes the
    // question (method 62) come back as Cancel.
    log().methodResult = false;
    scripted.ui.answerFile(project);
    view->onCommand(32773);
    EXPECT_EQ(log().callsTo(62, DISPATCH_METHOD).size(), 1u);
    // The question was asked once, and no reopening (method 18) followed.
    EXPECT_TRUE(log().callsTo(18, DISPATCH_METHOD).empty());
    EXPECT_EQ(readAll(temp), readAll(defs));

    // Going on reopens the extended file without asking again (flag bit 2).
    log().methodResult = true;
    // Only the calls are cleared. Property 60 is still 3, so the question comes again, and the
    // counts below belong to this import alone.
    log().calls.clear();
    scripted.ui.answerFile(project);
    view->onCommand(32773);
    ASSERT_EQ(log().callsTo(62, DISPATCH_METHOD).size(), 1u);
    const auto opens = log().callsTo(18, DISPATCH_METHOD);
    ASSERT_EQ(opens.size(), 1u);
    // Arguments are recorded as text in call order, which is why the flag is compared as "2".
    EXPECT_EQ(opens[0].args, (std::vector<std::string>{temp, "2"}));

    // Nothing unsaved: no question first; reopening asks the control's own.
    log().properties[60] = Variant(std::int32_t(0));
    log().calls.clear();
    scripted.ui.answerFile(project);
    view->onCommand(32773);
    EXPECT_TRUE(log().callsTo(62, DISPATCH_METHOD).empty());
    ASSERT_EQ(log().callsTo(18, DISPATCH_METHOD).size(), 1u);
    EXPECT_EQ(log().callsTo(18, DISPATCH_METHOD)[0].args, (std::vector<std::string>{temp, "0"}));

    // Two imports of the same project have been completed by now, and the loader must still accept
    // the working copy.
    COscDefFile loaded;
    ASSERT_EQ(loaded.Open(temp, false), COscDefFile::kOpened) << loaded.LastError();
    const SIGN_REC* belt = loaded.GetSignRecByName("BeltSpeed");
    ASSERT_NE(belt, nullptr);
    EXPECT_EQ(belt->type, 1);
    EXPECT_LT(belt->idx, -2); // below the example's own address-defined signals
    EXPECT_EQ(belt->address, 0x2000B000u);
    const SIGN_REC* running = loaded.GetSignRecByName("Running");
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->bitPos, 2);
    EXPECT_EQ(loaded.GetSignRecByName("CycleCount"), nullptr); // a global variable

    // "Save definition file" copies the working copy and reopens the copy.
    const std::string saved = registry.folder + "/conveyor";
    // The name is answered without an extension; the checks below expect ".osc" to be added to it.
    scripted.ui.answerFile(saved);
    log().calls.clear();
    view->onCommand(57603);
    EXPECT_EQ(readAll(saved + ".osc"), readAll(temp));
    const auto reopen = log().callsTo(18, DISPATCH_METHOD);
    ASSERT_EQ(reopen.size(), 1u);
    EXPECT_EQ(reopen[0].args, (std::vector<std::string>{saved + ".osc", "1"}));

    // Destroying the view deletes the working copy, so this must stay behind the last read of
    // `temp`.
    view.reset();
    EXPECT_FALSE(std::ifstream(temp).good()) << "the working copy goes with the program";
}

// The counterpart of the import above: command 32774 takes the GLOBAL lines and leaves out the
// TARGET ones, where 32773 does the opposite.
TEST_F(PlcImport, GlobalVariablesUseTheirOwnSwitch)
{
    log().properties[17] = Variant(defs);
    ASSERT_TRUE(view->import().Refresh());
    scripted.ui.answerFile(project);
    view->onCommand(32774);
    COscDefFile loaded;
    ASSERT_EQ(loaded.Open(view->import().tempTrackPath(), false), COscDefFile::kOpened);
    ASSERT_NE(loaded.GetSignRecByName("Temperature"), nullptr);
    // REAL is written as type 5, as INT is written as type 1 for BeltSpeed.
    EXPECT_EQ(loaded.GetSignRecByName("Temperature")->type, 5);
    EXPECT_EQ(loaded.GetSignRecByName("BeltSpeed"), nullptr);
}

TEST_F(PlcImport, EdgeCases)
{
    // Before any definitions file: the path in the message is empty.
    scripted.ui.answerFile(project);
    view->onCommand(32773);
    // Calling back() on an empty list is undefined, so this has to be a fatal check.
    ASSERT_FALSE(scripted.ui.shown().empty());
    EXPECT_EQ(scripted.ui.shown().back().text, "Could not create the track temporary file \n");
    EXPECT_EQ(scripted.ui.shown().back().title, "Kymoris");
    EXPECT_TRUE(log().callsTo(18, DISPATCH_METHOD).empty());

    // A cancelled project dialog changes nothing.
    log().properties[17] = Variant(defs);
    ASSERT_TRUE(view->import().Refresh());
    const std::string before = readAll(view->import().tempTrackPath());
    // An answer without a value stands for the cancelled dialog.
    scripted.ui.answerFile(std::nullopt);
    view->onCommand(32773);
    EXPECT_EQ(readAll(view->import().tempTrackPath()), before);
    // The calls were not cleared in this test, so this covers both commands run so far.
    EXPECT_TRUE(log().callsTo(18, DISPATCH_METHOD).empty());

    // A definitions file that cannot be read names itself.
    log().properties[17] = Variant(registry.folder + "/missing.osc");
    // Refresh both returns false and shows the message. Messages accumulate, so back() picks the
    // newest one.
    EXPECT_FALSE(view->import().Refresh());
    EXPECT_EQ(scripted.ui.shown().back().text,
              "Could not create the track temporary file " + registry.folder + "/missing.osc\n");
}

TEST(PlcProject, ParsesVariablesAndRefusesBadLines)
{
    ladrix::PlcProject p;
    const kym::Status parsed = ladrix::parsePlcProject(kProject, p);
    ASSERT_TRUE(parsed.ok()) << parsed.reason;
    EXPECT_EQ(p.name, "Conveyor");
    ASSERT_EQ(p.variables.size(), 4u);
    EXPECT_EQ(p.variables[0].description, "Belt speed set point");
    EXPECT_EQ(p.variables[2].address, 0x2000C000u);
    // Both kinds share one list in file order and are told apart by `global`. Index 2 is
    // CycleCount, whose address has the 0x prefix.
    EXPECT_TRUE(p.variables[2].global);

    struct Row {
        const char* line;
        const char* error;
    };
    const Row bad[] = {
        {"TARGET X LREAL 10", "line 1: unknown type LREAL"},
        {"TARGET X INT", "line 1: TARGET needs a name, a type and an address"},
        {"TARGET X INT 12G4", "line 1: bad address 12G4 (hexadecimal)"},
        {"TARGET X BOOL 10 40", "line 1: bad bit number 40 (0 to 31)"},
        {"VAR X INT 10", "line 1: unknown keyword VAR (PROJECT, TARGET or GLOBAL)"},
    };
    for (const Row& r : bad) {
        const kym::Status st = ladrix::parsePlcProject(r.line, p);
        EXPECT_EQ(st.code, ladrix::kProjectBadLine) << r.line;
        EXPECT_EQ(st.reason, r.error);
    }
}

// The signal numbers of the records, in order.
std::vector<int> recordNumbers(const std::string& records)
{
    std::vector<int> out;
    std::istringstream in(records);
    // rfind with position 0 tests for the prefix only. The number starts behind its five
    // characters, and stoi stops at the next tab: "SIGN\t-6\t1\tX" gives -6.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SIGN\t", 0) == 0) out.push_back(std::stoi(line.substr(5)));
    return out;
}

// New numbers count down from the lowest one in use, or from -1 when none is negative: -5 and -2
// in use give -6, -7, -8. With -2147483647 in use one number is left below it, so the other two
// variables get -1 and -2. With -1 and -3 taken as well as the smallest int, the free ones are -2,
// -4, -5.
TEST(PlcProject, SignalNumbersLieBelowThoseInUse)
{
    ladrix::PlcProject p;
    const kym::Status parsed = ladrix::parsePlcProject("TARGET A INT 10\nTARGET B INT 14\nTARGET C INT 18\n", p);
    ASSERT_TRUE(parsed.ok()) << parsed.reason;
    struct Row {
        const char* name;
        const char* definitions;
        std::vector<int> numbers;
    } rows[] = {
        {"no signals", "", {-1, -2, -3}},
        {"only target signals", "SIGN\t4\t1\tX\nSIGN\t0\t1\tY\n", {-1, -2, -3}},
        {"below the lowest", "SIGN\t-5\t1\tX\nSIGN\t-2\t1\tY\n", {-6, -7, -8}},
        // No number below the smallest int: the free ones nearest 0, never a repeat.
        {"down to the smallest", "SIGN -2147483647 1 X\n", {-2147483647 - 1, -1, -2}},
        {"the smallest in use", "SIGN -2147483648 1 X\nSIGN -1 1 Y\nSIGN -3 1 Z\n", {-2, -4, -5}},
    };
    // False selects the target variables, which all three of this project are.
    for (const Row& r : rows) EXPECT_EQ(recordNumbers(ladrix::signalRecords(p, false, r.definitions)), r.numbers) << r.name;
}

} // namespace
