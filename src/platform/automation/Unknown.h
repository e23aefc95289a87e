// IUnknown (reference counting, QueryInterface by interface id), the class factory
// interface, and ComPtr, the owning smart pointer. Objects are apartment-bound: use an
// object from the thread that created it; reference counts themselves are atomic.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/automation/Guid.h"
#include "platform/automation/HResult.h"

namespace kym {

// Every interface carries its id as `static constexpr Guid iid`; ComPtr::as and
// queryInterface<T> use it. Objects are destroyed by their last Release, never by delete
// through an interface pointer.
struct IUnknown {
    static constexpr Guid iid = Guid::make("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    static constexpr Guid iid = Guid::make("{00000001-0000-0000-C000-000000000046}");
    // outer must be null (no aggregation: CLASS_E_NOAGGREGATION otherwise).
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference (AddRef); use attach() to adopt one already owned.
    explicit ComPtr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& o)
    {
        ComPtr(o).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        ComPtr(std::move(o)).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    void reset()
    {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    void attach(T* p)
    {
        reset();
        m_p = p;
    }
    [[nodiscard]] T* detach() { return std::exchange(m_p, nullptr); }
    void swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    // For out parameters: releases the current pointer and returns its address.
    T** put()
    {
        reset();
        return &m_p;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Hands out a new reference to the caller (out parameter of an interface method).
    HRESULT copyTo(T** out) const
    {
        if (!out) return E_POINTER;
        *out = m_p;
        if (m_p) m_p->AddRef();
        return S_OK;
    }

    template <class U>
    ComPtr<U> as() const
    {
        ComPtr<U> r;
        if (m_p) m_p->QueryInterface(U::iid, r.putVoid());
        return r;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// QueryInterface for U on any interface pointer; null when the object does not answer U.
template <class U, class T>
ComPtr<U> queryInterface(T* p)
{
    ComPtr<U> r;
    if (p) p->QueryInterface(U::iid, r.putVoid());
    return r;
}

} // namespace kym
