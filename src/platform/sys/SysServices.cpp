#include "platform/sys/SysServices.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kym {
namespace {

// Set during static initialisation, so the clock counts from the loading of this code.
const auto kProcessStart = std::chrono::steady_clock::now();
thread_local uint32_t t_lastError = 0;

std::string shmName(const std::string& name) {
    // POSIX wants one leading slash, so "block" and "/block" name the same object.
    return name.empty() || name[0] != '/' ? "/" + name : name;
}

} // namespace

uint32_t processClockMs() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProcessStart);
    // The cast keeps the low 32 bits, so the value starts again at 0 after about 49.7 days;
    // compare times by unsigned subtraction.
    return static_cast<uint32_t>(ms.count());
}

std::optional<std::string> getEnv(const char* name, std::size_t limit) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    std::string s(v);
    if (s.size() > limit) s.resize(limit);
    return s;
}

uint32_t getLastError() { return t_lastError; }
void setLastError(uint32_t code) { t_lastError = code; }

uint32_t currentProcessId() { return static_cast<uint32_t>(::getpid()); }

std::string ensureRuntimeDir() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set) return {};
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    const uid_t uid = ::getuid();
    std::string dir = base + "/kymoris-runtime-" + std::to_string(uid);
    // The fixed name is used only when it is this user's own folder and nobody else's:
    // anything else there (another owner, a link, wider rights) gets a fresh folder.
    // A new folder is chmod'ed: the umask may have taken the owner's own rights away.
    bool usable = ::mkdir(dir.c_str(), 0700) == 0 && ::chmod(dir.c_str(), 0700) == 0;
    if (!usable && errno == EEXIST) {
        struct stat st{};
        usable = ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
                 (st.st_mode & 07777) == 0700;
    }
    if (!usable) {
        std::string pattern = base + "/kymoris-runtime-XXXXXX";
        if (!::mkdtemp(pattern.data()) || ::chmod(pattern.c_str(), 0700) != 0) return {};
        dir = pattern;
    }
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return dir;
}

int openRegularFile(const std::string& path, std::string* why) {
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (why) *why = path.empty() ? "no file name" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = "not a regular file";
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool makeOwnerFolders(const std::string& folder) {
    if (folder.empty()) return true;
    for (std::size_t p = folder.find('/', 1);; p = folder.find('/', p + 1)) {
        const std::string dir = folder.substr(0, p);
        if (!dir.empty() && dir.back() != '/') {
            if (::mkdir(dir.c_str(), 0700) == 0) {
                // The umask may have taken the owner's own rights away.
                if (::chmod(dir.c_str(), 0700) != 0) return false;
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (p == std::string::npos) return true;
    }
}

SharedMemory::~SharedMemory() { close(); }

namespace {

// An existing object is taken over only when nobody else could have placed it or reads
// it: this user's, owner-only, and of the size asked for.
bool trustworthy(int fd, std::size_t size, std::string& why) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = "it belongs to another user";
        return false;
    }
    // The whole mode must be exactly 0600; a single extra bit, even for the owner, is refused.
    if ((st.st_mode & 07777) != (S_IRUSR | S_IWUSR)) {
        why = "others may read or write it";
        return false;
    }
    if (static_cast<std::size_t>(st.st_size) != size) {
        why = "it has another size";
        return false;
    }
    return true;
}

} // namespace

bool SharedMemory::create(const std::string& name, std::size_t size) {
    close();
    std::string n = shmName(name);
    // O_EXCL makes the call fail on an existing name, so success proves the object is new.
    int fd = ::shm_open(n.c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    // Decides what may be done to the object below: a new one is sized, and unlinked if that
    // fails, while one taken over keeps its size and content.
    bool created = fd >= 0;
    if (!created && errno == EEXIST) {
        fd = ::shm_open(n.c_str(), O_RDWR, 0);
        std::string why;
        if (fd >= 0 && !trustworthy(fd, size, why)) {
            ::close(fd);
            // Unlinking detaches whoever holds the old object from what is written next;
            // an object another user may not be unlinked by us is refused.
            if (::shm_unlink(n.c_str()) != 0) {
                m_error = "an existing block cannot be used (" + why + ") nor removed: " + std::strerror(errno);
                return false;
            }
            fd = ::shm_open(n.c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
            created = fd >= 0;
        }
    }
    if (fd < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    // The umask may have taken rights away, never added any; the owner needs both.
    if (created && (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        m_error = std::strerror(errno);
        ::close(fd);
        ::shm_unlink(n.c_str());
        return false;
    }
    // The mapping keeps the object alive by itself, so the descriptor can be closed whether or not
    // mmap() succeeded.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        m_error = std::strerror(errno);
        return false;
    }
    m_data = p;
    m_size = size;
    return true;
}

bool SharedMemory::openExisting(const std::string& name) {
    close();
    std::string n = shmName(name);
    int fd = ::shm_open(n.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        m_error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        m_error = st.st_size <= 0 ? "empty block" : std::strerror(errno);
        ::close(fd);
        return false;
    }
    // What another user placed under the name is not this user's block, whatever it says.
    if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        m_error = st.st_uid != ::geteuid() ? "the block belongs to another user" : "others may write the block";
        ::close(fd);
        return false;
    }
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        m_error = std::strerror(errno);
        return false;
    }
    m_data = p;
    m_size = static_cast<std::size_t>(st.st_size);
    return true;
}

// Unmaps only; the name stays in the system until remove(). A second call does nothing.
void SharedMemory::close() {
    if (m_data) {
        ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
}

bool SharedMemory::remove(const std::string& name) { return ::shm_unlink(shmName(name).c_str()) == 0; }

// A derived class whose run() uses its own members must call join() in its own destructor, since
// those members are gone by the time this one runs.
WorkerThread::~WorkerThread() { join(); }

bool WorkerThread::start(bool raisedPriority) {
    if (m_thread.joinable()) {
        if (isRunning()) return false;
        // A thread that has finished still counts as joinable, and assigning over a joinable
        // std::thread ends the process.
        m_thread.join();
    }
    // Set before the thread exists, so isRunning() is already true when start() returns.
    m_running.store(true, std::memory_order_release);
    m_thread = std::thread([this, raisedPriority] {
        if (raisedPriority) {
            // Linux threads have their own nice value; lowering it needs a capability
            // most users lack, in which case the thread runs at normal priority.
            errno = 0;
            // -1 is a valid nice value as well as the error result, so errno, cleared before the
            // call, tells them apart.
            int current = ::getpriority(PRIO_PROCESS, 0);
            if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), current - 2);
        }
        run();
        // Pairs with the acquire load in isRunning(): an owner that reads false also sees what
        // run() wrote.
        m_running.store(false, std::memory_order_release);
    });
    return true;
}

void WorkerThread::join() {
    // A thread that joins itself would deadlock, so a call from the worker does nothing.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

} // namespace kym
