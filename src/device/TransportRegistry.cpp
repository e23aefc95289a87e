#include "device/ByteLink.h"
#include "device/DevConfig.h"
#include "device/SerialLink.h"
#include "device/TcpLink.h"
#include "platform/sys/AsciiCase.h"
#include "platform/sys/CNum.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace kym {

namespace {

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), asciiUpper);
    return s;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, ByteLinkFactory> factories;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

void RegisterTransport(const std::string& scheme, ByteLinkFactory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.factories[upper(scheme)] = std::move(factory);
}

bool HasTransport(const std::string& scheme) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.count(upper(scheme)) != 0;
}

OpenedLink OpenTransport(const std::string& scheme, const std::string& rest, int timeoutMs) {
    ByteLinkFactory f;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(upper(scheme));
        if (it == r.factories.end())
            return OpenedLink::Failed(kLinkNotOpened, "no transport for \"" + scheme + ":\"");
        f = it->second;
    }
    return f(rest, timeoutMs);
}

void RegisterBuiltinTransports() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterTransport("COM", [](const std::string& rest, int) -> OpenedLink {
            SerialSettings s;
            if (Status parsed = SerialSettings::Parse(rest, s); !parsed)
                return OpenedLink::Failed(kLinkNotOpened, std::move(parsed.reason));
            if (s.devicePath.empty())
                return OpenedLink::Failed(kLinkNotOpened, "serial port needs a device path");
            return SerialLink::Open(s.devicePath, s);
        });
        RegisterTransport("TCP", [](const std::string& rest, int timeoutMs) -> OpenedLink {
            const std::size_t c = rest.rfind(':');
            if (c == std::string::npos)
                return OpenedLink::Failed(kLinkNotOpened, "TCP needs host:port");
            std::string host = rest.substr(0, c);
            if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
            return TcpLink::Connect(host, static_cast<int>(catol(rest.substr(c + 1))), timeoutMs);
        });
    });
}

} // namespace kym
