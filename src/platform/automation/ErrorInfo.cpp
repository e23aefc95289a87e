/*
 * Keeps one error object per thread, from the failing call to whoever asks for the reason.
 * reportError builds the object and stores it with SetErrorInfo; GetErrorInfo moves it out, and
 * takeErrorDescription reduces it to its text. Taking is destructive, so only the first reader
 * gets the error.
 */
#include "platform/automation/ErrorInfo.h"

#include <atomic>
#include <new>

namespace kym {

namespace {

class ErrorObject final : public IErrorInfo {
public:
    ErrorObject(const Guid& iid, std::u16string_view source, std::u16string_view text)
        : m_iid(iid), m_source(source), m_text(text)
    {
    }

    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IUnknown::iid && iid != IErrorInfo::iid)
            return E_NOINTERFACE;
        *object = static_cast<IErrorInfo*>(this);
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override
    {
        // The new count is held in a local because the members are gone after the delete.
        const std::uint32_t n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT GetGUID(Guid* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = m_iid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override
    {
        if (!source)
            return E_POINTER;
        *source = m_source.copy();
        return S_OK;
    }
    HRESULT GetDescription(BSTR* text) override
    {
        if (!text)
            return E_POINTER;
        *text = m_text.copy();
        return S_OK;
    }

private:
    // Private, so that Release is the only way to destroy an object.
    ~ErrorObject() = default;

    // Starts at 0: creating the object takes no reference, and the first AddRef makes it 1.
    std::atomic<std::uint32_t> m_refs{0};
    Guid m_iid;
    Bstr m_source;
    Bstr m_text;
};

thread_local ComPtr<IErrorInfo> t_errorInfo;

} // namespace

HRESULT SetErrorInfo(std::uint32_t reserved, IErrorInfo* info)
{
    if (reserved != 0)
        return E_INVALIDARG;
    t_errorInfo = ComPtr<IErrorInfo>(info);
    return S_OK;
}

HRESULT GetErrorInfo(std::uint32_t reserved, IErrorInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (reserved != 0)
        return E_INVALIDARG;
    // The detach below hands the slot's own reference to the caller and empties the slot, so no
    // AddRef is needed.
    if (!t_errorInfo)
        return S_FALSE;
    *info = t_errorInfo.detach();
    return S_OK;
}

HRESULT reportError(HRESULT hr, const Guid& iid, std::u16string_view source, std::u16string_view description)
{
    // If the allocation fails, the null pointer clears the slot, so an older error is not mistaken
    // for this one; hr is returned regardless.
    auto* error = new (std::nothrow) ErrorObject(iid, source, description);
    SetErrorInfo(0, error);
    return hr;
}

Bstr takeErrorDescription()
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return {};
    BSTR text = nullptr;
    if (FAILED(info->GetDescription(&text)))
        return {};
    return Bstr::adopt(text);
}

} // namespace kym
