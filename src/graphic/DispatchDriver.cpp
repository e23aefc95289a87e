/*
 * Runs automation calls through GetProperty, SetProperty or InvokeMethod, which store the result
 * code in m_hr, or E_POINTER when no object is attached. The numeric, colour and text getters go
 * through getAs, which adds a type conversion, and return zero or empty text when the wanted type
 * is not reached. Since m_hr holds just the latest code, LastResult has to be read before the next
 * call.
 */
#include "graphic/DispatchDriver.h"

namespace kym {

std::string NarrowText(std::u16string_view text) { return toUtf8(text); }

Variant CDispatchDriver::GetProperty(DISPID id, std::initializer_list<Variant> index)
{
    Variant result;
    m_hr = m_dispatch ? getProperty(m_dispatch.get(), id, result, index) : E_POINTER;
    // Drops whatever a failed call may have left in the result, so the caller gets VT_EMPTY.
    if (FAILED(m_hr))
        result.clear();
    return result;
}

void CDispatchDriver::SetProperty(DISPID id, const Variant& value, std::initializer_list<Variant> index)
{
    m_hr = m_dispatch ? putProperty(m_dispatch.get(), id, value, index) : E_POINTER;
}

HRESULT CDispatchDriver::InvokeMethod(DISPID id, std::initializer_list<Variant> args, Variant* result)
{
    m_hr = m_dispatch ? callMethod(m_dispatch.get(), id, args, result) : E_POINTER;
    return m_hr;
}

// A VT_I2 holding 7 and wanted as VT_I4 becomes a VT_I4 holding 7. If the conversion fails, its
// code replaces the call's success and the variant is emptied, so the getters need only test the
// type.
Variant CDispatchDriver::getAs(DISPID id, VARTYPE vt, std::initializer_list<Variant> index)
{
    Variant v = GetProperty(id, index);
    if (SUCCEEDED(m_hr) && v.type() != vt) {
        const HRESULT hr = v.changeType(vt);
        if (FAILED(hr)) {
            m_hr = hr;
            v.clear();
        }
    }
    return v;
}

std::int32_t CDispatchDriver::GetI4(DISPID id, std::initializer_list<Variant> index)
{
    Variant v = getAs(id, VT_I4, index);
    return v.type() == VT_I4 ? v.lVal : 0;
}

std::int16_t CDispatchDriver::GetI2(DISPID id)
{
    Variant v = getAs(id, VT_I2, {});
    return v.type() == VT_I2 ? v.iVal : std::int16_t(0);
}

double CDispatchDriver::GetR8(DISPID id, std::initializer_list<Variant> index)
{
    Variant v = getAs(id, VT_R8, index);
    return v.type() == VT_R8 ? v.dblVal : 0.0;
}

float CDispatchDriver::GetR4(DISPID id)
{
    Variant v = getAs(id, VT_R4, {});
    return v.type() == VT_R4 ? v.fltVal : 0.0f;
}

OLE_COLOR CDispatchDriver::GetColor(DISPID id, std::initializer_list<Variant> index)
{
    Variant v = getAs(id, VT_UI4, index);
    return v.type() == VT_UI4 ? v.ulVal : 0;
}

std::string CDispatchDriver::GetText(DISPID id, std::initializer_list<Variant> index)
{
    Variant v = getAs(id, VT_BSTR, index);
    // A null BSTR counts as an empty string of length 0, but the view is given a real pointer in
    // its place.
    return v.type() == VT_BSTR ? NarrowText(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)))
                               : std::string();
}

ComPtr<IDispatch> CDispatchDriver::GetDispatchResult(DISPID id, std::initializer_list<Variant> index)
{
    Variant v = GetProperty(id, index);
    if (FAILED(m_hr))
        return nullptr;
    // The returned pointer needs its own reference, because v gives up its one on leaving.
    if (v.type() == VT_DISPATCH)
        return ComPtr<IDispatch>(v.pdispVal);
    if (v.type() == VT_UNKNOWN && v.punkVal)
        return queryInterface<IDispatch>(v.punkVal);
    return nullptr;
}

} // namespace kym
