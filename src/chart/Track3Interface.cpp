// ITrack3 of Track3: the automation members over the track model.
#include "chart/Track3.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kym {

namespace {

// The length is passed explicitly, so embedded null characters reach the caller, who owns the new
// BSTR and must free it.
HRESULT outString(const std::u16string& s, BSTR* v)
{
    if (!v)
        return E_POINTER;
    *v = SysAllocStringLen(s.data(), uint32_t(s.size()));
    return S_OK;
}

// A null BSTR reads as an empty string, since SysStringLen gives 0 for it; the literal only keeps
// the constructor from receiving a null pointer.
std::u16string inString(BSTR v)
{
    return std::u16string(v ? v : u"", SysStringLen(v));
}

template <class T>
HRESULT outValue(T value, T* v)
{
    if (!v)
        return E_POINTER;
    *v = value;
    return S_OK;
}

// A scalar variant as a real, for the types AddSamplesV accepts.
bool scalarToReal(const VARIANT& v, double& out)
{
    // The type must match exactly, so strings, booleans, empty variants and by-reference values
    // are refused rather than converted, and out is left as it was.
    switch (v.vt) {
    case VT_I1: out = v.cVal; return true;
    case VT_UI1: out = v.bVal; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_UI2: out = v.uiVal; return true;
    case VT_I4: out = v.lVal; return true;
    case VT_UI4: out = v.ulVal; return true;
    case VT_INT: out = v.intVal; return true;
    case VT_UINT: out = v.uintVal; return true;
    case VT_R4: out = v.fltVal; return true;
    case VT_R8: out = v.dblVal; return true;
    default: return false;
    }
}

// Truncation toward zero into an integer type; out-of-range values saturate.
template <class I>
I truncTo(double x)
{
    // clamp would let a NaN through, and casting one to an integer is undefined.
    if (std::isnan(x))
        return 0;
    double lo = double(std::numeric_limits<I>::min());
    double hi = double(std::numeric_limits<I>::max());
    return I(std::clamp(std::trunc(x), lo, hi));
}

// Stores x into the variable a by-reference variant points at, converted to its type.
bool storeReal(const VARIANT& ref, double x)
{
    // The typed pointers below share one union with byref, so this single null test covers them
    // all.
    if (!(ref.vt & VT_BYREF) || !ref.byref)
        return false;
    switch (VARTYPE(ref.vt & ~VT_BYREF)) {
    case VT_R8: *ref.pdblVal = x; return true;
    case VT_R4: *ref.pfltVal = float(x); return true;
    case VT_I2: *ref.piVal = truncTo<int16_t>(x); return true;
    case VT_UI2: *ref.puiVal = truncTo<uint16_t>(x); return true;
    case VT_I4: *ref.plVal = truncTo<int32_t>(x); return true;
    case VT_UI4: *ref.pulVal = truncTo<uint32_t>(x); return true;
    case VT_INT: *ref.pintVal = truncTo<int>(x); return true;
    case VT_UINT: *ref.puintVal = truncTo<unsigned>(x); return true;
    case VT_I1: *ref.pcVal = truncTo<int8_t>(x); return true;
    case VT_UI1: *ref.pbVal = truncTo<uint8_t>(x); return true;
    default: return false;
    }
}

// A one-dimensional array of 8-byte reals, or null.
SAFEARRAY* realArray(SAFEARRAY* a)
{
    // The array's own description is checked besides the variant's type, because callers go on to
    // treat pvData as a plain run of doubles. The single dimension also lets elementCount look at
    // the first bound alone.
    if (!a || a->cDims != 1 || a->vt != VT_R8 || a->cbElements != sizeof(double))
        return nullptr;
    return a;
}

// Locks two arrays for the scope; the first failure is kept.
class LockPair {
public:
    LockPair(SAFEARRAY* a, SAFEARRAY* b) : m_a(a), m_b(b)
    {
        m_hr = SafeArrayLock(a);
        if (FAILED(m_hr)) {
            m_a = m_b = nullptr;
            return;
        }
        m_hr = SafeArrayLock(b);
        if (FAILED(m_hr)) {
            // When the second lock fails the first is undone at once, and the null pointers keep
            // the destructor from unlocking again. Both arrays are locked or neither is.
            SafeArrayUnlock(a);
            m_a = m_b = nullptr;
        }
    }
    // Called directly to learn the result of unlocking, and again by the destructor on every path.
    // Clearing the pointers makes the second call do nothing. The second array is unlocked even if
    // the first fails, and the first failure is the one returned.
    HRESULT unlock()
    {
        if (!m_a)
            return S_OK;
        HRESULT first = SafeArrayUnlock(m_a);
        HRESULT second = SafeArrayUnlock(m_b);
        m_a = m_b = nullptr;
        return FAILED(first) ? first : second;
    }
    ~LockPair() { unlock(); }
    HRESULT result() const { return m_hr; }

private:
    SAFEARRAY* m_a;
    SAFEARRAY* m_b;
    HRESULT m_hr = S_OK;
};

int32_t elementCount(const SAFEARRAY* a)
{
    // Bounds are unsigned 32-bit while sample counts are signed, so a larger count is capped
    // instead of turning negative.
    return int32_t(std::min<uint32_t>(a->rgsabound[0].cElements, INT32_MAX));
}

} // namespace

