// A TCP connection with TCP_NODELAY (serial-over-IP gateways, the simulator). No lock:
// a gateway decides itself whom it serves. Single-threaded use.
#pragma once

#include "device/FdLink.h"

#include <memory>
#include <string>

namespace kym {

class TcpLink : public FdLink {
public:
    // On failure null with the reason in `error`.
    static OpenedLink Connect(const std::string& host, int port, int timeoutMs);

    // The peer's address and port as connected ("127.0.0.1:4000", "[::1]:4000"), so
    // "localhost" and "127.0.0.1" share one key.
    std::string portKey() const override { return m_peer; }

protected:
    std::string goneText() const override;
    bool isGoneErrno(int err) const override;

private:
    std::string m_peer;
};

} // namespace kym
