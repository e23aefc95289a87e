#include "device/SerialLink.h"

#include "device/DevPortLock.h"
#include "device/SerialBaud.h"
#include "platform/sys/CNum.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kym {

namespace {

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

std::string realPathOf(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

} // namespace

SerialLink::~SerialLink() { SerialLink::closeFd(); }

void SerialLink::closeFd() {
    if (m_fd >= 0 && m_exclusive)
        ::ioctl(m_fd, TIOCNXCL);
    m_exclusive = false;
    FdLink::closeFd();
}

std::string SerialLink::goneText() const { return "the serial adapter " + m_path + " is gone"; }

// A pulled USB adapter reads EIO and then ENODEV; a pseudo-terminal whose other end
// closed reads EIO.
bool SerialLink::isGoneErrno(int err) const { return err == EIO || err == ENODEV || err == ENXIO; }

OpenedLink SerialLink::Open(const std::string& path, const SerialSettings& s) {
    auto link = std::make_unique<SerialLink>();
    link->m_path = path;
    link->m_realPath = realPathOf(path);
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode))
        return OpenedLink::Failed(kLinkNotOpened, path + " is not a serial port (" + (S_ISDIR(st.st_mode) ? "a folder" : "not a device") + ")");
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return OpenedLink::Failed(kLinkNotOpened, errno == EBUSY ? PortInUseText(path, false) : "cannot open " + path + ": " + std::strerror(errno));
    link->m_fd = fd;
    link->m_isTty = true;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return OpenedLink::Failed(kLinkNotOpened, path + " is not a serial port: " + std::strerror(errno));
    // Nothing is changed on a port another program holds: its settings stay its own.
    if (Status locked = LockSerialPort(fd, path, link->m_exclusive); !locked)
        return OpenedLink::Failed(kLinkNotOpened, std::move(locked.reason));
    ::cfmakeraw(&tio);
    // A rate without a standard constant is set after the rest, through termios2.
    const speed_t sp = speedOf(s.baud);
    const bool arbitrary = sp == B0;
    if (::cfsetispeed(&tio, arbitrary ? B38400 : sp) != 0 || ::cfsetospeed(&tio, arbitrary ? B38400 : sp) != 0)
        return OpenedLink::Failed(kLinkNotOpened, cformat("%s: unsupported baud rate %d", path.c_str(), s.baud));
    tio.c_cflag |= CLOCAL | CREAD;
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
    case 'M': tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return OpenedLink::Failed(kLinkNotOpened, "cannot set up " + path + ": " + std::strerror(errno));
    if (arbitrary) {
        if (const Status set = SetArbitraryBaud(fd, s.baud); !set)
            return OpenedLink::Failed(kLinkNotOpened, path + ": " + set.reason);
    }
    ::tcflush(fd, TCIOFLUSH);
    return {std::move(link), Status::Ok()};
}

} // namespace kym
