// The client side of the chart's tracks (src/chart/Track3.h is the chart's own): CTrack3
// and CTrackCollection3 wrap ITrack3 and ITrackCollection3, called only by DISPID. A track
// reference stays valid only while the track is in its chart. Contract as CDispatchDriver: chart's thread only, last result kept, no exceptions.
#pragma once

#include "graphic/DispatchDriver.h"

#include <span>

namespace kym {

class CTrack3 : public CDispatchDriver {
public:
    using CDispatchDriver::CDispatchDriver;
    explicit CTrack3(ComPtr<IDispatch> dispatch) : CDispatchDriver(dispatch.get()) {}

    std::string GetName();
    void SetName(std::string_view name);
    std::string GetUm();
    void SetUm(std::string_view unit);
    double GetMin();
    void SetMin(double v);
    double GetMax();
    void SetMax(double v);
    double GetOffset();
    void SetOffset(double v);
    OLE_COLOR GetColor();
    void SetColor(OLE_COLOR c);
    std::int32_t GetDimBuffer();
    void SetDimBuffer(std::int32_t n);
    void Reset();
    // One point (value, time); by DISPID the reals travel by reference.
    void AddSample(double value, double time);
    // `data` and `time` of the same length; they travel as arrays of reals.
    void AddSamples(std::span<const double> data, std::span<const double> time);
    std::int32_t GetSamplesNum();
    double GetScale();
    void SetScale(double v);
    void SetRange(double min, double max);
    Variant GetUserData();
    void SetUserData(const Variant& v);
    // Up to data.size() points from sample `from` on.
    void GetSamples(std::int32_t from, std::span<double> data, std::span<double> time);
    ComPtr<IDispatch> GetGraphControl();
    double GetMaxValue();
    double GetMinValue();
    double GetSampleFromTime(double time);
    std::int32_t GetDigitalView();
    void SetDigitalView(std::int32_t v);
    std::string GetNote();
    void SetNote(std::string_view note);
    std::int32_t GetShow();
    void SetShow(std::int32_t v);
    double GetTotalTime();
};

class CTrackCollection3 : public CDispatchDriver {
public:
    using CDispatchDriver::CDispatchDriver;
    explicit CTrackCollection3(ComPtr<IDispatch> dispatch) : CDispatchDriver(dispatch.get()) {}

    std::int32_t GetCount();
    // 1-based, as the chart counts its collection; an empty track outside 1 … Count.
    CTrack3 GetItem(std::int32_t index);
    void AddTrack(std::string_view name);
    // 0-based.
    void Remove(std::int32_t index);
    void RemoveAll();
};

} // namespace kym
