// Kills a process in the middle of saving: a child saves over and over until SIGKILL
// ends it at a random moment, and the caller looks at what the files hold after each kill.
// Header-only, no Qt; for tests of anything that writes files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kym::test {

// `save(n)` is the n-th save of a child (n = 0, 1, ...); `check(round)` runs after each
// kill. A kill lands at a random moment within about two saves after the child's first.
inline void KillWhileSaving(int rounds, const std::function<void(long)>& save, const std::function<void(int)>& check)
{
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    for (long n = 0; n < 4; ++n) save(n);
    const auto span = std::max<long>(1, 2 * std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count() / 4);
    std::mt19937 random(20261218);
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            for (long n = 0;; ++n) {
                save(n);
                if (n == 0 && ::write(ready[1], "r", 1) != 1) ::_exit(1);
            }
        }
        ::close(ready[1]);
        char c = 0;
        const bool started = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, span)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                    : "exit status " + std::to_string(WEXITSTATUS(status));
        ASSERT_TRUE(started) << "round " << round << ": the saving child ended before its first save, by " << how;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round << ": ended by " << how;
        check(round);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Temporary files an atomic replace of `file` may have left: "<name>.tmpXXXXXX".
inline int TemporariesBeside(const std::filesystem::path& file)
{
    int n = 0;
    const std::string prefix = file.filename().string() + ".tmp";
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        n += e.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

} // namespace kym::test
