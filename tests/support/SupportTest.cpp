/*
 * Checks four support helpers: path splitting, text tokens, numbered strings and error reports.
 * Paths are taken apart and joined again, then tried against real files in a temporary directory.
 * The string tables and the error sink are set through free functions, not objects, so what one
 * test registers there is not tied to that test's lifetime.
 */
#include "support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST(CPath, SplitsWithEitherSeparator) {
    // The extension starts at the last dot of the last component: file.tar.gz gives .gz, and the
    // dot in /dir.d is ignored. A name whose only dot comes first, like .hidden, has none.
    struct Row {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    } rows[] = {
        {"C:\\KYTMP\\~tmptracks.osc", "C:", "\\KYTMP\\", "~tmptracks", ".osc"},
        {"/home/u/runs/run1.acq", "", "/home/u/runs/", "run1", ".acq"},
        {"mixed\\dir/file.tar.gz", "", "mixed\\dir/", "file.tar", ".gz"},
        {"noext", "", "", "noext", ""},
        {"/dir.d/noext", "", "/dir.d/", "noext", ""},
        {".hidden", "", "", ".hidden", ""},
        {"D:file.osd", "D:", "", "file", ".osd"},
        {"", "", "", "", ""},
    };
    for (const auto& r : rows) {
        kym::CPath p(r.path);
        EXPECT_EQ(p.GetDrive(), r.drive) << r.path;
        EXPECT_EQ(p.GetDir(), r.dir) << r.path;
        EXPECT_EQ(p.GetName(), r.name) << r.path;
        EXPECT_EQ(p.GetExt(), r.ext) << r.path;
        EXPECT_EQ(p.GetPath(), r.path) << "parts join back to the path";
    }
    kym::CPath p("/a/b/run.acq");
    p.SetExt("osd");
    EXPECT_EQ(p.GetPath(), "/a/b/run.osd");
    p.SetDir("/c");
    EXPECT_EQ(p.GetPath(), "/c/run.osd");
}

TEST(CPath, TellsWhetherTheFileExists) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("kym-cpath-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "here.osc") << "x";
    // On POSIX a backslash is an ordinary file name character, so this file is found only if CPath
    // treats it as a separator.
    std::string backslashed = dir.string() + "\\here.osc";
    EXPECT_TRUE(kym::CPath(backslashed).Exists());
    EXPECT_TRUE(kym::CPath(backslashed).IsFile());
    EXPECT_FALSE(kym::CPath((dir / "gone.osc").string()).Exists());
    EXPECT_TRUE(kym::CPath(dir.string()).Exists());
    EXPECT_FALSE(kym::CPath(dir.string()).IsFile());
    std::filesystem::remove_all(dir);
}

TEST(CTokString, SplitsAtAnySeparatorWithoutEmptyTokens) {
    // Quotes do not group: "x y" is cut at its space, and the quote marks stay in the tokens.
    kym::CTokString t("  SIGN\t1  \"x y\",,z ", " \t,");
    EXPECT_EQ(t.All(), (std::vector<std::string>{"SIGN", "1", "\"x", "y\"", "z"}));
    kym::CTokString empty("   ", " ");
    std::string tok;
    EXPECT_FALSE(empty.Next(tok));
}

TEST(ResourceStrings, LaterTablesReplaceAndUnknownIsEmpty) {
    static constexpr kym::ResourceString first[] = {{9001, "one"}, {9002, "two"}};
    static constexpr kym::ResourceString second[] = {{9002, "deux"}};
    kym::AddResourceStrings(first);
    kym::AddResourceStrings(second);
    EXPECT_STREQ(kym::GetResourceString(9001), "one");
    EXPECT_STREQ(kym::GetResourceString(9002), "deux");
    // EXPECT_STREQ tells null from an empty string, so an unknown number must yield a real "".
    EXPECT_STREQ(kym::GetResourceString(9003), "");
}

int g_sinkPlace = 0;

TEST(ProgramError, ReportsToStderrAndTheSink) {
    kym::SetProgramErrorSink([](const char*, int place) { g_sinkPlace = place; });
    ::testing::internal::CaptureStderr();
    kym::ProgramError("AcqData", 674);
    std::string err = ::testing::internal::GetCapturedStderr();
    // Unset so that later errors in this process do not write g_sinkPlace.
    kym::SetProgramErrorSink(nullptr);
    EXPECT_NE(err.find("AcqData"), std::string::npos);
    EXPECT_NE(err.find("674"), std::string::npos);
    EXPECT_EQ(g_sinkPlace, 674);
}

} // namespace
