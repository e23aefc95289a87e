/*
 * Answers a container's persistence and property page calls on behalf of the control, passing
 * identity and reference counts to it. Save and GetSizeMax build their record from the same
 * values(), and Load checks the major version in that record. What the methods share is the
 * control's modified flag: Load, InitNew and a successful Save with clearDirty lower it, and
 * IsDirty reports it.
 */
#include "control/KymorisOCXPersist.h"

#include "control/KymorisOCXCtl.h"
#include "control/KymorisOCXLib.h"

#include "platform/automation/Boundary.h"

namespace kym {

namespace {

constexpr const char* kVersionName = "_version";

// Converting through one named interface sends QueryInterface, AddRef and Release to the same
// IUnknown of the control.
IUnknown& owner(CKymorisOCXCtrl& control)
{
    return *static_cast<_DKymorisOCX*>(&control);
}

} // namespace

HRESULT CKymorisOCXPersist::QueryInterface(const Guid& iid, void** object)
{
    return owner(m_control).QueryInterface(iid, object);
}

std::uint32_t CKymorisOCXPersist::AddRef()
{
    return owner(m_control).AddRef();
}

std::uint32_t CKymorisOCXPersist::Release()
{
    return owner(m_control).Release();
}

HRESULT CKymorisOCXPersist::GetClassID(Guid* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_KymorisOCX;
    return S_OK;
}

HRESULT CKymorisOCXPersist::IsDirty()
{
    return m_control.IsModified() ? S_OK : S_FALSE;
}

NamedValues CKymorisOCXPersist::values()
{
    NamedValues v;
    // Version 1.0 packs to 0x00010000. Load shifts right by 16 to get the major part back, so a
    // stamp that differs only in its minor part still loads.
    v.setUInt32(kVersionName, (std::uint32_t(kVersionMajor) << 16) | kVersionMinor);
    return v;
}

HRESULT CKymorisOCXPersist::Load(MemoryStream* stream)
{
    if (!stream)
        return E_POINTER;
    return guardBoundary("Load", "KymorisOCX", [&] {
        const std::size_t start = stream->position();
        NamedValues v;
        HRESULT hr = NamedValues::read(*stream, &v);
        if (FAILED(hr))
            return hr;
        const auto version = v.uint32(kVersionName);
        if (!version)
            hr = STG_E_DOCFILECORRUPT;
        else if ((*version >> 16) > kVersionMajor)
            hr = STG_E_OLDDLL;
        else if ((*version >> 16) < kVersionMajor)
            hr = STG_E_OLDFORMAT;
        if (FAILED(hr)) {
            // A refused stamp leaves the stream where it stood before the call.
            stream->seek(start);
            return hr;
        }
        // Nothing else was saved: the control keeps its properties as they are.
        m_control.SetModified(false);
        return S_OK;
    });
}

HRESULT CKymorisOCXPersist::Save(MemoryStream* stream, bool clearDirty)
{
    if (!stream)
        return E_POINTER;
    return guardBoundary("Save", "KymorisOCX", [&] {
        const HRESULT hr = values().write(*stream);
        // A failed write, or a save without clearDirty, leaves the control modified.
        if (SUCCEEDED(hr) && clearDirty)
            m_control.SetModified(false);
        return hr;
    });
}

HRESULT CKymorisOCXPersist::GetSizeMax(std::uint64_t* size)
{
    if (!size)
        return E_POINTER;
    return guardBoundary("GetSizeMax", "KymorisOCX", [&] {
        *size = values().recordSize();
        return S_OK;
    });
}

HRESULT CKymorisOCXPersist::InitNew()
{
    m_control.SetModified(false);
    return S_OK;
}

HRESULT CKymorisOCXPersist::GetPages(std::vector<Guid>* pages)
{
    if (!pages)
        return E_POINTER;
    return guardBoundary("GetPages", "KymorisOCX", [&] {
        *pages = {CLSID_KymorisOCXPropPage};
        return S_OK;
    });
}

} // namespace kym
