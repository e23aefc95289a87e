// The client side of the chart control (src/chart/ZuGraphCtl3.h is the control itself):
// CZuGraphCtl3, the chart as its container calls it. Create() makes the chart by its class id
// through the class registry; every member then goes to the chart by its
// DISPID with the argument types of the chart's interface. Without a window the chart has
// no track collection, so the track members fail until CZuGraphCtrl has created it.
// Chart's (GUI) thread only; each call keeps its result code (LastResult), no exceptions.
#pragma once

#include "graphic/Track3Client.h"

namespace kym {

class CZuGraphCtl3 : public CDispatchDriver {
public:
    using CDispatchDriver::CDispatchDriver;

    // Creates a new chart (and releases one held before); the creation result.
    HRESULT Create();

    std::int32_t GetGrid();
    void SetGrid(std::int32_t v);
    std::int32_t GetViewList();
    void SetViewList(std::int32_t v);
    CTrackCollection3 GetTracks();
    std::int32_t GetSplitTracks();
    void SetSplitTracks(std::int32_t v);
    std::int32_t GetMeasureBar();
    void SetMeasureBar(std::int32_t v);
    std::int32_t GetViewTimePosBar();
    void SetViewTimePosBar(std::int32_t v);
    void AddTrack(std::string_view name);
    std::int32_t GetDragDropEnable();
    void SetDragDropEnable(std::int32_t v);
    void Update();
    void RemoveSelectedTracks();
    void RemoveAllTracks();
    // By 0-based position or by name; an empty track when there is none.
    CTrack3 GetTrack(std::int32_t index);
    CTrack3 GetTrack(std::string_view name);
    CTrack3 GetSelectedTrack();
    std::int32_t GetViewAcquisitions();
    void SetViewAcquisitions(std::int32_t v);
    double GetTimeDiv();
    void SetTimeDiv(double v);
    void Reset();
    void RemoveTrack(std::int32_t index);
    std::int32_t GetTracksNo();
    double GetGraphRange();
    OLE_COLOR GetBackColor();
    void SetBackColor(OLE_COLOR c);
    std::int16_t GetMaxTracksNum();
    void SetMaxTracksNum(std::int16_t n);
    OLE_COLOR GetGridColor();
    void SetGridColor(OLE_COLOR c);
    OLE_COLOR GetGraphColor();
    void SetGraphColor(OLE_COLOR c);
    std::int32_t GetAutoscale();
    void SetAutoscale(std::int32_t v);
    std::int32_t GetViewTrackMarkers();
    void SetViewTrackMarkers(std::int32_t v);
    void AddUserString(std::string_view text, std::int32_t x, std::int32_t y, std::int16_t align);
    std::int32_t GetViewUserString();
    void SetViewUserString(std::int32_t v);
    // User strings are 1-based.
    OLE_COLOR GetUserStringColor(std::int32_t index);
    void SetUserStringColor(std::int32_t index, OLE_COLOR c);
    std::string GetUserStringText(std::int32_t index);
    void SetUserStringText(std::int32_t index, std::string_view text);
    std::int32_t GetUserStringPosX(std::int32_t index);
    void SetUserStringPosX(std::int32_t index, std::int32_t x);
    std::int32_t GetUserStringPosY(std::int32_t index);
    void SetUserStringPosY(std::int32_t index, std::int32_t y);
    void RemoveUserString(std::int32_t index);
    void RemoveAllUserString();
    double GetTMin();
    double GetTMax();
    std::int32_t GetDimBuffer();
    void SetDimBuffer(std::int32_t n);
    void PrintGraph();
    std::int32_t GetUserStringsNum();
    void AutoArrange();
    // The chart's file (tab-separated text); the call's result code.
    HRESULT Load(std::string_view path);
    HRESULT Save(std::string_view path);
    // The view as the window shows it, to a PNG or a one-page PDF; 0 x 0 takes the window's size.
    HRESULT SavePicture(std::string_view path, std::int32_t width, std::int32_t height, bool pdf);
    // The track list's measurements as CSV.
    HRESULT SaveMeasurements(std::string_view path);
    double GetTimeDiff();
    std::int32_t GetTriggerBar();
    void SetTriggerBar(std::int32_t v);
    float GetTriggerPos();
    void SetTriggerPos(float v);
    float GetXScale();
    void SetXScale(float v);
    double GetViewRange();
    void SetViewRange(double v);
    std::int32_t GetGraphHDim();
    std::int32_t GetGraphVDim();
    std::int32_t GetListHeight();
    void SetListHeight(std::int32_t v);
    std::int32_t GetListColumnWidth(std::int32_t column);
    void SetListColumnWidth(std::int32_t column, std::int32_t v);
    std::int32_t GetStartViewIndex();
    void SetStartViewIndex(std::int32_t v);
    void UpdateBarPosIndex(std::int32_t startIndex);
    void UpdateBarPosTime(double t);
    double MapPixelToTime(std::int32_t px);
    // The first colour no track uses; `found` tells whether there was one.
    OLE_COLOR GetFirstFreeColor(bool* found = nullptr);
    // Beyond the chart's own members: value and time axes, legend, the unit of user times
    // and the track list's measurement columns.
    std::int32_t GetViewAxes();
    void SetViewAxes(std::int32_t v);
    std::int32_t GetViewLegend();
    void SetViewLegend(std::int32_t v);
    std::string GetTimeUnit();
    void SetTimeUnit(std::string_view unit);
    std::int32_t GetViewMeasurements();
    void SetViewMeasurements(std::int32_t v);
    std::int32_t GetSelectedTrackIndex();
    void SetSelectedTrackIndex(std::int32_t v);
};

} // namespace kym
