// IDispatch: late-bound calls by DISPID (names resolved without regard to case), and the
// client helpers that call it with arguments in call order. A member table (MemberTable.h)
// implements the server side. Objects are apartment-bound: call them from their thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/automation/Unknown.h"
#include "platform/automation/Variant.h"

namespace kym {

using DISPID = std::int32_t;
using LCID = std::uint32_t;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

inline constexpr std::uint16_t DISPATCH_METHOD = 0x1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

// Arguments are stored last first, as on the platform: rgvarg[0] is the last argument
// (for a property put, the new value, named DISPID_PROPERTYPUT).
struct DISPPARAMS {
    VARIANTARG* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
    std::uint16_t wCode = 0;
    std::uint16_t wReserved = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    std::uint32_t dwHelpContext = 0;
    void* pvReserved = nullptr;
    void* pfnDeferredFillIn = nullptr;
    HRESULT scode = S_OK;
};

struct MemberTable;

struct IDispatch : IUnknown {
    static constexpr Guid iid = Guid::make("{00020400-0000-0000-C000-000000000046}");
    // 1 when GetTypeInfo can give the object's member table, else 0.
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    // The member table stands in for the type information: names, DISPIDs, kinds and types.
    // The table lives as long as the module that declares it (modules stay loaded).
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, const MemberTable** info) = 0;
    virtual HRESULT GetIDsOfNames(const Guid& riid, const OLECHAR* const* names, std::uint32_t count, LCID lcid,
                                  DISPID* ids) = 0;
    // result (may be null) must hold an initialised VARIANT; it is cleared before being set.
    virtual HRESULT Invoke(DISPID id, const Guid& riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) = 0;

protected:
    ~IDispatch() = default;
};

// Client side. Arguments are given first to last; a by-reference argument (Variant::byRef)
// receives an out value. argErr, when given, receives the call-order index of the argument
// that failed to convert.
HRESULT invoke(IDispatch* target, DISPID id, std::uint16_t flags, std::span<const Variant> args,
               Variant* result = nullptr, std::uint32_t* argErr = nullptr);
HRESULT callMethod(IDispatch* target, DISPID id, std::initializer_list<Variant> args = {}, Variant* result = nullptr);
HRESULT getProperty(IDispatch* target, DISPID id, Variant& result, std::initializer_list<Variant> index = {});
HRESULT putProperty(IDispatch* target, DISPID id, const Variant& value, std::initializer_list<Variant> index = {});
HRESULT putPropertyRef(IDispatch* target, DISPID id, const Variant& value, std::initializer_list<Variant> index = {});
HRESULT getIdOfName(IDispatch* target, std::u16string_view name, DISPID& id);

} // namespace kym
