// Runs a tool as a child process for end-to-end tests: kymoris-target-sim until its
// "ready" line names what it serves, or any tool to completion with its output.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kymtest {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    bool start(const std::vector<std::string>& argv) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = ::posix_spawn(&m_pid, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    // The next line of standard output, waiting at most `timeoutMs`; false at the end.
    bool readLine(std::string& line, int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto nl = m_outBuf.find('\n');
            if (nl != std::string::npos) {
                line = m_outBuf.substr(0, nl);
                m_outBuf.erase(0, nl + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !pump(static_cast<int>(left)))
                return false;
        }
    }

    // Waits for the process to end; its exit status, or -1.
    int wait(int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_out >= 0 || m_err >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !pump(static_cast<int>(left)))
                break;
        }
        if (m_pid < 0)
            return m_status;
        int st = 0;
        if (::waitpid(m_pid, &st, 0) == m_pid)
            m_status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
        m_pid = -1;
        return m_status;
    }

    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int st = 0;
            ::waitpid(m_pid, &st, 0);
            m_pid = -1;
        }
        for (int* fd : {&m_out, &m_err})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    pid_t pid() const { return m_pid; }
    // Sends `sig` to the running process (nothing once it has been waited for).
    void signal(int sig) {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }

    const std::string& out() const { return m_outBuf; }
    const std::string& err() const { return m_errBuf; }

private:
    // Reads what is there; false when both pipes are closed or nothing came in time.
    bool pump(int timeoutMs) {
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (m_out < 0 && m_err < 0)
            return false;
        const int r = ::poll(fds, 2, timeoutMs);
        if (r <= 0)
            return r < 0 && errno == EINTR;
        char buf[4096];
        for (int k = 0; k < 2; ++k) {
            int& fd = k == 0 ? m_out : m_err;
            if (fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                (k == 0 ? m_outBuf : m_errBuf).append(buf, static_cast<std::size_t>(n));
            else {
                ::close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    int m_status = -1;
    std::string m_outBuf;
    std::string m_errBuf;
};

// Starts kymoris-target-sim with `args` and returns what follows "ready " ("/dev/pts/3"
// or "127.0.0.1:40123"); empty when it did not get ready.
inline std::string startSim(ChildProcess& p, std::vector<std::string> args) {
    args.insert(args.begin(), KYM_TARGET_SIM);
    if (!p.start(args))
        return {};
    std::string line;
    while (p.readLine(line))
        if (line.rfind("ready ", 0) == 0)
            return line.substr(6);
    return {};
}

} // namespace kymtest
