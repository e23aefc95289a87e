#include "platform/sys/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kym {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : m_path(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

bool AtomicFileWriter::open() {
    discard();
    m_tempPath = m_path + ".tmpXXXXXX";
    m_fd = ::mkstemp(m_tempPath.data());
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        m_tempPath.clear();
        m_ok = false;
        return false;
    }
    // Keep the rights of the file being replaced; a new file gets the usual 0666 & ~umask.
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        ::fchmod(m_fd, st.st_mode & 07777);
    } else {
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
    if (good && ::fsync(m_fd) != 0) {
        m_error = std::strerror(errno);
        good = false;
    }
    if (::close(m_fd) != 0 && good) {
        m_error = std::strerror(errno);
        good = false;
    }
    m_fd = -1;
    if (good && ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        m_error = std::strerror(errno);
        good = false;
    }
    if (!good) {
        int saved = errno;
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        m_ok = false;
        errno = saved;
        return false;
    }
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
    w.write(content);
    return w.commit();
}

} // namespace kym
