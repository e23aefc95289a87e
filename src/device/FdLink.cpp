/*
 * Moves bytes over a file descriptor with time limits, for serial ports and TCP connections.
 * RegisterBuiltinTransports ties the schemes "COM" and "TCP" to SerialLink::Open and
 * TcpLink::Connect, which return a link with a nonblocking descriptor. Reading and writing try the
 * system call first and use poll to wait for the rest of the time. A hard error closes the
 * descriptor and leaves its text in m_error, so later calls fail at once, while a timeout leaves
 * the link open.
 */
#include "device/FdLink.h"
#include "device/SerialBaud.h"

#include "platform/sys/CNum.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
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

// B0 means that the rate has no constant. SerialLink::Open must not set it as a speed, since on a
// terminal B0 hangs up the line.
speed_t speedOf(int baud) {
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return B0;
    }
}

} // namespace

FdLink::~FdLink() { closeFd(); }

// The -1 makes a second call harmless, so the destructor can run after a failure has closed the
// descriptor.
void FdLink::closeFd() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Must directly follow the failed call, while errno is still its own. The text is built before
// closing, which may change errno.
void FdLink::fail(const std::string& what) {
    m_error = what + ": " + std::strerror(errno);
    closeFd();
}

bool FdLink::write(const uint8_t* data, std::size_t size, int timeoutMs) {
    if (m_fd < 0)
        return false;
    // One deadline covers the whole buffer, however many pieces it takes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < size) {
        // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE and by default
        // end the process. send works on sockets only, so a tty uses write.
        const ssize_t n = m_isTty ? ::write(m_fd, data + done, size - done)
                                  : ::send(m_fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A full output buffer or an interrupting signal is no failure; both go on to the wait
        // below.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            fail("write");
            return false;
        }
        pollfd p{m_fd, POLLOUT, 0};
        const int wait = remainingMs(deadline);
        if (wait == 0) {
            // Part of the data may have gone out by now, and the caller is not told how much.
            m_error = "write timed out";
            return false;
        }
        if (::poll(&p, 1, wait) < 0 && errno != EINTR) {
            fail("poll");
            return false;
        }
    }
    return true;
}

// Returns the bytes read, 0 on timeout, or -1 when the link is closed or fails. It returns with
// the first bytes that arrive, which may be fewer than size. size must not be 0, as a socket would
// then seem closed.
long FdLink::read(uint8_t* data, std::size_t size, int timeoutMs) {
    if (m_fd < 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool hungUp = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, data, size);
        if (n > 0)
            return n;
        // On a stream socket 0 means that the peer has ended the connection.
        if (n == 0 && !m_isTty) {
            m_error = "connection closed by the peer";
            closeFd();
            return -1;
        }
        // A tty reads 0 both when it has nothing yet and after a hang-up (the other end of
        // a pseudo-terminal closed, an adapter unplugged); poll tells them apart.
        if (n == 0 && hungUp) {
            m_error = "the device has gone";
            closeFd();
            return -1;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            fail("read");
            return -1;
        }
        const int wait = remainingMs(deadline);
        // Reached only after a read attempt, so a timeout of 0 still collects what has already
        // arrived.
        if (wait == 0)
            return 0;
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) {
            fail("poll");
            return -1;
        }
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // With POLLIN set as well, data is left to read, so the link is not given up yet.
            if (!(p.revents & POLLIN)) {
                m_error = "the device has gone";
                closeFd();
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

std::unique_ptr<ByteLink> SerialLink::Open(const std::string& path, const SerialSettings& s, std::string& error) {
    auto link = std::make_unique<SerialLink>();
    // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK keeps open from
    // waiting for a carrier signal and lets the later reads return at once.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // The link owns the descriptor from here on, so each early return below closes it through the
    // destructor.
    link->m_fd = fd;
    link->m_isTty = true;
    termios tio{};
    // Also the test for a terminal: an ordinary file opens well but fails here.
    if (::tcgetattr(fd, &tio) != 0) {
        error = path + " is not a serial port: " + std::strerror(errno);
        return nullptr;
    }
    ::cfmakeraw(&tio);
    // A rate without a standard constant is set after the rest, through termios2.
    const speed_t sp = speedOf(s.baud);
    // A rate of 250000, for example, has no case in speedOf. B38400 then stands in until
    // SetArbitraryBaud runs.
    const bool arbitrary = sp == B0;
    if (::cfsetispeed(&tio, arbitrary ? B38400 : sp) != 0 || ::cfsetospeed(&tio, arbitrary ? B38400 : sp) != 0) {
        error = cformat("%s: unsupported baud rate %d", path.c_str(), s.baud);
        return nullptr;
    }
    // CLOCAL ignores the modem control lines, and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    // The port keeps the settings of its last user, so the bits are cleared before the wanted ones
    // are added.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    switch (s.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    switch (s.parity) {
    case 'E': tio.c_cflag |= PARENB; break;
    case 'O': tio.c_cflag |= PARENB | PARODD; break;
    // With CMSPAR the parity bit is fixed, and PARODD chooses its value: set for mark (1), clear
    // for space (0).
    case 'M': tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at 0, a read without data returns 0 at once, which is why FdLink::read does not
    // take 0 on a tty as the end.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = "cannot set up " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (arbitrary && !SetArbitraryBaud(fd, s.baud, error)) {
        error = path + ": " + error;
        return nullptr;
    }
    ::tcflush(fd, TCIOFLUSH);
    return link;
}

