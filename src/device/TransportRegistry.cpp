/*
 * Maps transport schemes to the factories that open their links, in one table shared by the
 * process and guarded by its mutex. Schemes are upper-cased on registration and on lookup, so case
 * does not matter; registering one again replaces its factory.
 */
#include "device/ByteLink.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace kym {

namespace {

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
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
    // The factory is copied out and runs after the lock is released: a slow open holds up no other
    // lookup, and a factory that uses the registry itself cannot deadlock.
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

} // namespace kym
