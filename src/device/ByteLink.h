// The byte stream under the protocol: a serial port, a TCP connection or the in-process
// simulator. A link is used by one thread at a time (CDevComm serialises its calls).
#pragma once

#include "platform/sys/Status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kym {

class ByteLink {
public:
    virtual ~ByteLink() = default;

    // Writes all bytes unless `timeoutMs` passes first; false on a failure or timeout.
    virtual bool write(const uint8_t* data, std::size_t size, int timeoutMs) = 0;
    // Waits at most `timeoutMs` for at least one byte and returns what is there (up to
    // `size`); 0 on timeout; -1 when the link has failed or the peer has gone.
    virtual long read(uint8_t* data, std::size_t size, int timeoutMs) = 0;
    // Drops every byte received and not yet read.
    virtual void discardInput() = 0;
    virtual bool isOpen() const = 0;
    // What went wrong last ("the link to 127.0.0.1:4000 was closed by the other end"),
    // for error texts.
    virtual std::string lastError() const = 0;
    // The port as resolved, for what is remembered per port (a device's real path, a
    // peer's address and port); empty when nothing is remembered for it.
    virtual std::string portKey() const { return {}; }
};

// The Status code of a link that could not be opened.
inline constexpr int kLinkNotOpened = 1;

// A link just opened, or null with the reason it could not be.
struct OpenedLink {
    std::unique_ptr<ByteLink> link;
    Status status;

    static OpenedLink Failed(int code, std::string reason) { return {nullptr, Status::Fail(code, std::move(reason))}; }
};

// Opens a link from the text after a transport scheme ("1,38400,N,8,1" for "COM:", the
// host and port for "TCP:"), waiting at most `timeoutMs` for it (the configuration's reply
// timeout). On failure the link is null and the status says why.
using ByteLinkFactory = std::function<OpenedLink(const std::string& rest, int timeoutMs)>;

// Schemes are registered once at start-up (the built-in "COM" and "TCP", and "SIM" by
// the simulator library); thread-safe.
void RegisterTransport(const std::string& scheme, ByteLinkFactory factory);
bool HasTransport(const std::string& scheme);
// Registers "COM" (rest "/dev/ttyS0,38400,N,8,1", a device path: SerialLink) and "TCP"
// (rest "host:port": TcpLink). Called by CDevComm before its first open.
void RegisterBuiltinTransports();
OpenedLink OpenTransport(const std::string& scheme, const std::string& rest, int timeoutMs);

} // namespace kym
