/*
 * Replaces a file in one step by writing a locked temporary file beside it and renaming that over
 * the target. open() clears leftovers, then makes and locks the temporary file; write() collects
 * bytes in m_buffer and flushBuffer() hands them to the descriptor; commit() flushes, syncs,
 * renames and closes. write() and commit() need a successful open() first, and after a failure
 * m_ok stays false until the next one. A non-empty m_tempPath marks a file that discard() still
 * has to unlink.
 */
#include "platform/sys/AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kym {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// A bare name gives "." and a file in the root gives "/", since cutting at a leading slash would
// leave an empty path that cannot be opened.
std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

constexpr std::string_view kTempMark = ".tmp";
constexpr std::size_t kTempRandom = 6; // the XXXXXX of mkstemp

std::string nameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Matches the name, the mark and six letters or digits: for "a.txt" the entry "a.txt.tmpAb12Cd"
// passes with 5 + 4 + 6 = 15 characters, while "a.txt.tmp" fails on length.
bool isTempOf(std::string_view entry, std::string_view name) {
    if (entry.size() != name.size() + kTempMark.size() + kTempRandom) return false;
    if (entry.substr(0, name.size()) != name || entry.substr(name.size(), kTempMark.size()) != kTempMark) return false;
    for (char c : entry.substr(name.size() + kTempMark.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Removes the temporary files that writers of `path` killed before their commit left
// behind. A live writer holds a lock on its temporary file, so only abandoned ones go.
void removeAbandonedTemps(const std::string& path) {
    const std::string name = nameOf(path);
    DIR* dir = ::opendir(folderOf(path).c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (!isTempOf(e->d_name, name)) continue;
        // O_NONBLOCK keeps the open from hanging on a FIFO of that name, and O_NOFOLLOW refuses a
        // symbolic link.
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Compares device and inode, so a descriptor whose name was unlinked or now belongs to another
// file counts as different.
bool sameFile(int fd, const std::string& path) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : m_path(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

bool AtomicFileWriter::open() {
    discard();
    removeAbandonedTemps(m_path);
    // The lock marks the file as in use until it is renamed; a cleaner that took it in the
    // moment before the lock was set may have removed it, and then another one is made.
    for (int attempt = 0;; ++attempt) {
        m_tempPath = m_path + std::string(kTempMark) + std::string(kTempRandom, 'X');
        m_fd = ::mkstemp(m_tempPath.data());
        if (m_fd < 0) {
            m_error = std::strerror(errno);
            m_tempPath.clear();
            m_ok = false;
            return false;
        }
        if (::flock(m_fd, LOCK_EX) == 0 && sameFile(m_fd, m_tempPath)) break;
        ::close(m_fd);
        m_fd = -1;
        if (attempt == 3) {
            m_error = "the temporary file was removed while it was being made";
            m_tempPath.clear();
            m_ok = false;
            return false;
        }
    }
    // Keep the rights of the file being replaced; a new file gets the usual 0666 & ~umask.
    struct stat st {};
    // mkstemp() creates the file with mode 0600, so the rights have to be set here in both cases.
    if (::stat(m_path.c_str(), &st) == 0) {
        ::fchmod(m_fd, st.st_mode & 07777);
    } else {
        // The mask can only be read by setting it, so the second call puts it back; with 022 the
        // file gets 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    m_ok = true;
    return true;
}

bool AtomicFileWriter::flushBuffer() {
    const char* p = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = std::strerror(errno);
            m_ok = false;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    m_buffer.clear();
    return true;
}

bool AtomicFileWriter::write(const void* data, std::size_t size) {
    if (!m_ok || m_fd < 0) return false;
    // With 60000 bytes waiting, 10000 more would pass 65536, so the 60000 go out first and the
    // 10000 are buffered. A block of 65536 bytes or more is written at once.
    if (m_buffer.size() + size > kBufferSize) {
        if (!flushBuffer()) return false;
        if (size >= kBufferSize) {
            m_buffer.assign(static_cast<const char*>(data), size);
            return flushBuffer();
        }
    }
    m_buffer.append(static_cast<const char*>(data), size);
    return true;
}

bool AtomicFileWriter::commit() {
    if (!m_ok || m_fd < 0) {
        discard();
        return false;
    }
    bool good = flushBuffer();
    // The data must be on disk before the rename, or a power cut could leave the final name on
    // incomplete content.
    if (good && ::fsync(m_fd) != 0) {
        m_error = std::strerror(errno);
        good = false;
    }
    // Renamed while still open and locked, so no cleaner takes it for abandoned.
    if (good && ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        m_error = std::strerror(errno);
        good = false;
    }
    if (::close(m_fd) != 0 && good) {
        m_error = std::strerror(errno);
        good = false;
    }
    m_fd = -1;
    if (!good) {
        int saved = errno;
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        m_ok = false;
        errno = saved;
        return false;
    }
    // After the rename nothing is left to unlink; an empty name tells discard() so.
    m_tempPath.clear();
    int dir = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    m_ok = false;
    return true;
}

void AtomicFileWriter::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_buffer.clear();
    m_ok = false;
}

bool atomicReplace(const std::string& path, std::string_view content) {
    AtomicFileWriter w(path);
    if (!w.open()) return false;
    // The result can be ignored: a failed write clears m_ok, and commit() then discards the file
    // and returns false.
    w.write(content);
    return w.commit();
}

} // namespace kym
