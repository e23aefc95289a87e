// A byte link over a POSIX file descriptor: the common part of the serial (termios) and
// TCP links. Single-threaded use, as every ByteLink.
#pragma once

#include "device/ByteLink.h"
#include "device/DevConfig.h"

namespace kym {

class FdLink : public ByteLink {
public:
    ~FdLink() override;

    bool write(const uint8_t* data, std::size_t size, int timeoutMs) override;
    long read(uint8_t* data, std::size_t size, int timeoutMs) override;
    void discardInput() override;
    bool isOpen() const override { return m_fd >= 0; }
    std::string lastError() const override { return m_error; }

protected:
    FdLink() = default;
    void fail(const std::string& what); // records errno's text and closes the descriptor
    void closeFd();

    int m_fd = -1;
    bool m_isTty = false;
    std::string m_error;
};

// A serial port opened and set up with termios: raw mode, the given baud, parity, data and
// stop bits, no flow control. Works for ttys, USB adapters and pseudo-terminals.
class SerialLink : public FdLink {
public:
    static std::unique_ptr<ByteLink> Open(const std::string& path, const SerialSettings& settings, std::string& error);
};

// A TCP connection with TCP_NODELAY (serial-over-IP gateways, the simulator).
class TcpLink : public FdLink {
public:
    static std::unique_ptr<ByteLink> Connect(const std::string& host, int port, int timeoutMs, std::string& error);
};

// Registers "COM" (rest "/dev/ttyS0,38400,N,8,1", a device path) and "TCP" (rest
// "host:port"). Called by CDevComm before its first open.
void RegisterBuiltinTransports();

} // namespace kym
