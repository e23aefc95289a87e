// A test's own per-user folders, so settings, registry entries and the link's store never
// touch the user's: a fresh folder named after the process and the running test, with HOME
// and XDG_CONFIG_HOME (its "config") pointing into it and the Windows-style variables that
// would win over them unset.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kym::test {

// The folder, emptied and created; the caller removes it when done.
inline std::filesystem::path IsolateHome(const std::string& prefix)
{
    namespace fs = std::filesystem;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(testing::TempDir()) /
                         (prefix + "-" + std::to_string(::getpid()) + (test ? std::string("-") + test->name() : ""));
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);
    for (const char* v : {"APPDATA", "HOMEDRIVE", "HOMEPATH"})
        ::unsetenv(v);
    return dir;
}

} // namespace kym::test
