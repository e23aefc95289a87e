// CDispatchDriver: a reference to an automation object called only by DISPID, the base of
// the chart wrappers. Each call converts its value to the declared type and keeps the
// result code of the last call; a failed get yields 0, 0.0 or the empty text. Use it from
// the thread that created the object; no exceptions.
#pragma once

#include "platform/automation/Automation.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kym {

class CDispatchDriver {
public:
    CDispatchDriver() = default;
    explicit CDispatchDriver(IDispatch* dispatch) : m_dispatch(dispatch) {}

    // Takes a new reference to `dispatch` (null detaches).
    void AttachDispatch(IDispatch* dispatch) { m_dispatch = ComPtr<IDispatch>(dispatch); }
    void ReleaseDispatch() { m_dispatch = nullptr; }
    IDispatch* GetDispatch() const { return m_dispatch.get(); }
    explicit operator bool() const { return m_dispatch != nullptr; }

    // The result code of the last call through this wrapper (E_POINTER without an object).
    HRESULT LastResult() const { return m_hr; }

    // A property or method result by DISPID, as a variant (VT_EMPTY on failure).
    Variant GetProperty(DISPID id, std::initializer_list<Variant> index = {});
    void SetProperty(DISPID id, const Variant& value, std::initializer_list<Variant> index = {});
    HRESULT InvokeMethod(DISPID id, std::initializer_list<Variant> args = {}, Variant* result = nullptr);

protected:
    std::int32_t GetI4(DISPID id, std::initializer_list<Variant> index = {});
    std::int16_t GetI2(DISPID id);
    double GetR8(DISPID id, std::initializer_list<Variant> index = {});
    float GetR4(DISPID id);
    OLE_COLOR GetColor(DISPID id, std::initializer_list<Variant> index = {});
    std::string GetText(DISPID id, std::initializer_list<Variant> index = {});
    // A dispatch result; null when the member failed or gave none.
    ComPtr<IDispatch> GetDispatchResult(DISPID id, std::initializer_list<Variant> index = {});

    mutable HRESULT m_hr = S_OK;

private:
    Variant getAs(DISPID id, VARTYPE vt, std::initializer_list<Variant> index);

    ComPtr<IDispatch> m_dispatch;
};

// Wide text from the chart as the control's single-byte text, and back.
std::string NarrowText(std::u16string_view text);
inline Variant WideText(std::string_view text) { return Variant(text); }

} // namespace kym