void* Track3::queryInterfaceExtra(const Guid& iid)
{
    if (iid == ISupportErrorInfo::iid)
        return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

// The put members go through the same setters as C++ callers, so clamping, range updates and owner
// notifications apply equally. The getters share one rule: a null out pointer gives E_POINTER.
HRESULT Track3::get_Name(BSTR* v) { return outString(m_name, v); }
HRESULT Track3::put_Name(BSTR v) { putName(inString(v)); return S_OK; }
HRESULT Track3::get_Um(BSTR* v) { return outString(m_um, v); }
HRESULT Track3::put_Um(BSTR v) { putUm(inString(v)); return S_OK; }
HRESULT Track3::get_Note(BSTR* v) { return outString(m_note, v); }
HRESULT Track3::put_Note(BSTR v) { putNote(inString(v)); return S_OK; }
HRESULT Track3::get_Min(double* v) { return outValue(m_min, v); }
HRESULT Track3::put_Min(double v) { putMin(v); return S_OK; }
HRESULT Track3::get_Max(double* v) { return outValue(m_max, v); }
HRESULT Track3::put_Max(double v) { putMax(v); return S_OK; }
HRESULT Track3::get_Offset(double* v) { return outValue(m_offset, v); }
HRESULT Track3::put_Offset(double v) { putOffset(v); return S_OK; }
HRESULT Track3::get_Color(OLE_COLOR* v) { return outValue(m_color, v); }
HRESULT Track3::put_Color(OLE_COLOR v) { putColor(v); return S_OK; }
HRESULT Track3::get_DimBuffer(std::int32_t* v) { return outValue(m_dimBuffer, v); }
HRESULT Track3::put_DimBuffer(std::int32_t v) { putDimBuffer(v); return S_OK; }
HRESULT Track3::Reset() { reset(); return S_OK; }
HRESULT Track3::get_SamplesNum(std::int32_t* v) { return outValue(m_samplesNum, v); }
HRESULT Track3::get_Scale(double* v) { return outValue(m_scale, v); }
HRESULT Track3::put_Scale(double v) { putScale(v); return S_OK; }
HRESULT Track3::SetRange(double min, double max) { setRange(min, max); return S_OK; }
HRESULT Track3::get_MaxValue(double* v) { return outValue(m_maxValue, v); }
HRESULT Track3::get_MinValue(double* v) { return outValue(m_minValue, v); }
HRESULT Track3::get_SampleFromTime(double time, double* v) { return outValue(sampleFromTime(time), v); }
HRESULT Track3::get_DigitalView(std::int32_t* v) { return outValue(m_digitalView, v); }
HRESULT Track3::put_DigitalView(std::int32_t v) { putDigitalView(v); return S_OK; }
HRESULT Track3::get_Show(std::int32_t* v) { return outValue(m_show, v); }
HRESULT Track3::put_Show(std::int32_t v) { putShow(v); return S_OK; }
HRESULT Track3::get_TotalTime(double* v) { return outValue(totalTime(), v); }

// Raw pointers carry no length, so the caller must guarantee num elements in each array. Null
// arrays add no samples and still return S_OK.
HRESULT Track3::AddSamples(std::int32_t num, double* data, double* time)
{
    addSamples(num, data, time);
    return S_OK;
}

// Returns S_OK even when fewer than num samples exist; the remaining elements keep their old
// contents, so callers should compare with SamplesNum first.
HRESULT Track3::GetSamples(std::int32_t num, std::int32_t from, double* data, double* time)
{
    getSamples(num, from, data, time);
    return S_OK;
}

HRESULT Track3::get_UserData(VARIANT* v)
{
    if (!v)
        return E_POINTER;
    // VariantCopy clears the destination before writing, so the caller must pass an initialised
    // variant.
    return VariantCopy(v, &m_userData);
}

// A by-reference argument is stored as its value: the caller's variable may be gone by the
// time the data are read back.
HRESULT Track3::put_UserData(VARIANT v)
{
    Variant copy;
    // A failed copy is not returned to the caller: the stored value becomes an error variant
    // carrying hr, which get_UserData then hands back.
    HRESULT hr = VariantCopyInd(&copy, &v);
    if (FAILED(hr))
        m_userData = Variant::error(hr);
    else
        m_userData = std::move(copy);
    return S_OK;
}

// The caller receives its own reference and must release it. A track without an owner yields null
// with S_OK.
HRESULT Track3::get_GraphControl(IDispatch** v)
{
    if (!v)
        return E_POINTER;
    *v = m_owner ? m_owner->graphControl() : nullptr;
    if (*v)
        (*v)->AddRef();
    return S_OK;
}

// The chart sets its track's owner itself; a reference from outside would not be kept
// alive by the track, so it is not accepted.
HRESULT Track3::put_GraphControl(IDispatch*) { return E_NOTIMPL; }

namespace {

// Reports under the ITrack3 id, the one interface for which InterfaceSupportsErrorInfo answers
// S_OK, so clients know to look for the text.
HRESULT refuse(std::u16string_view why)
{
    return reportError(E_FAIL, ITrack3::iid, u"ZuGraph3.Track3", why);
}

constexpr std::u16string_view kAddTypes =
    u"AddSamplesV takes two one-dimensional arrays of 8-byte reals, or a number and a time.";
constexpr std::u16string_view kGetTypes =
    u"GetSamplesV takes two arrays of 8-byte reals by reference, or two variables of a number type by reference.";

} // namespace

// Takes two arrays by value or a single value and time. An array passed by reference drops to the
// scalar branch, where scalarToReal refuses its type.
HRESULT Track3::AddSamplesV(VARIANT data, VARIANT time)
{
    if ((data.vt & VT_ARRAY) && !(data.vt & VT_BYREF)) {
        if (data.vt != (VT_ARRAY | VT_R8) || time.vt != (VT_ARRAY | VT_R8))
            return refuse(kAddTypes);
        SAFEARRAY* d = realArray(data.parray);
        SAFEARRAY* t = realArray(time.parray);
        if (!d || !t)
            return refuse(kAddTypes);
        LockPair lock(d, t);
        if (FAILED(lock.result()))
            return lock.result();
        // The shorter array decides: 5 values with 3 times add 3 samples. The locks hold both data
        // blocks in place while they are read.
        addSamples(std::min(elementCount(d), elementCount(t)), static_cast<const double*>(d->pvData),
                   static_cast<const double*>(t->pvData));
        return lock.unlock();
    }
    double value = 0.0, when = 0.0;
    // Both numbers are converted before anything is added, so a bad time does not leave a value
    // stored without one.
    if (!scalarToReal(data, value) || !scalarToReal(time, when))
        return refuse(kAddTypes);
    addSamples(1, &value, &when);
    return S_OK;
}

// The type of data picks the form, and time must follow it: either both are arrays of reals by
// reference or both are number variables by reference.
HRESULT Track3::GetSamplesV(std::int32_t num, std::int32_t from, VARIANT* data, VARIANT* time)
{
    if (!data || !time)
        return E_POINTER;
    if ((data->vt & VT_ARRAY) && (data->vt & VT_BYREF)) {
        constexpr VARTYPE kRef = VT_BYREF | VT_ARRAY | VT_R8;
        if (data->vt != kRef || time->vt != kRef || !data->pparray || !time->pparray)
            return refuse(kGetTypes);
        SAFEARRAY* d = realArray(*data->pparray);
        SAFEARRAY* t = realArray(*time->pparray);
        if (!d || !t)
            return refuse(kGetTypes);
        LockPair lock(d, t);
        if (FAILED(lock.result()))
            return lock.result();
        // Arrays shorter than asked get what fits.
        int32_t room = std::min({num, elementCount(d), elementCount(t)});
        getSamples(room, from, static_cast<double*>(d->pvData), static_cast<double*>(t->pvData));
        return lock.unlock();
    }
    // The scalar form ignores num and reads the one sample in slot from. The zeros are what the
    // caller gets when that slot is past those in use, because getSamples then writes nothing.
    double value = 0.0, when = 0.0;
    getSamples(1, from, &value, &when);
    if (!storeReal(*data, value))
        return refuse(kGetTypes);
    if (!storeReal(*time, when))
        return refuse(kGetTypes);
    return S_OK;
}

namespace {

// The reals of a by-DISPID AddSamples/GetSamples argument: a referenced real (one) or an
// array of reals (its length). Null when the argument is neither.
double* realsOf(VARIANT& a, int32_t& count)
{
    // Script callers often wrap an argument in a variant by reference; one such level is opened
    // before the type is tested.
    VARIANT* v = &a;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal)
        v = v->pvarVal;
    if (v->vt == (VT_BYREF | VT_R8) && v->pdblVal) {
        count = 1;
        return v->pdblVal;
    }
    SAFEARRAY* arr = nullptr;
    if (v->vt == (VT_ARRAY | VT_R8))
        arr = v->parray;
    else if (v->vt == (VT_BYREF | VT_ARRAY | VT_R8) && v->pparray)
        arr = *v->pparray;
    arr = realArray(arr);
    // An array that someone has already locked is refused. No lock is taken here, so the returned
    // pointer holds only while the array is not resized or destroyed. count is set only on
    // success.
    if (!arr || arr->cLocks > 0)
        return nullptr;
    count = elementCount(arr);
    return static_cast<double*>(arr->pvData);
}

// Opens the same wrapping for GetSamplesV, whose storeReal does not accept a variant reference.
VARIANT* byRefVariant(VARIANT& a)
{
    if (a.vt == (VT_BYREF | VT_VARIANT) && a.pvarVal)
        return a.pvarVal;
    return &a;
}

} // namespace

