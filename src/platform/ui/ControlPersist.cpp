/*
 * Moves a control's state between its hooks and a stream: Save writes what values() returns, and
 * Load hands the parsed record to accept(), whose result code becomes the answer.
 */
#include "platform/ui/ControlPersist.h"

#include "platform/automation/Boundary.h"

namespace kym {

HRESULT ControlPersist::GetClassID(Guid* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT ControlPersist::Load(MemoryStream* stream)
{
    if (!stream)
        return E_POINTER;
    return guardBoundary("Load", m_boundary, [&] {
        const std::size_t start = stream->position();
        NamedValues v;
        HRESULT hr = NamedValues::read(*stream, &v);
        if (FAILED(hr))
            return hr;
        hr = accept(v);
        // read() restores the position itself when it fails, but after a success the stream stands
        // past the record, so a refusal by accept() has to rewind it here.
        if (FAILED(hr))
            stream->seek(start);
        return hr;
    });
}

HRESULT ControlPersist::Save(MemoryStream* stream, bool clearDirtyFlag)
{
    if (!stream)
        return E_POINTER;
    return guardBoundary("Save", m_boundary, [&] {
        const HRESULT hr = values().write(*stream);
        // A failed write leaves the control dirty, so IsDirty still reports the unsaved change.
        if (SUCCEEDED(hr) && clearDirtyFlag)
            clearDirty();
        return hr;
    });
}

HRESULT ControlPersist::GetSizeMax(std::uint64_t* size)
{
    if (!size)
        return E_POINTER;
    return guardBoundary("GetSizeMax", m_boundary, [&] {
        *size = values().recordSize();
        return S_OK;
    });
}

HRESULT ControlPersist::InitNew()
{
    initNew();
    return S_OK;
}

HRESULT ControlPersist::GetPages(std::vector<Guid>* pages)
{
    if (!pages)
        return E_POINTER;
    // Copying the vector allocates and can throw, so it runs inside the guard.
    return guardBoundary("GetPages", m_boundary, [&] {
        *pages = m_pages;
        return S_OK;
    });
}

} // namespace kym