std::unique_ptr<ByteLink> TcpLink::Connect(const std::string& host, int port, int timeoutMs, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string service = cformat("%d", port);
    const int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
    if (gai != 0) {
        error = "cannot resolve " + host + ": " + ::gai_strerror(gai);
        return nullptr;
    }
    // Shared by all addresses, so a slow first one leaves less time for the next. Name resolution
    // is over by now and does not count.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string lastError = "no address for " + host;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        // A nonblocking connect goes on in the background. The socket becomes writable when it
        // ends, well or badly, and SO_ERROR tells which.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = ::poll(&p, 1, remainingMs(deadline)) == 1 ? 0 : -1;
            int soErr = rc == 0 ? 0 : ETIMEDOUT;
            socklen_t len = sizeof soErr;
            if (rc == 0)
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
            // Puts the outcome where the message below looks for it.
            errno = soErr;
            rc = soErr == 0 ? 0 : -1;
        }
        if (rc == 0) {
            // TCP_NODELAY sends small frames at once instead of holding them back to be joined
            // with later data.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::freeaddrinfo(res);
            auto link = std::make_unique<TcpLink>();
            link->m_fd = fd;
            return link;
        }
        // Built before close, which may change errno. Each failed connection replaces the text, so
        // the last one is reported.
        lastError = cformat("cannot connect to %s:%d: %s", host.c_str(), port, std::strerror(errno));
        ::close(fd);
    }
    ::freeaddrinfo(res);
    error = lastError;
    return nullptr;
}

void RegisterBuiltinTransports() {
    // Repeated calls, also from several threads, register the transports once.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterTransport("COM", [](const std::string& rest, int, std::string& error) -> std::unique_ptr<ByteLink> {
            SerialSettings s;
            if (!SerialSettings::Parse(rest, s, error))
                return nullptr;
            // A text such as "1,38400,N,8,1" names only a number, so the caller has to put the
            // device path in first.
            if (s.devicePath.empty()) {
                error = "serial port needs a device path";
                return nullptr;
            }
            return SerialLink::Open(s.devicePath, s, error);
        });
        RegisterTransport("TCP", [](const std::string& rest, int timeoutMs,
                                    std::string& error) -> std::unique_ptr<ByteLink> {
            // Splits at the last colon because an IPv6 address has colons of its own: "[::1]:5000"
            // gives "[::1]" and "5000". The brackets then come off, as getaddrinfo expects the
            // bare address.
            const std::size_t c = rest.rfind(':');
            if (c == std::string::npos) {
                error = "TCP needs host:port";
                return nullptr;
            }
            std::string host = rest.substr(0, c);
            if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
            return TcpLink::Connect(host, static_cast<int>(catol(rest.substr(c + 1))), timeoutMs, error);
        });
    });
}

} // namespace kym
