/*
 * Implements one-dimensional arrays whose element type is chosen at run time by a VARTYPE, stored
 * as a heap descriptor that points at one zeroed data block. Creation fixes the type, element size
 * and bounds; afterwards the element helpers use the type to decide how a value is duplicated or
 * released. Strings, interfaces and variants in an array belong to it, so reading or writing an
 * element makes a separate copy or reference. A lock count guards the data block, and destruction
 * is refused while it is above zero. The two SafeArray members at the end move whole arrays to and
 * from doubles.
 */
#include "platform/automation/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/automation/Dispatch.h"

namespace kym {

namespace {

// Feature bits recorded once at creation; the functions here choose their behaviour by vt and
// never read these back.
constexpr std::uint16_t FADF_HAVEVARTYPE = 0x0080;
constexpr std::uint16_t FADF_BSTR = 0x0100;
constexpr std::uint16_t FADF_UNKNOWN = 0x0200;
constexpr std::uint16_t FADF_DISPATCH = 0x0400;
constexpr std::uint16_t FADF_VARIANT = 0x0800;

// Bytes per element, or 0 for a type that cannot be stored, which makes SafeArrayCreate return
// null.
std::uint32_t elementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

// i is a zero-based offset, not a caller's index; checkIndex converts between them. No range check
// happens here.
void* elementAt(const SAFEARRAY* a, std::uint32_t i) { return static_cast<char*>(a->pvData) + std::size_t(i) * a->cbElements; }

// Frees what one element owns and zeroes it.
void clearElement(const SAFEARRAY* a, void* e)
{
    switch (a->vt) {
    case VT_BSTR: SysFreeString(*static_cast<BSTR*>(e)); break;
    case VT_DISPATCH:
        if (auto* d = *static_cast<IDispatch**>(e)) d->Release();
        break;
    case VT_UNKNOWN:
        if (auto* u = *static_cast<IUnknown**>(e)) u->Release();
        break;
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(e)); break;
    default: break;
    }
    // Leaves a null pointer or an empty variant, so clearing the same element again releases
    // nothing.
    std::memset(e, 0, a->cbElements);
}

// Copies one element into raw storage.
HRESULT copyElement(VARTYPE vt, const void* from, void* to, std::uint32_t size)
{
    // The destination's old contents are overwritten without being released, so it must own
    // nothing.
    switch (vt) {
    case VT_BSTR: {
        const BSTR s = *static_cast<const BSTR*>(from);
        // Copying by stored length keeps embedded null characters, and a null string stays null.
        BSTR c = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
        if (s && !c) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(to) = c;
        return S_OK;
    }
    case VT_DISPATCH: {
        auto* d = *static_cast<IDispatch* const*>(from);
        if (d) d->AddRef();
        *static_cast<IDispatch**>(to) = d;
        return S_OK;
    }
    case VT_UNKNOWN: {
        auto* u = *static_cast<IUnknown* const*>(from);
        if (u) u->AddRef();
        *static_cast<IUnknown**>(to) = u;
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy clears its destination first, which on uninitialised bytes would release
        // garbage.
        VariantInit(static_cast<VARIANT*>(to));
        return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    default: std::memcpy(to, from, size); return S_OK;
    }
}

HRESULT checkIndex(const SAFEARRAY* a, const std::int32_t* index, std::uint32_t& offset)
{
    if (!a || !index) return E_INVALIDARG;
    // Subtracts in 64 bits because the difference may not fit in 32. With lower bound -2 and 5
    // elements, index 1 gives offset 3, while index 3 gives 5 and is refused.
    const std::int64_t i = std::int64_t(*index) - a->rgsabound[0].lLbound;
    if (i < 0 || i >= std::int64_t(a->rgsabound[0].cElements)) return DISP_E_BADINDEX;
    offset = std::uint32_t(i);
    return S_OK;
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, const SAFEARRAYBOUND* bounds)
{
    const std::uint32_t size = elementSize(vt);
    if (dims != 1 || !bounds || size == 0) return nullptr;
    // Caps the data at 0x7FFFFFFF bytes; dividing avoids an overflowing product. For 8-byte
    // elements the limit is 268435455.
    if (bounds->cElements > 0x7FFFFFFFu / size) return nullptr;
    auto* a = new (std::nothrow) SAFEARRAY;
    if (!a) return nullptr;
    a->cbElements = size;
    a->vt = vt;
    a->rgsabound[0] = *bounds;
    a->fFeatures = FADF_HAVEVARTYPE;
    switch (vt) {
    case VT_BSTR: a->fFeatures |= FADF_BSTR; break;
    case VT_UNKNOWN: a->fFeatures |= FADF_UNKNOWN; break;
    case VT_DISPATCH: a->fFeatures |= FADF_DISPATCH; break;
    case VT_VARIANT: a->fFeatures |= FADF_VARIANT; break;
    default: break;
    }
    // Zeroed elements count as null or empty, so a partly filled array can be destroyed. An empty
    // array still gets one element's space, since calloc of zero bytes may return null and look
    // like a failure.
    a->pvData = std::calloc(bounds->cElements ? bounds->cElements : 1, size);
    if (!a->pvData) {
        delete a;
        return nullptr;
    }
    return a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count)
{
    const SAFEARRAYBOUND b{count, lowerBound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* a)
{
    if (!a) return S_OK;
    // A locked array is left untouched and still belongs to the caller.
    if (a->cLocks) return DISP_E_ARRAYISLOCKED;
    // Only text, interfaces and variants own something; the memory goes as a whole.
    if (a->vt == VT_BSTR || a->vt == VT_DISPATCH || a->vt == VT_UNKNOWN || a->vt == VT_VARIANT)
        for (std::uint32_t i = 0; i < a->rgsabound[0].cElements; ++i) clearElement(a, elementAt(a, i));
    std::free(a->pvData);
    delete a;
    return S_OK;
}

std::uint32_t SafeArrayGetDim(const SAFEARRAY* a) { return a ? a->cDims : 0; }

std::uint32_t SafeArrayGetElemsize(const SAFEARRAY* a) { return a ? a->cbElements : 0; }

HRESULT SafeArrayGetVartype(const SAFEARRAY* a, VARTYPE* vt)
{
    if (!a || !vt) return E_INVALIDARG;
    *vt = a->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* a, std::uint32_t dim, std::int32_t* bound)
{
    if (!a || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = a->rgsabound[0].lLbound;
    return S_OK;
}

// Dimensions count from 1 and the bound is inclusive: lower bound 5 with 3 elements gives 7, and
// an empty array gives one less than its lower bound.
HRESULT SafeArrayGetUBound(const SAFEARRAY* a, std::uint32_t dim, std::int32_t* bound)
{
    if (!a || !bound) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = std::int32_t(std::int64_t(a->rgsabound[0].lLbound) + a->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* a)
{
    if (!a) return E_INVALIDARG;
    // Wrapping to 0 would make a locked array look free to destroy.
    if (a->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
    ++a->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* a)
{
    if (!a) return E_INVALIDARG;
    if (a->cLocks == 0) return E_UNEXPECTED;
    --a->cLocks;
    return S_OK;
}

// Each success needs one SafeArrayUnaccessData, or SafeArrayDestroy keeps refusing. Arguments are
// checked before locking, so a failure leaves no lock behind.
HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data)
{
    if (!a || !data) return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(a);
    if (FAILED(hr)) return hr;
    *data = a->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* a) { return SafeArrayUnlock(a); }

// The caller owns what lands in out and must free the string, release the interface or clear the
// variant.
HRESULT SafeArrayGetElement(SAFEARRAY* a, const std::int32_t* index, void* out)
{
    std::uint32_t i = 0;
    HRESULT hr = checkIndex(a, index, i);
    if (FAILED(hr)) return hr;
    if (!out) return E_INVALIDARG;
    return copyElement(a->vt, elementAt(a, i), out, a->cbElements);
}

// value points at the element itself, so for VT_BSTR it is the address of a BSTR variable, not the
// string.
HRESULT SafeArrayPutElement(SAFEARRAY* a, const std::int32_t* index, const void* value)
{
    std::uint32_t i = 0;
    HRESULT hr = checkIndex(a, index, i);
    if (FAILED(hr)) return hr;
    if (!value) return E_INVALIDARG;
    // Copy first, so that putting an element onto itself keeps it alive.
    alignas(VARIANT) unsigned char fresh[sizeof(VARIANT)];
    hr = copyElement(a->vt, value, fresh, a->cbElements);
    // The slot has not been touched yet, so a failed copy keeps the old element.
    if (FAILED(hr)) return hr;
    void* slot = elementAt(a, i);
    clearElement(a, slot);
    // Moves ownership from fresh into the slot; clearing fresh as well would release the element
    // twice.
    std::memcpy(slot, fresh, a->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* a, SAFEARRAY** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!a) return S_OK;
    SAFEARRAY* c = SafeArrayCreate(a->vt, 1, a->rgsabound);
    if (!c) return E_OUTOFMEMORY;
    for (std::uint32_t i = 0; i < a->rgsabound[0].cElements; ++i) {
        const HRESULT hr = copyElement(a->vt, elementAt(a, i), elementAt(c, i), a->cbElements);
        if (FAILED(hr)) {
            // Elements not reached yet are still zero, so this releases just the copies already
            // made.
            SafeArrayDestroy(c);
            return hr;
        }
    }
    *out = c;
    return S_OK;
}

SafeArray SafeArray::fromDoubles(std::span<const double> values)
{
    SafeArray s(VT_R8, static_cast<std::uint32_t>(values.size()));
    // VT_R8 elements are plain doubles, so one block copy fills them. If no array could be
    // created, the result is returned without one.
    if (s.m_a && !values.empty()) std::memcpy(s.m_a->pvData, values.data(), values.size_bytes());
    return s;
}

HRESULT SafeArray::toDoubles(std::vector<double>& out) const
{
    out.clear();
    if (!m_a) return S_OK;
    out.reserve(m_a->rgsabound[0].cElements);
    for (std::uint32_t i = 0; i < m_a->rgsabound[0].cElements; ++i) {
        const void* e = elementAt(m_a, i);
        // A bitwise view that borrows the element and is never cleared, because the array still
        // owns any string or interface in it.
        VARIANT view{};
        if (m_a->vt == VT_VARIANT) {
            view = *static_cast<const VARIANT*>(e);
        } else {
            view.vt = m_a->vt;
            // Gives a bare element the form of a variant: a VT_I4 element holding 7 becomes a
            // VT_I4 variant, which then converts to 7.0.
            std::memcpy(&view.raw, e, m_a->cbElements);
        }
        Variant r;
        const HRESULT hr = VariantChangeType(&r, &view, 0, VT_R8);
        if (FAILED(hr)) {
            // All or nothing: if the third element does not convert, the two already stored are
            // dropped too.
            out.clear();
            return hr;
        }
        out.push_back(r.dblVal);
    }
    return S_OK;
}

} // namespace kym
