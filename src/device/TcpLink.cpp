#include "device/TcpLink.h"

#include "platform/sys/CNum.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kym {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string addressText(const sockaddr* sa) {
    char host[NI_MAXHOST] = {};
    char serv[NI_MAXSERV] = {};
    const socklen_t len = sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    return sa->sa_family == AF_INET6 ? "[" + std::string(host) + "]:" + serv : std::string(host) + ":" + serv;
}

} // namespace

std::string TcpLink::goneText() const { return "the link to " + m_peer + " was closed by the other end"; }

bool TcpLink::isGoneErrno(int err) const { return err == ECONNRESET || err == EPIPE || err == ENOTCONN; }

OpenedLink TcpLink::Connect(const std::string& host, int port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string service = cformat("%d", port);
    const int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
    if (gai != 0)
        return OpenedLink::Failed(kLinkNotOpened, "cannot resolve " + host + ": " + ::gai_strerror(gai));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string lastError = "no address for " + host;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = ::poll(&p, 1, remainingMs(deadline)) == 1 ? 0 : -1;
            int soErr = rc == 0 ? 0 : ETIMEDOUT;
            socklen_t len = sizeof soErr;
            if (rc == 0)
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
            errno = soErr;
            rc = soErr == 0 ? 0 : -1;
        }
        if (rc == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto link = std::make_unique<TcpLink>();
            link->m_fd = fd;
            link->m_peer = addressText(ai->ai_addr);
            if (link->m_peer.empty())
                link->m_peer = host + ":" + service;
            ::freeaddrinfo(res);
            return {std::move(link), Status::Ok()};
        }
        lastError = cformat("cannot connect to %s:%d: %s", host.c_str(), port, std::strerror(errno));
        ::close(fd);
    }
    ::freeaddrinfo(res);
    return OpenedLink::Failed(kLinkNotOpened, std::move(lastError));
}

} // namespace kym
