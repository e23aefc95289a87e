// kymoris-target-sim: a simulated drive with its oscilloscope on a pseudo-terminal or a
// TCP port. Prints "ready <device path>" or "ready 127.0.0.1:<port>" once it serves, and
// runs until stopped (SIGINT, SIGTERM) or until its disconnect fault fires.
#include "sim/SimServer.h"
#include "sim/SimTransport.h"
#include "platform/registry/Registration.h"
#include "platform/sys/CNum.h"
#include "ToolCli.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Carries a stop request from the signal handler to the poll calls: [0] is watched, [1] is
// written. The byte is never read back, so once a stop is asked, any later poll sees it too.
int g_stopPipe[2] = {-1, -1};

// Does nothing but write one byte, because write is among the few calls allowed in a signal
// handler. The poll loops do the actual stopping.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_stopPipe[1], &c, 1);
}

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: kymoris-target-sim [--defs FILE.osc] (--pty | --tcp PORT) [--speed F] [--free-running] [--node N]\n"
                 "                          [--baud B] [--drop SHARE] [--corrupt SHARE] [--delay MS]\n"
                 "                          [--disconnect-after N] [--error-ipa IPA [--error-code C]]\n"
                 "                          [--log-requests FILE] [--faults-after N]\n"
                 "  --pty               serve on a new pseudo-terminal (its path is printed)\n"
                 "  --tcp PORT          serve on 127.0.0.1:PORT (0 picks a free port)\n"
                 "  --speed F           run the drive's time F times faster than real time\n"
                 "  --free-running      the signals run on between captures (by default each capture\n"
                 "                      starts at the waveforms' time 0, so two captures match)\n"
                 "  --baud B            pace replies at B baud, 10 bits a byte\n"
                 "  --drop S            leave a share S (0..1) of the replies unsent, evenly spread\n"
                 "  --corrupt S         flip a byte in a share S of the replies not dropped\n"
                 "  --delay MS          send every reply MS milliseconds late\n"
                 "  --disconnect-after N  serve N requests, drop the link at the next one and exit\n"
                 "  --error-ipa IPA     answer parameter IPA with an error (--error-code, default 1)\n"
                 "  --log-requests FILE write one line per request to FILE: \"RD ipa\", \"WR ipa value\",\n"
                 "                      \"PK command reply-length request-hex\"\n"
                 "  --faults-after N    drop and damage replies only after the first N requests\n"
                 "  --help, --version\n");
}

