// SAFEARRAY: one-dimensional arrays of any automation element type with bounds and a lock
// count, and SafeArray, its owning wrapper. An array cannot be destroyed while locked.
// Not thread-safe per array.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/automation/Variant.h"

namespace kym {

struct SAFEARRAYBOUND {
    std::uint32_t cElements = 0;
    std::int32_t lLbound = 0;
};

struct SAFEARRAY {
    std::uint16_t cDims = 1;
    std::uint16_t fFeatures = 0;
    std::uint32_t cbElements = 0;
    std::uint32_t cLocks = 0;
    void* pvData = nullptr;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt = VT_EMPTY;
};

// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_R4, VT_R8,
// VT_BOOL, VT_ERROR, VT_BSTR, VT_DISPATCH, VT_UNKNOWN, VT_VARIANT. Only one dimension: any
// other count gives null (Create) or E_INVALIDARG.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count);
HRESULT SafeArrayDestroy(SAFEARRAY* a); // DISP_E_ARRAYISLOCKED while locked
std::uint32_t SafeArrayGetDim(const SAFEARRAY* a);
std::uint32_t SafeArrayGetElemsize(const SAFEARRAY* a);
HRESULT SafeArrayGetVartype(const SAFEARRAY* a, VARTYPE* vt);
HRESULT SafeArrayGetLBound(const SAFEARRAY* a, std::uint32_t dim, std::int32_t* bound); // dim is 1
HRESULT SafeArrayGetUBound(const SAFEARRAY* a, std::uint32_t dim, std::int32_t* bound);
HRESULT SafeArrayLock(SAFEARRAY* a);
HRESULT SafeArrayUnlock(SAFEARRAY* a); // E_UNEXPECTED when not locked
HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data); // locks
HRESULT SafeArrayUnaccessData(SAFEARRAY* a);
// Element copies: text duplicated, interfaces AddRef'ed, variants deep-copied.
// DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* a, const std::int32_t* index, void* out);
HRESULT SafeArrayPutElement(SAFEARRAY* a, const std::int32_t* index, const void* value);
HRESULT SafeArrayCopy(const SAFEARRAY* a, SAFEARRAY** out);

class SafeArray {
public:
    SafeArray() = default;
    SafeArray(VARTYPE vt, std::uint32_t count, std::int32_t lowerBound = 0)
        : m_a(SafeArrayCreateVector(vt, lowerBound, count)) {}
    static SafeArray fromDoubles(std::span<const double> values);
    static SafeArray adopt(SAFEARRAY* a)
    {
        SafeArray s;
        s.m_a = a;
        return s;
    }
    SafeArray(const SafeArray& o) { if (o.m_a) SafeArrayCopy(o.m_a, &m_a); }
    SafeArray(SafeArray&& o) noexcept : m_a(std::exchange(o.m_a, nullptr)) {}
    SafeArray& operator=(SafeArray o) noexcept
    {
        std::swap(m_a, o.m_a);
        return *this;
    }
    ~SafeArray() { reset(); }

    void reset()
    {
        if (m_a) SafeArrayDestroy(std::exchange(m_a, nullptr));
    }
    [[nodiscard]] SAFEARRAY* detach() { return std::exchange(m_a, nullptr); }
    SAFEARRAY* get() const { return m_a; }
    explicit operator bool() const { return m_a != nullptr; }

    VARTYPE elementType() const { return m_a ? m_a->vt : VT_EMPTY; }
    std::uint32_t size() const { return m_a ? m_a->rgsabound[0].cElements : 0; }
    std::int32_t lowerBound() const { return m_a ? m_a->rgsabound[0].lLbound : 0; }
    std::int32_t upperBound() const { return lowerBound() + std::int32_t(size()) - 1; }

    // Every element converted to an 8-byte real; E_* / DISP_E_* of the first that fails.
    HRESULT toDoubles(std::vector<double>& out) const;

private:
    SAFEARRAY* m_a = nullptr;
};

// Locks an array and gives typed access for the scope: `SafeArrayAccess<double> d(a);`
template <class T>
class SafeArrayAccess {
public:
    explicit SafeArrayAccess(SAFEARRAY* a) : m_a(a)
    {
        void* p = nullptr;
        if (a && a->cbElements == sizeof(T) && SUCCEEDED(SafeArrayAccessData(a, &p)))
            m_data = std::span<T>(static_cast<T*>(p), a->rgsabound[0].cElements);
        else
            m_a = nullptr;
    }
    ~SafeArrayAccess()
    {
        if (m_a) SafeArrayUnaccessData(m_a);
    }
    SafeArrayAccess(const SafeArrayAccess&) = delete;
    SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;

    explicit operator bool() const { return m_a != nullptr; }
    std::span<T> data() const { return m_data; }

private:
    SAFEARRAY* m_a;
    std::span<T> m_data;
};

} // namespace kym
