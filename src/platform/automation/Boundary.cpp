#include "platform/automation/Boundary.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <new>

namespace kym {

namespace {

void toStderr(const char* where, const char* what)
{
    std::fprintf(stderr, "kymoris: %s failed: %s\n", where, what);
}

std::atomic<BoundaryFaultHook> g_hook{&toStderr};

} // namespace

BoundaryFaultHook setBoundaryFaultHook(BoundaryFaultHook hook) noexcept
{
    BoundaryFaultHook old = g_hook.exchange(hook ? hook : &toStderr);
    return old == &toStderr ? nullptr : old;
}

HRESULT resultOfCurrentException(const char* where, const char* name) noexcept
{
    HRESULT hr = E_FAIL;
    const char* what = "unknown exception";
    try {
        throw;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
        what = "out of memory";
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    // Formatted without allocating: the fault may be the lack of memory.
    char place[160];
    std::snprintf(place, sizeof place, "%s%s%s", where ? where : "call", name ? " " : "", name ? name : "");
    // A hook that throws must not undo the boundary.
    try {
        g_hook.load()(place, what);
    } catch (...) {
    }
    return hr;
}

} // namespace kym
