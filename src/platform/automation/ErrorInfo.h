// Error information: the reason of a failed call, beside its result code. A server sets it
// on the calling thread just before it returns the failure; a client that sees the failure
// takes it with GetErrorInfo, which clears it. An interface that sets it says so through
// ISupportErrorInfo. Per thread: set and take it on the thread that made the call.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/automation/Bstr.h"
#include "platform/automation/Unknown.h"

namespace kym {

struct IErrorInfo : IUnknown {
    static constexpr Guid iid = Guid::make("{1CF2B120-547D-101B-8E65-08002B2BD119}");
    virtual HRESULT GetGUID(Guid* iid) = 0;           // the interface that failed
    virtual HRESULT GetSource(BSTR* source) = 0;      // who failed, e.g. "ZuGraph3.ZuGraphCtl3"
    virtual HRESULT GetDescription(BSTR* text) = 0;   // why, for people

protected:
    ~IErrorInfo() = default;
};

// Tells which interfaces of an object may carry error information.
struct ISupportErrorInfo : IUnknown {
    static constexpr Guid iid = Guid::make("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
    virtual HRESULT InterfaceSupportsErrorInfo(const Guid& iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// Replaces this thread's error object (null clears it). `reserved` must be 0.
HRESULT SetErrorInfo(std::uint32_t reserved, IErrorInfo* info);
// Takes this thread's error object and clears it: S_OK with it, S_FALSE and null when
// there is none.
HRESULT GetErrorInfo(std::uint32_t reserved, IErrorInfo** info);

// For servers: sets an error object for interface `iid` and returns `hr`, so that a member
// can end with `return reportError(E_FAIL, ...)`.
HRESULT reportError(HRESULT hr, const Guid& iid, std::u16string_view source, std::u16string_view description);
// The description of this thread's error object, which it takes; empty when there is none.
Bstr takeErrorDescription();

} // namespace kym
