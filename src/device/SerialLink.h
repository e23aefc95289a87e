// A serial port opened and set up with termios: raw mode, the given baud, parity, data and
// stop bits, no flow control. Works for ttys, USB adapters and pseudo-terminals. The port
// is this process's alone while the link is open (DevPortLock). Single-threaded use.
#pragma once

#include "device/DevConfig.h"
#include "device/FdLink.h"

#include <memory>
#include <string>

namespace kym {

class SerialLink : public FdLink {
public:
    ~SerialLink() override;
    // On failure null with the reason in `error` ("/dev/ttyUSB0 is in use by ...").
    static OpenedLink Open(const std::string& path, const SerialSettings& settings);

    // The device's real path: a /dev/serial/by-id name and the node it points to share it.
    std::string portKey() const override { return m_realPath; }

protected:
    std::string goneText() const override;
    bool isGoneErrno(int err) const override;
    void closeFd() override;

private:
    std::string m_path;
    std::string m_realPath;
    bool m_exclusive = false;
};

} // namespace kym
