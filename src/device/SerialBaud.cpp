#include "device/SerialBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kym {

Status SetArbitraryBaud(int fd, int baud) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return Status::Fail(kBaudRefused, std::string("the port has no arbitrary baud rates: ") + std::strerror(errno));
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return Status::Fail(kBaudRefused, "the adapter refuses " + std::to_string(baud) + " baud: " + std::strerror(errno));
    // A driver may round the rate to what its clock divider gives; far off is a refusal.
    const int actual = CurrentBaud(fd);
    if (actual <= 0 || std::llabs(static_cast<long long>(actual) - baud) * 50 > baud)
        return Status::Fail(kBaudRefused, "the adapter cannot run at " + std::to_string(baud) + " baud (it set " +
                                              std::to_string(actual) + ")");
    return Status::Ok();
}

int CurrentBaud(int fd) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return 0;
    return static_cast<int>(tio.c_ospeed);
}

} // namespace kym
