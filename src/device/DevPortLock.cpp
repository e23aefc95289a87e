#include "device/DevPortLock.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kym {

namespace {

// Unix 98 pseudo-terminal slaves. The drive's end of a pseudo-terminal (a simulator) keeps
// the slave open, so an exclusive mode set there would outlive a program that was killed
// and shut out the next one; the flock alone guards them.
bool isPtySlave(dev_t rdev) { return major(rdev) >= 136 && major(rdev) <= 143; }

std::string programName(long pid) {
    std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string argv0;
    std::getline(cmd, argv0, '\0');
    if (!argv0.empty()) {
        const auto slash = argv0.rfind('/');
        return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
    }
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string named(long pid) {
    const std::string name = programName(pid);
    return (name.empty() ? std::string("a program") : name) + " (pid " + std::to_string(pid) + ")";
}

// The pid of a flock on the file with this device and inode, from /proc/locks:
// "1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF".
long flockHolder(const struct stat& st) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string id, kind, mode, access, where;
        long pid = 0;
        if (!(in >> id >> kind) || kind == "->" || kind != "FLOCK")
            continue;
        if (!(in >> mode >> access >> pid >> where))
            continue;
        unsigned maj = 0, min = 0;
        unsigned long long ino = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &maj, &min, &ino) != 3)
            continue;
        if (maj == major(st.st_dev) && min == minor(st.st_dev) && ino == st.st_ino && pid > 0 && pid != ::getpid())
            return pid;
    }
    return 0;
}

// A process other than this one with the device open, from /proc/PID/fd.
long openHolder(const std::string& realPath) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    long found = 0;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end || pid == ::getpid())
            continue;
        const std::string fdDir = "/proc/" + std::string(e->d_name) + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds)
            continue;
        while (dirent* f = ::readdir(fds)) {
            char target[PATH_MAX];
            const std::string link = fdDir + "/" + f->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && realPath == std::string(target, static_cast<std::size_t>(n))) {
                found = pid;
                break;
            }
        }
        ::closedir(fds);
        if (found)
            break;
    }
    ::closedir(proc);
    return found;
}

} // namespace

std::string PortHolder(const std::string& path, bool lockOnly) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (const long pid = flockHolder(st))
        return named(pid);
    if (lockOnly)
        return {};
    // A program that holds the port exclusively without taking a lock.
    char real[PATH_MAX];
    if (const long pid = ::realpath(path.c_str(), real) ? openHolder(real) : 0)
        return named(pid);
    return {};
}

std::string PortInUseText(const std::string& path, bool lockOnly) {
    const std::string holder = PortHolder(path, lockOnly);
    return path + " is in use by " + (holder.empty() ? std::string("another program") : holder);
}

Status LockSerialPort(int fd, const std::string& path, bool& exclusive) {
    exclusive = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Status::Fail(kPortInUse, PortInUseText(path, true));
        return Status::Fail(kPortLockFailed, "cannot lock " + path + ": " + std::strerror(errno));
    }
    struct stat st{};
    if (::fstat(fd, &st) == 0 && !isPtySlave(st.st_rdev))
        exclusive = ::ioctl(fd, TIOCEXCL) == 0;
    return Status::Ok();
}

} // namespace kym
