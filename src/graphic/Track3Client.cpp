/*
 * Turns each track call into one property read, property write or method call on the chart,
 * addressed by DISPID through the CDispatchDriver base. Text and colours are wrapped in variants
 * on the way out, and the base converts what comes back. Setters return nothing, so a caller who
 * needs to know whether one worked must read LastResult before the next call overwrites it. Only
 * the sample transfers have logic of their own: they cut both spans to a common length and choose
 * between single reals and arrays.
 */
#include "graphic/Track3Client.h"

#include "graphic/ZuGraphIds.h"

namespace kym {

using namespace zugraph;

std::string CTrack3::GetName() { return GetText(kTrackName); }
void CTrack3::SetName(std::string_view name) { SetProperty(kTrackName, WideText(name)); }
std::string CTrack3::GetUm() { return GetText(kTrackUm); }
void CTrack3::SetUm(std::string_view unit) { SetProperty(kTrackUm, WideText(unit)); }
double CTrack3::GetMin() { return GetR8(kTrackMin); }
void CTrack3::SetMin(double v) { SetProperty(kTrackMin, Variant(v)); }
double CTrack3::GetMax() { return GetR8(kTrackMax); }
void CTrack3::SetMax(double v) { SetProperty(kTrackMax, Variant(v)); }
double CTrack3::GetOffset() { return GetR8(kTrackOffset); }
void CTrack3::SetOffset(double v) { SetProperty(kTrackOffset, Variant(v)); }
// The base name is needed because this method hides the base's GetColor(DISPID); unqualified, the
// call would not compile.
OLE_COLOR CTrack3::GetColor() { return CDispatchDriver::GetColor(kTrackColor); }
void CTrack3::SetColor(OLE_COLOR c) { SetProperty(kTrackColor, Variant(std::uint32_t(c))); }
std::int32_t CTrack3::GetDimBuffer() { return GetI4(kTrackDimBuffer); }
void CTrack3::SetDimBuffer(std::int32_t n) { SetProperty(kTrackDimBuffer, Variant(n)); }
void CTrack3::Reset() { InvokeMethod(kTrackReset); }

// The references point at this method's own parameter copies, which live until the call returns,
// so the caller's variables cannot change.
void CTrack3::AddSample(double value, double time)
{
    InvokeMethod(kTrackAddSamples, {Variant(std::int32_t(1)), Variant::byRef(&value), Variant::byRef(&time)});
}

void CTrack3::AddSamples(std::span<const double> data, std::span<const double> time)
{
    // The shorter span decides: 5 values with 3 times send 3 pairs, and the last 2 values are
    // dropped without an error.
    const std::size_t n = std::min(data.size(), time.size());
    if (n == 0) {
        // An empty block counts as success without reaching the chart, even when no object is
        // attached.
        m_hr = S_OK;
        return;
    }
    // detach() gives up each new array and adoptArray() hands it to the variant, so each array has
    // one owner. The count must fit a signed 32-bit integer.
    InvokeMethod(kTrackAddSamples, {Variant(std::int32_t(n)), Variant::adoptArray(SafeArray::fromDoubles(data.first(n)).detach()),
                                    Variant::adoptArray(SafeArray::fromDoubles(time.first(n)).detach())});
}

std::int32_t CTrack3::GetSamplesNum() { return GetI4(kTrackSamplesNum); }
double CTrack3::GetScale() { return GetR8(kTrackScale); }
void CTrack3::SetScale(double v) { SetProperty(kTrackScale, Variant(v)); }
void CTrack3::SetRange(double min, double max) { InvokeMethod(kTrackSetRange, {Variant(min), Variant(max)}); }
Variant CTrack3::GetUserData() { return GetProperty(kTrackUserData); }
void CTrack3::SetUserData(const Variant& v) { SetProperty(kTrackUserData, v); }

void CTrack3::GetSamples(std::int32_t from, std::span<double> data, std::span<double> time)
{
    const std::size_t n = std::min(data.size(), time.size());
    if (n == 0) {
        m_hr = S_OK;
        return;
    }
    // A single point needs no arrays: the chart writes straight into the caller's two elements.
    if (n == 1) {
        InvokeMethod(kTrackGetSamples, {Variant(std::int32_t(1)), Variant(from), Variant::byRef(&data[0]), Variant::byRef(&time[0])});
        return;
    }
    SafeArray d(VT_R8, std::uint32_t(n));
    SafeArray t(VT_R8, std::uint32_t(n));
    // The variants below carry the addresses of these pointers, so both must outlive the call; d
    // and t keep owning the arrays.
    SAFEARRAY* dp = d.get();
    SAFEARRAY* tp = t.get();
    Variant dv, tv;
    dv.vt = VT_BYREF | VT_ARRAY | VT_R8;
    dv.pparray = &dp;
    tv.vt = VT_BYREF | VT_ARRAY | VT_R8;
    tv.pparray = &tp;
    InvokeMethod(kTrackGetSamples, {Variant(std::int32_t(n)), Variant(from), dv, tv});
    // On failure the caller's spans keep their old contents. Both arrays must be accessible before
    // anything is copied, so no value arrives without its time.
    if (SUCCEEDED(m_hr)) {
        SafeArrayAccess<double> da(dp), ta(tp);
        if (da && ta)
            for (std::size_t i = 0; i < n; ++i) {
                data[i] = da.data()[i];
                time[i] = ta.data()[i];
            }
    }
}

ComPtr<IDispatch> CTrack3::GetGraphControl() { return GetDispatchResult(kTrackGraphControl); }
double CTrack3::GetMaxValue() { return GetR8(kTrackMaxValue); }
double CTrack3::GetMinValue() { return GetR8(kTrackMinValue); }
double CTrack3::GetSampleFromTime(double time) { return GetR8(kTrackSampleFromTime, {Variant(time)}); }
std::int32_t CTrack3::GetDigitalView() { return GetI4(kTrackDigitalView); }
void CTrack3::SetDigitalView(std::int32_t v) { SetProperty(kTrackDigitalView, Variant(v)); }
std::string CTrack3::GetNote() { return GetText(kTrackNote); }
void CTrack3::SetNote(std::string_view note) { SetProperty(kTrackNote, WideText(note)); }
std::int32_t CTrack3::GetShow() { return GetI4(kTrackShow); }
void CTrack3::SetShow(std::int32_t v) { SetProperty(kTrackShow, Variant(v)); }
double CTrack3::GetTotalTime() { return GetR8(kTrackTotalTime); }

std::int32_t CTrackCollection3::GetCount() { return GetI4(kCollectionCount); }
// When the lookup fails, the code is in the collection's LastResult; the empty track returned
// starts with S_OK of its own.
CTrack3 CTrackCollection3::GetItem(std::int32_t index)
{
    return CTrack3(GetDispatchResult(kCollectionItem, {Variant(index)}));
}
void CTrackCollection3::AddTrack(std::string_view name) { InvokeMethod(kCollectionAddTrack, {WideText(name)}); }
// The track that GetItem(3) returns is removed with Remove(2).
void CTrackCollection3::Remove(std::int32_t index) { InvokeMethod(kCollectionRemove, {Variant(index)}); }
void CTrackCollection3::RemoveAll() { InvokeMethod(kCollectionRemoveAll); }

} // namespace kym
