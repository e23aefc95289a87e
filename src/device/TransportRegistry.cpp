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

std::unique_ptr<ByteLink> OpenTransport(const std::string& scheme, const std::string& rest, int timeoutMs,
                                        std::string& error) {
    ByteLinkFactory f;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(upper(scheme));
        if (it == r.factories.end()) {
            error = "no transport for \"" + scheme + ":\"";
            return nullptr;
        }
        f = it->second;
    }
    return f(rest, timeoutMs, error);
}

void RegisterBuiltinTransports() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterTransport("COM", [](const std::string& rest, int, std::string& error) -> std::unique_ptr<ByteLink> {
            SerialSettings s;
            if (Status parsed = SerialSettings::Parse(rest, s); !parsed) {
                error = std::move(parsed.reason);
                return nullptr;
            }
            if (s.devicePath.empty()) {
                error = "serial port needs a device path";
                return nullptr;
            }
            return SerialLink::Open(s.devicePath, s, error);
        });
        RegisterTransport("TCP", [](const std::string& rest, int timeoutMs,
                                    std::string& error) -> std::unique_ptr<ByteLink> {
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
