// DescString3: one user string, a text placed at a fixed position over the chart.
// Plain value holder; the chart repaints when it changes one itself. Single-threaded.
#pragma once

#include "chart/ChartDefs.h"
#include "chart/ErrorInfoSupport.h"
#include "chart/ZuGraph3Lib.h"

#include <cstdint>
#include <string>

namespace kym {

// Automation callers use the HRESULT get/put pairs and C++ callers the plain accessors; both work
// on the same fields, so a change made through one is seen at once through the other.
class DescString3 : public DispatchImpl<IDescString3>, public ErrorInfoSupport<IDescString3> {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<IDescString3>)

    DescString3() = default;
    ~DescString3() override = default;

    // IDescString3: puts only store.
    HRESULT get_String(BSTR* v) override;
    HRESULT put_String(BSTR v) override;
    HRESULT get_PosX(std::int32_t* v) override { return out(m_posX, v); }
    HRESULT put_PosX(std::int32_t v) override { m_posX = v; return S_OK; }
    HRESULT get_PosY(std::int32_t* v) override { return out(m_posY, v); }
    HRESULT put_PosY(std::int32_t v) override { m_posY = v; return S_OK; }
    HRESULT get_Align(std::int16_t* v) override { return out(m_align, v); }
    HRESULT put_Align(std::int16_t v) override { m_align = v; return S_OK; }
    HRESULT get_Color(OLE_COLOR* v) override { return out(m_color, v); }
    HRESULT put_Color(OLE_COLOR v) override { m_color = v; return S_OK; }

    // Returns a reference to the member itself, so a later putString or put_String changes what
    // the holder of the reference sees; copy it to keep the old text.
    const std::u16string& string() const { return m_string; }
    void putString(std::u16string v) { m_string = std::move(v); }
    int32_t posX() const { return m_posX; }
    void putPosX(int32_t v) { m_posX = v; }
    int32_t posY() const { return m_posY; }
    void putPosY(int32_t v) { m_posY = v; }
    // 1 top-left, 2 from the right, 3 from the bottom, 4 from both; others draw as 1.
    int16_t align() const { return m_align; }
    void putAlign(int16_t v) { m_align = v; }
    OleColor color() const { return m_color; }
    void putColor(OleColor v) { m_color = v; }

protected:
    // The cast must happen before the pointer becomes void*: ISupportErrorInfo is a separate base
    // with its own address inside the object, and a plain this would hand out the wrong one.
    void* queryInterfaceExtra(const Guid& iid) override
    {
        return iid == ISupportErrorInfo::iid ? static_cast<ISupportErrorInfo*>(this) : nullptr;
    }

private:
    // T is deduced from both the value and the pointer, so a getter whose field type differs from
    // its out parameter fails to compile instead of converting silently.
    template <class T>
    static HRESULT out(T value, T* v)
    {
        if (!v)
            return E_POINTER;
        *v = value;
        return S_OK;
    }

    std::u16string m_string;
    int32_t m_posX = 0;
    int32_t m_posY = 0;
    int16_t m_align = 1;
    OleColor m_color = 0;
};

inline HRESULT DescString3::get_String(BSTR* v)
{
    if (!v)
        return E_POINTER;
    *v = SysAllocStringLen(m_string.data(), uint32_t(m_string.size()));
    return S_OK;
}

// A null BSTR is a valid empty string: SysStringLen gives 0 for it, and the literal only supplies
// a non-null pointer for assign. The length comes from the BSTR, so embedded null characters are
// kept.
inline HRESULT DescString3::put_String(BSTR v)
{
    m_string.assign(v ? v : u"", SysStringLen(v));
    return S_OK;
}

} // namespace kym
