/*
 * Creates the chart object and then passes each member call to it by DISPID, with values and
 * indexes packed into variants. Create must succeed, or a chart be attached, before the other
 * members can do anything; until then they fail with E_POINTER in LastResult. Tracks and the track
 * collection come back as wrappers holding their own reference to the chart's objects. Each call
 * overwrites the one shared result code, so it has to be read before the next call. Numeric
 * getters give 0 both for a real zero and for a failure, and only LastResult tells the two apart.
 */
#include "graphic/ZuGraphCtl3Client.h"

#include "graphic/ZuGraphIds.h"
#include "platform/registry/ClassRegistry.h"

namespace kym {

using namespace zugraph;

HRESULT CZuGraphCtl3::Create()
{
    // The old chart goes first, so after a failed creation the wrapper is empty and does not still
    // point at the previous chart.
    ReleaseDispatch();
    ComPtr<IDispatch> chart;
    // The result is stored by hand because this call does not pass through the base's invoke path;
    // LastResult then covers creation too.
    m_hr = CoCreateInstance(CLSID_ZuGraphCtl3, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, chart.putVoid());
    // AttachDispatch takes a reference of its own. The local pointer drops the creation reference
    // on return, which leaves the wrapper as the holder.
    if (SUCCEEDED(m_hr))
        AttachDispatch(chart.get());
    return m_hr;
}

std::int32_t CZuGraphCtl3::GetGrid() { return GetI4(kGrid); }
void CZuGraphCtl3::SetGrid(std::int32_t v) { SetProperty(kGrid, Variant(v)); }
std::int32_t CZuGraphCtl3::GetViewList() { return GetI4(kViewList); }
void CZuGraphCtl3::SetViewList(std::int32_t v) { SetProperty(kViewList, Variant(v)); }
// If the chart gives no collection, the wrapper returned is empty and calls on it fail with
// E_POINTER. The reason for the missing collection stays in this object's LastResult.
CTrackCollection3 CZuGraphCtl3::GetTracks() { return CTrackCollection3(GetDispatchResult(kTracks)); }
std::int32_t CZuGraphCtl3::GetSplitTracks() { return GetI4(kSplitTracks); }
void CZuGraphCtl3::SetSplitTracks(std::int32_t v) { SetProperty(kSplitTracks, Variant(v)); }
std::int32_t CZuGraphCtl3::GetMeasureBar() { return GetI4(kMeasureBar); }
void CZuGraphCtl3::SetMeasureBar(std::int32_t v) { SetProperty(kMeasureBar, Variant(v)); }
std::int32_t CZuGraphCtl3::GetViewTimePosBar() { return GetI4(kViewTimePosBar); }
void CZuGraphCtl3::SetViewTimePosBar(std::int32_t v) { SetProperty(kViewTimePosBar, Variant(v)); }
void CZuGraphCtl3::AddTrack(std::string_view name) { InvokeMethod(kAddTrack, {WideText(name)}); }
std::int32_t CZuGraphCtl3::GetDragDropEnable() { return GetI4(kDragDropEnable); }
void CZuGraphCtl3::SetDragDropEnable(std::int32_t v) { SetProperty(kDragDropEnable, Variant(v)); }
void CZuGraphCtl3::Update() { InvokeMethod(kUpdate); }
void CZuGraphCtl3::RemoveSelectedTracks() { InvokeMethod(kRemoveSelectedTracks); }
void CZuGraphCtl3::RemoveAllTracks() { InvokeMethod(kRemoveAllTracks); }
// Both overloads use the same DISPID; the variant's type, integer or text, is what tells the chart
// how to look the track up. Positions start at 0 here but at 1 in CTrackCollection3::GetItem.
CTrack3 CZuGraphCtl3::GetTrack(std::int32_t index) { return CTrack3(GetDispatchResult(kTrack, {Variant(index)})); }
CTrack3 CZuGraphCtl3::GetTrack(std::string_view name) { return CTrack3(GetDispatchResult(kTrack, {WideText(name)})); }
// An empty track can mean that the call failed or that the chart returned none. LastResult of this
// object, not of the track, separates the two.
CTrack3 CZuGraphCtl3::GetSelectedTrack() { return CTrack3(GetDispatchResult(kSelectedTrack)); }
std::int32_t CZuGraphCtl3::GetViewAcquisitions() { return GetI4(kViewAcquisitions); }
void CZuGraphCtl3::SetViewAcquisitions(std::int32_t v) { SetProperty(kViewAcquisitions, Variant(v)); }
double CZuGraphCtl3::GetTimeDiv() { return GetR8(kTimeDiv); }
void CZuGraphCtl3::SetTimeDiv(double v) { SetProperty(kTimeDiv, Variant(v)); }
void CZuGraphCtl3::Reset() { InvokeMethod(kReset); }
void CZuGraphCtl3::RemoveTrack(std::int32_t index) { InvokeMethod(kRemoveTrack, {Variant(index)}); }
// A count of 0 does not prove that the chart is empty, since a failed call gives 0 as well, for
// instance before the chart has its window.
std::int32_t CZuGraphCtl3::GetTracksNo() { return GetI4(kTracksNo); }
double CZuGraphCtl3::GetGraphRange() { return GetR8(kGraphRange); }
OLE_COLOR CZuGraphCtl3::GetBackColor() { return GetColor(kBackColor); }
// Colours are sent as unsigned 32-bit variants, the same type that GetFirstFreeColor converts its
// result to.
void CZuGraphCtl3::SetBackColor(OLE_COLOR c) { SetProperty(kBackColor, Variant(std::uint32_t(c))); }
// This member is a 16-bit integer in both directions, unlike the 32-bit counts around it, so the
// limit cannot exceed 32767.
std::int16_t CZuGraphCtl3::GetMaxTracksNum() { return GetI2(kMaxTracksNum); }
void CZuGraphCtl3::SetMaxTracksNum(std::int16_t n) { SetProperty(kMaxTracksNum, Variant(n)); }
OLE_COLOR CZuGraphCtl3::GetGridColor() { return GetColor(kGridColor); }
void CZuGraphCtl3::SetGridColor(OLE_COLOR c) { SetProperty(kGridColor, Variant(std::uint32_t(c))); }
OLE_COLOR CZuGraphCtl3::GetGraphColor() { return GetColor(kGraphColor); }
void CZuGraphCtl3::SetGraphColor(OLE_COLOR c) { SetProperty(kGraphColor, Variant(std::uint32_t(c))); }
std::int32_t CZuGraphCtl3::GetAutoscale() { return GetI4(kAutoscale); }
void CZuGraphCtl3::SetAutoscale(std::int32_t v) { SetProperty(kAutoscale, Variant(v)); }
std::int32_t CZuGraphCtl3::GetViewTrackMarkers() { return GetI4(kViewTrackMarkers); }
void CZuGraphCtl3::SetViewTrackMarkers(std::int32_t v) { SetProperty(kViewTrackMarkers, Variant(v)); }

// Arguments are listed in the order text, x, y, alignment. The positions are 32-bit and the
// alignment 16-bit, so widening `align` would change the type the chart receives.
void CZuGraphCtl3::AddUserString(std::string_view text, std::int32_t x, std::int32_t y, std::int16_t align)
{
    InvokeMethod(kAddUserString, {WideText(text), Variant(x), Variant(y), Variant(align)});
}

std::int32_t CZuGraphCtl3::GetViewUserString() { return GetI4(kViewUserString); }
void CZuGraphCtl3::SetViewUserString(std::int32_t v) { SetProperty(kViewUserString, Variant(v)); }
OLE_COLOR CZuGraphCtl3::GetUserStringColor(std::int32_t i) { return GetColor(kUserStringColor, {Variant(i)}); }
// In an indexed write the value comes before the index list, the reverse of this method's own
// parameter order.
void CZuGraphCtl3::SetUserStringColor(std::int32_t i, OLE_COLOR c)
{
    SetProperty(kUserStringColor, Variant(std::uint32_t(c)), {Variant(i)});
}
std::string CZuGraphCtl3::GetUserStringText(std::int32_t i) { return GetText(kUserStringText, {Variant(i)}); }
void CZuGraphCtl3::SetUserStringText(std::int32_t i, std::string_view text)
{
    SetProperty(kUserStringText, WideText(text), {Variant(i)});
}
std::int32_t CZuGraphCtl3::GetUserStringPosX(std::int32_t i) { return GetI4(kUserStringPosX, {Variant(i)}); }
// SetUserStringPosX(2, 40) sends value 40 with index 2. Both are 32-bit integers, so swapping them
// would still compile and would address string 40.
void CZuGraphCtl3::SetUserStringPosX(std::int32_t i, std::int32_t x) { SetProperty(kUserStringPosX, Variant(x), {Variant(i)}); }
std::int32_t CZuGraphCtl3::GetUserStringPosY(std::int32_t i) { return GetI4(kUserStringPosY, {Variant(i)}); }
void CZuGraphCtl3::SetUserStringPosY(std::int32_t i, std::int32_t y) { SetProperty(kUserStringPosY, Variant(y), {Variant(i)}); }
void CZuGraphCtl3::RemoveUserString(std::int32_t i) { InvokeMethod(kRemoveUserString, {Variant(i)}); }
void CZuGraphCtl3::RemoveAllUserString() { InvokeMethod(kRemoveAllUserString); }
double CZuGraphCtl3::GetTMin() { return GetR8(kTMin); }
double CZuGraphCtl3::GetTMax() { return GetR8(kTMax); }
std::int32_t CZuGraphCtl3::GetDimBuffer() { return GetI4(kDimBuffer); }
void CZuGraphCtl3::SetDimBuffer(std::int32_t n) { SetProperty(kDimBuffer, Variant(n)); }
void CZuGraphCtl3::PrintGraph() { InvokeMethod(kPrintGraph); }
std::int32_t CZuGraphCtl3::GetUserStringsNum() { return GetI4(kUserStringsNum); }
void CZuGraphCtl3::AutoArrange() { InvokeMethod(kAutoArrange); }
// The code returned is also kept in LastResult, so callers may use either.
HRESULT CZuGraphCtl3::Load(std::string_view path) { return InvokeMethod(kLoad, {WideText(path)}); }
HRESULT CZuGraphCtl3::Save(std::string_view path) { return InvokeMethod(kSave, {WideText(path)}); }
HRESULT CZuGraphCtl3::SavePicture(std::string_view path, std::int32_t width, std::int32_t height, bool pdf)
{
    // The flag alone picks the member, and both take the same arguments. The extension of `path`
    // is not looked at: "a.pdf" with `pdf` false still goes to kSavePicture.
    return InvokeMethod(pdf ? kSavePdf : kSavePicture, {WideText(path), Variant(width), Variant(height)});
}
HRESULT CZuGraphCtl3::SaveMeasurements(std::string_view path) { return InvokeMethod(kSaveMeasurements, {WideText(path)}); }
double CZuGraphCtl3::GetTimeDiff() { return GetR8(kTimeDiff); }
std::int32_t CZuGraphCtl3::GetTriggerBar() { return GetI4(kTriggerBar); }
void CZuGraphCtl3::SetTriggerBar(std::int32_t v) { SetProperty(kTriggerBar, Variant(v)); }
float CZuGraphCtl3::GetTriggerPos() { return GetR4(kTriggerPos); }
// Single precision is kept on both sides: the float makes a 4-byte real variant and GetR4 reads it
// back as one.
void CZuGraphCtl3::SetTriggerPos(float v) { SetProperty(kTriggerPos, Variant(v)); }
float CZuGraphCtl3::GetXScale() { return GetR4(kXScale); }
void CZuGraphCtl3::SetXScale(float v) { SetProperty(kXScale, Variant(v)); }
double CZuGraphCtl3::GetViewRange() { return GetR8(kViewRange); }
std::int32_t CZuGraphCtl3::GetListHeight() { return GetI4(kListHeight); }
void CZuGraphCtl3::SetListHeight(std::int32_t v) { SetProperty(kListHeight, Variant(v)); }
std::int32_t CZuGraphCtl3::GetListColumnWidth(std::int32_t column) { return GetI4(kListColumnWidth, {Variant(column)}); }
void CZuGraphCtl3::SetListColumnWidth(std::int32_t column, std::int32_t v)
{
    // The width is the value and the column is the index, as with the user strings.
    SetProperty(kListColumnWidth, Variant(v), {Variant(column)});
}
void CZuGraphCtl3::SetViewRange(double v) { SetProperty(kViewRange, Variant(v)); }
std::int32_t CZuGraphCtl3::GetGraphHDim() { return GetI4(kGraphHDim); }
std::int32_t CZuGraphCtl3::GetGraphVDim() { return GetI4(kGraphVDim); }
std::int32_t CZuGraphCtl3::GetStartViewIndex() { return GetI4(kStartViewIndex); }
void CZuGraphCtl3::SetStartViewIndex(std::int32_t v) { SetProperty(kStartViewIndex, Variant(v)); }
// Index and time have separate DISPIDs, so unlike GetTrack the choice does not rest on the
// variant's type: 5 as an index and 5.0 as a time reach different members.
void CZuGraphCtl3::UpdateBarPosIndex(std::int32_t i) { InvokeMethod(kUpdateBarPosIndex, {Variant(i)}); }
void CZuGraphCtl3::UpdateBarPosTime(double t) { InvokeMethod(kUpdateBarPosTime, {Variant(t)}); }

// The time comes back through a reference argument, not as the call's result.
double CZuGraphCtl3::MapPixelToTime(std::int32_t px)
{
    double t = 0.0;
    InvokeMethod(kMapPixelToTime, {Variant(px), Variant::byRef(&t)});
    // Anything the chart wrote before failing is discarded. Since 0.0 can also be a real time,
    // check LastResult when the difference matters.
    return SUCCEEDED(m_hr) ? t : 0.0;
}

// The chart answers twice: the colour is the property's value, and a flag arrives through the
// reference argument. A returned 0 is also the colour black, so pass `found` to tell it from no
// colour.
OLE_COLOR CZuGraphCtl3::GetFirstFreeColor(bool* found)
{
    std::int32_t res = 0;
    Variant v = GetProperty(kFirstFreeColor, {Variant::byRef(&res)});
    // The flag starts at 0, so a chart that leaves it untouched counts as having found nothing.
    // `found` may be null.
    if (found)
        *found = SUCCEEDED(m_hr) && res != 0;
    // A colour of another variant type is converted first: a signed 255 becomes an unsigned 255.
    // After a failed call the variant is empty, so this step is skipped and the last line returns
    // 0.
    if (SUCCEEDED(m_hr) && v.type() != VT_UI4 && FAILED(v.changeType(VT_UI4)))
        return 0;
    return v.type() == VT_UI4 ? v.ulVal : 0;
}

std::int32_t CZuGraphCtl3::GetViewAxes() { return GetI4(kViewAxes); }
void CZuGraphCtl3::SetViewAxes(std::int32_t v) { SetProperty(kViewAxes, Variant(v)); }
std::int32_t CZuGraphCtl3::GetViewLegend() { return GetI4(kViewLegend); }
void CZuGraphCtl3::SetViewLegend(std::int32_t v) { SetProperty(kViewLegend, Variant(v)); }
std::string CZuGraphCtl3::GetTimeUnit() { return GetText(kTimeUnit, {}); }
void CZuGraphCtl3::SetTimeUnit(std::string_view unit) { SetProperty(kTimeUnit, WideText(unit)); }
std::int32_t CZuGraphCtl3::GetViewMeasurements() { return GetI4(kViewMeasurements); }
void CZuGraphCtl3::SetViewMeasurements(std::int32_t v) { SetProperty(kViewMeasurements, Variant(v)); }
// A result of 0 may be a failed call, so check LastResult before using it as an index.
std::int32_t CZuGraphCtl3::GetSelectedTrackIndex() { return GetI4(kSelectedTrackIndex); }
void CZuGraphCtl3::SetSelectedTrackIndex(std::int32_t v) { SetProperty(kSelectedTrackIndex, Variant(v)); }

} // namespace kym
