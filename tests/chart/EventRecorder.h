// EventRecorder: an event sink for the chart's _IZuGraphCtl3Events that records every call
// (DISPID and arguments in call order), advised for as long as it lives.
#pragma once

#include "chart/ZuGraph3Lib.h"

#include <gtest/gtest.h>

#include <vector>

namespace kym {

class EventRecorder final : public IDispatch {
public:
    struct Call {
        DISPID id;
        std::vector<Variant> args; // call order
    };
    std::vector<Call> calls;

    EventRecorder() = default;
    // Advised to `source`'s connection point for the chart events until destroyed.
    explicit EventRecorder(IUnknown* source)
    {
        ComPtr<IConnectionPointContainer> cpc = queryInterface<IConnectionPointContainer>(source);
        EXPECT_TRUE(cpc);
        if (cpc && cpc->FindConnectionPoint(_IZuGraphCtl3Events::iid, m_point.put()) == S_OK) {
            EXPECT_EQ(m_point->Advise(this, &m_cookie), S_OK);
        }
    }
    ~EventRecorder()
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // The DISPIDs received, in order.
    std::vector<DISPID> ids() const
    {
        std::vector<DISPID> out;
        for (const Call& c : calls)
            out.push_back(c.id);
        return out;
    }

    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        if (iid == IUnknown::iid || iid == IDispatch::iid || iid == _IZuGraphCtl3Events::iid) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override { return --m_refs; }
    HRESULT GetTypeInfoCount(std::uint32_t* n) override { *n = 0; return S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, const MemberTable**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const Guid&, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, const Guid&, LCID, std::uint16_t, DISPPARAMS* p, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        Call c{id, {}};
        for (uint32_t i = p->cArgs; i-- > 0;)
            c.args.emplace_back(p->rgvarg[i]);
        calls.push_back(std::move(c));
        return S_OK;
    }

private:
    std::uint32_t m_refs = 1;
    ComPtr<IConnectionPoint> m_point;
    std::uint32_t m_cookie = 0;
};

} // namespace kym
