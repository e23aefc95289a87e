#include "device/FdLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace kym {

namespace {

using Clock = std::chrono::steady_clock;

// Stops at 0, because poll takes a negative time as an endless wait. A rest below one millisecond
// counts as 0.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool transient(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

} // namespace

FdLink::~FdLink() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The -1 makes a second call harmless, so the destructor can run after a failure has closed the
// descriptor.
void FdLink::closeFd() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void FdLink::fail(const std::string& what) {
    if (isGoneErrno(errno)) {
        gone();
        return;
    }
    m_error = what + ": " + std::strerror(errno);
    closeFd();
}

void FdLink::gone() {
    m_error = goneText();
    closeFd();
}

bool FdLink::write(const uint8_t* data, std::size_t size, int timeoutMs) {
    if (m_fd < 0)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = m_isTty ? ::write(m_fd, data + done, size - done)
                                  : ::send(m_fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && !transient(errno)) {
            fail("write");
            return false;
        }
        pollfd p{m_fd, POLLOUT, 0};
        const int wait = remainingMs(deadline);
        if (wait == 0) {
            m_error = "write timed out";
            return false;
        }
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) {
            fail("poll");
            return false;
        }
        // A hang-up never turns writable again; waiting for it would spin until the deadline.
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) {
            gone();
            return false;
        }
    }
    return true;
}

long FdLink::read(uint8_t* data, std::size_t size, int timeoutMs) {
    if (m_fd < 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool hungUp = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, data, size);
        if (n > 0)
            return n;
        // A tty reads 0 both when it has nothing yet and after a hang-up (the other end of
        // a pseudo-terminal closed, an adapter unplugged); poll tells them apart. A socket
        // reads 0 only at the end of the stream.
        if (n == 0 && (!m_isTty || hungUp)) {
            gone();
            return -1;
        }
        if (n < 0 && !transient(errno)) {
            fail("read");
            return -1;
        }
        const int wait = remainingMs(deadline);
        if (wait == 0)
            return 0;
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) {
            fail("poll");
            return -1;
        }
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            if (!(p.revents & POLLIN)) {
                gone();
                return -1;
            }
            hungUp = true; // what is still buffered is read first
        }
    }
}

void FdLink::discardInput() {
    if (m_fd < 0)
        return;
    // Drops the terminal's input queue in one step. The loop below also serves sockets, which have
    // no such call.
    if (m_isTty)
        ::tcflush(m_fd, TCIFLUSH);
    uint8_t buf[512];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        // The descriptor does not block, so an empty input ends the loop with an error value. A
        // real failure is left for the next read or write to report.
        if (n <= 0)
            break;
    }
}

} // namespace kym