// Handles the members with ids 10 (AddSamples), 15 (GetSamples) and 17 (GetSamplesV), because
// their data arguments need the array handling above. Other ids, non-method calls and a non-null
// riid go to the base class.
HRESULT Track3::Invoke(DISPID id, const Guid& riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr)
{
    bool samples = id == 10 || id == 15;
    bool samplesV = id == 17;
    if (!(samples || samplesV) || !(flags & DISPATCH_METHOD) || riid != GUID_NULL)
        return DispatchImpl<ITrack3>::Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
    if (!params || params->cNamedArgs != 0)
        return DISP_E_BADPARAMCOUNT;
    uint32_t expected = id == 10 ? 3 : 4;
    if (params->cArgs != expected)
        return DISP_E_BADPARAMCOUNT;
    // Arguments are stored last first.
    VARIANT* args = params->rgvarg;
    // Maps a position in the call to the reversed array: with 4 arguments, position 0 is args[3]
    // and position 1 is args[2]. argErr receives the reversed index, as IDispatch expects.
    auto intArg = [&](uint32_t callIndex, int32_t& out) {
        Variant v;
        HRESULT hr = VariantChangeType(&v, &args[expected - 1 - callIndex], 0, VT_I4);
        if (FAILED(hr)) {
            if (argErr)
                *argErr = expected - 1 - callIndex;
            return hr;
        }
        out = v.lVal;
        return S_OK;
    };
    int32_t num = 0, from = 0;
    HRESULT hr = intArg(0, num);
    if (FAILED(hr))
        return hr;
    if (id != 10 && FAILED(hr = intArg(1, from)))
        return hr;
    // Data and time come last in each of these calls, so reversed they sit at 1 and 0 whether
    // there are 3 or 4 arguments.
    VARIANT& dataArg = args[1];
    VARIANT& timeArg = args[0];
    if (samplesV)
        return GetSamplesV(num, from, byRefVariant(dataArg), byRefVariant(timeArg));
    int32_t dataCount = 0, timeCount = 0;
    double* data = realsOf(dataArg, dataCount);
    double* time = realsOf(timeArg, timeCount);
    if (!data || !time) {
        if (argErr)
            *argErr = data ? 0 : 1;
        return DISP_E_TYPEMISMATCH;
    }
    // Limits the request to what both arguments hold. A single referenced real counts as 1, so num
    // = 10 with plain variables moves one sample.
    int32_t count = std::min({num, dataCount, timeCount});
    return id == 10 ? AddSamples(count, data, time) : GetSamples(count, from, data, time);
}

} // namespace kym