// Sends all the bytes or returns false when the peer cannot take them. A call may accept only
// part: if 200 of 300 bytes go out, the next round starts at 200 with 100 left.
bool writeAll(int fd, const uint8_t* data, std::size_t size, bool socket) {
    std::size_t done = 0;
    while (done < size) {
        // send works only on sockets, so the pseudo-terminal needs write. MSG_NOSIGNAL turns a
        // closed connection into an error return instead of a SIGPIPE.
        const ssize_t n = socket ? ::send(fd, data + done, size - done, MSG_NOSIGNAL) : ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A full buffer or an interrupted call is not a failure. It waits up to 100 ms for room
        // and tries again, with no limit on the number of tries.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

// One line per request the drive is asked, flushed at once so that a reader sees it
// before the reply arrives.
void logRequest(FILE* log, const kym::devproto::Frame& req) {
    namespace proto = kym::devproto;
    const auto& p = req.payload;
    // Reads two bytes, low byte first, without a check of its own; the size tests in the branches
    // below keep it within the payload.
    const auto u16 = [&](std::size_t at) { return static_cast<unsigned>(p[at] | (p[at + 1] << 8)); };
    if (req.func == proto::kFuncReadPar && p.size() >= 2) {
        // The cast restores the sign of a parameter number: bytes FF FF are 65535 unsigned and are
        // logged as -1.
        std::fprintf(log, "RD %d\n", static_cast<int16_t>(u16(0)));
    } else if (req.func == proto::kFuncWritePar && p.size() >= 3) {
        kym::DevValue v;
        // The value starts after the two bytes of the parameter number. One that cannot be decoded
        // is logged as "?", so the request still gets its line.
        const bool ok = proto::DecodeValue(p.data() + 2, p.size() - 2, v);
        std::fprintf(log, "WR %d %s\n", static_cast<int16_t>(u16(0)), ok ? v.toString().c_str() : "?");
    } else if (req.func == proto::kFuncPacket && p.size() >= 4) {
        // Command and reply length take the first four bytes and are logged unsigned, so 00 02 is
        // 512. The rest of the payload follows as hexadecimal.
        std::fprintf(log, "PK %u %u ", u16(0), u16(2));
        for (std::size_t k = 4; k < p.size(); ++k)
            std::fprintf(log, "%02x", p[k]);
        std::fputc('\n', log);
    } else {
        std::fprintf(log, "?? %u\n", req.func);
    }
    std::fflush(log);
}

// Tells main why a connection ended. Over TCP only PeerGone leads to waiting for the next client;
// the other two end the program.
enum class Served { Stopped, PeerGone, Disconnected };

// Serves one connection until the peer goes, a stop is asked or the disconnect fault fires.
Served serve(int fd, bool socket, kym::sim::SimServer& server) {
    std::vector<uint8_t> buf(4096);
    for (;;) {
        // Waits without a time limit for either data or a stop, so an idle simulator uses no
        // processor time.
        pollfd fds[2] = {{fd, POLLIN, 0}, {g_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Served::Stopped;
        }
        // Tested before the data, so a stop wins when both are ready. It is noticed only here,
        // after the replies of the current batch have gone out.
        if (fds[1].revents)
            return Served::Stopped;
        // Any event counts, not only POLLIN: a hang-up also has to reach the read below, which
        // then reports that the peer is gone.
        if (!fds[0].revents)
            continue;
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return Served::PeerGone;
        if (n < 0)
            continue;
        std::vector<kym::sim::SimReply> replies;
        // Passes the bytes on as they arrive. A read need not match one request, so there may be
        // no reply or several.
        server.Feed(buf.data(), static_cast<std::size_t>(n), replies);
        for (const auto& r : replies) {
            // The waits run one after another within a batch: two replies with 5000 us each leave
            // about 5 and 10 ms after the request bytes were handled.
            if (r.delayUs > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(r.delayUs));
            if (!writeAll(fd, r.bytes.data(), r.bytes.size(), socket))
                return Served::PeerGone;
        }
        // Asked after the replies are sent, so requests answered in the same batch before the
        // fault still get their answers.
        if (server.Disconnected())
            return Served::Disconnected;
    }
}

int run(int argc, char** argv) {
    kym::sim::SimOptions opt;
    opt.defsPath = kym::shippedFile(kym::modulePathOf(reinterpret_cast<const void*>(&usage)), "examples/demo-drive.osc");
    bool pty = false;
    bool freeRunning = false;
    long tcpPort = -1;
    std::string requestLog;
    long faultsAfter = 0;
    kym::tool::CommandLine cli("kymoris-target-sim", usage);
    CLI::App& app = cli.app();
    std::string tcp, faultsAfterText, errorCode;
    app.add_flag("--pty", pty);
    app.add_flag("--free-running", freeRunning);
    CLI::Option* tcpOpt = app.add_option("--tcp", tcp);
    app.add_option("--defs", opt.defsPath);
    app.add_option("--log-requests", requestLog);
    CLI::Option* faultsOpt = app.add_option("--faults-after", faultsAfterText);
    CLI::Option* errorCodeOpt = app.add_option("--error-code", errorCode);
    // The drive's own options, each handed to SimOptions as "key=value".
    const struct {
        const char* option;
        const char* key;
    } simOptions[] = {{"--speed", "speed"}, {"--node", "node"},         {"--baud", "baud"},
                      {"--drop", "drop"},   {"--corrupt", "corrupt"},   {"--delay", "delay"},
                      {"--disconnect-after", "disconnect"},             {"--error-ipa", "error-ipa"}};
    std::vector<std::pair<CLI::Option*, std::string>> simValues;
    simValues.reserve(std::size(simOptions));
    std::vector<std::string> texts(std::size(simOptions));
    for (std::size_t k = 0; k < std::size(simOptions); ++k)
        simValues.emplace_back(app.add_option(simOptions[k].option, texts[k]), simOptions[k].key);
    if (const int rc = cli.parse(argc, argv); rc >= 0)
        return rc;
    if (tcpOpt->count() > 0) {
        std::size_t used = 0;
        tcpPort = kym::catol(tcp, &used);
        if (tcp.empty() || used != tcp.size() || tcpPort < 0 || tcpPort > 65535) {
            std::fprintf(stderr, "kymoris-target-sim: bad TCP port \"%s\"\n", tcp.c_str());
            return 2;
        }
    }
    if (faultsOpt->count() > 0) {
        std::size_t used = 0;
        faultsAfter = kym::catol(faultsAfterText, &used);
        if (faultsAfterText.empty() || used != faultsAfterText.size() || faultsAfter < 0) {
            std::fprintf(stderr, "kymoris-target-sim: bad request count \"%s\"\n", faultsAfterText.c_str());
            return 2;
        }
    }
    if (errorCodeOpt->count() > 0) {
        std::size_t used = 0;
        const long c = kym::catol(errorCode, &used);
        if (errorCode.empty() || used != errorCode.size() || c < 1 || c > 255) {
            std::fprintf(stderr, "kymoris-target-sim: bad error code \"%s\"\n", errorCode.c_str());
            return 2;
        }
        opt.faults.errorCode = static_cast<uint8_t>(c);
    }
    for (std::size_t k = 0; k < simValues.size(); ++k) {
        std::string error;
        if (simValues[k].first->count() > 0 &&
            !kym::sim::SimOptions::Parse(simValues[k].second + "=" + texts[k], opt, error)) {
            std::fprintf(stderr, "kymoris-target-sim: %s\n", error.c_str());
            return 2;
        }
    }
    if (pty == (tcpPort >= 0)) {
        std::fprintf(stderr, "kymoris-target-sim: give exactly one of --pty and --tcp PORT\n");
        usage(stderr);
        return 2;
    }

    kym::sim::SimDrive drive;
    std::string error;
    if (!opt.defsPath.empty() && !drive.Load(opt.defsPath, error)) {
        std::fprintf(stderr, "kymoris-target-sim: cannot load definitions %s: %s\n", opt.defsPath.c_str(), error.c_str());
        return 1;
    }
    drive.SetSpeed(opt.speed);
    drive.SetFreeRunning(freeRunning);
    kym::sim::SimServer server(drive, opt.node, opt.faults);
    server.SetFaultsAfter(faultsAfter);
    FILE* log = nullptr;
    if (!requestLog.empty()) {
        log = std::fopen(requestLog.c_str(), "w");
        if (!log) {
            std::fprintf(stderr, "kymoris-target-sim: cannot write the request log %s: %s\n", requestLog.c_str(),
                         std::strerror(errno));
            return 1;
        }
        server.SetRequestLog([log](const kym::devproto::Frame& req) { logRequest(log, req); });
    }

    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    if (pty) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            std::fprintf(stderr, "kymoris-target-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
            return 1;
        }
        const char* name = ::ptsname(master);
        const std::string path = name ? name : "";
        // Holding the slave open keeps the master readable when the client closes its side,
        // and lets the line be raw before the client opens it.
        const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (slave < 0 || ::tcgetattr(slave, &tio) != 0) {
            std::fprintf(stderr, "kymoris-target-sim: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        std::printf("ready %s\n", path.c_str());
        // Nobody can find a drive whose address was not written; the caller says why.
        if (std::fflush(stdout) != 0)
            return 1;
        const Served s = serve(master, false, server);
        if (s == Served::Disconnected) {
            std::printf("disconnected\n");
            std::fflush(stdout);
        }
        ::close(master);
        ::close(slave);
        return 0;
    }

    const int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(tcpPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (lfd < 0 || ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(lfd, 4) != 0) {
        std::fprintf(stderr, "kymoris-target-sim: cannot listen on 127.0.0.1:%ld: %s\n", tcpPort, std::strerror(errno));
        return 1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("ready 127.0.0.1:%u\n", ntohs(addr.sin_port));
    if (std::fflush(stdout) != 0)
        return 1;
    for (;;) {
        pollfd fds[2] = {{lfd, POLLIN, 0}, {g_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        const int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const Served s = serve(c, true, server);
        ::close(c);
        if (s == Served::Disconnected) {
            std::printf("disconnected\n");
            std::fflush(stdout);
            break;
        }
        if (s == Served::Stopped)
            break;
    }
    ::close(lfd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return kym::tool::finishOutput("kymoris-target-sim", run(argc, argv));
}
