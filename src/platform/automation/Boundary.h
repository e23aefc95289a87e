// The module boundary: no exception leaves Invoke, a class factory or an exported entry
// point. guardBoundary runs a call and turns what it throws into a result: std::bad_alloc
// into E_OUTOFMEMORY, anything else into E_FAIL, each reported once through the fault hook
// (stderr until a module sets its own, such as the control's trace log). Thread-safe.
#pragma once

#include <utility>

#include "platform/automation/HResult.h"

namespace kym {

// where: the call that failed ("Invoke AddSamples"); what: the exception's text.
using BoundaryFaultHook = void (*)(const char* where, const char* what);

// Sets the hook (null: back to stderr) and returns the one it replaces.
BoundaryFaultHook setBoundaryFaultHook(BoundaryFaultHook hook) noexcept;

// Inside a catch block: the result for the exception being handled, reported to the hook as
// "where name" (name may be null).
HRESULT resultOfCurrentException(const char* where, const char* name = nullptr) noexcept;

template <class F>
HRESULT guardBoundary(const char* where, const char* name, F&& call) noexcept
{
    try {
        return std::forward<F>(call)();
    } catch (...) {
        return resultOfCurrentException(where, name);
    }
}

} // namespace kym
