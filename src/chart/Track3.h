// Track3: one curve of the chart, a fixed-capacity ring of (time, value) samples with the
// settings that label, colour and scale it. Created and owned by TrackCollection3.
// Single-threaded (the chart's window thread); members never throw.
#pragma once

#include "chart/ChartDefs.h"
#include "chart/ErrorInfoSupport.h"
#include "chart/TrackEnvelope.h"
#include "chart/ZuGraph3Lib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kym {

// What a track tells the chart that holds it.
class TrackOwner {
public:
    virtual void refreshTrackRows() = 0; // a property shown in the track list changed
    virtual void repaint() = 0;          // the curve must be drawn again
    virtual IDispatch* graphControl() { return nullptr; } // the chart's own interface
protected:
    ~TrackOwner() = default;
};

// The collection holds one reference; callers handed the track hold others, so a removed
// track stays valid (detached from the chart) while anyone still refers to it.
class Track3 : public DispatchImpl<ITrack3>, public ErrorInfoSupport<ITrack3> {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<ITrack3>)

    Track3();
    ~Track3() override = default;

    // ITrack3
    HRESULT get_Name(BSTR* v) override;
    HRESULT put_Name(BSTR v) override;
    HRESULT get_Um(BSTR* v) override;
    HRESULT put_Um(BSTR v) override;
    HRESULT get_Min(double* v) override;
    HRESULT put_Min(double v) override;
    HRESULT get_Max(double* v) override;
    HRESULT put_Max(double v) override;
    HRESULT get_Offset(double* v) override;
    HRESULT put_Offset(double v) override;
    HRESULT get_Color(OLE_COLOR* v) override;
    HRESULT put_Color(OLE_COLOR v) override;
    HRESULT get_DimBuffer(std::int32_t* v) override;
    HRESULT put_DimBuffer(std::int32_t v) override;
    HRESULT Reset() override;
    HRESULT AddSamples(std::int32_t num, double* data, double* time) override;
    HRESULT get_SamplesNum(std::int32_t* v) override;
    HRESULT get_Scale(double* v) override;
    HRESULT put_Scale(double v) override;
    HRESULT SetRange(double min, double max) override;
    HRESULT get_UserData(VARIANT* v) override;
    HRESULT put_UserData(VARIANT v) override;
    HRESULT GetSamples(std::int32_t num, std::int32_t from, double* data, double* time) override;
    HRESULT AddSamplesV(VARIANT data, VARIANT time) override;
    HRESULT GetSamplesV(std::int32_t num, std::int32_t from, VARIANT* data, VARIANT* time) override;
    HRESULT get_GraphControl(IDispatch** v) override;
    HRESULT put_GraphControl(IDispatch* v) override;
    HRESULT get_MaxValue(double* v) override;
    HRESULT get_MinValue(double* v) override;
    HRESULT get_SampleFromTime(double time, double* v) override;
    HRESULT get_DigitalView(std::int32_t* v) override;
    HRESULT put_DigitalView(std::int32_t v) override;
    HRESULT get_Note(BSTR* v) override;
    HRESULT put_Note(BSTR v) override;
    HRESULT get_Show(std::int32_t* v) override;
    HRESULT put_Show(std::int32_t v) override;
    HRESULT get_TotalTime(double* v) override;

    // Called by DISPID, AddSamples and GetSamples get their reals by reference or as
    // arrays, never more than those hold.
    HRESULT Invoke(DISPID id, const Guid& riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, std::uint32_t* argErr) override;

    // Properties as the interface reads and writes them.
    const std::u16string& name() const { return m_name; }
    void putName(std::u16string v);
    const std::u16string& um() const { return m_um; }
    void putUm(std::u16string v);
    const std::u16string& note() const { return m_note; }
    void putNote(std::u16string v);
    OleColor color() const { return m_color; }
    void putColor(OleColor v);
    double min() const { return m_min; }
    void putMin(double v);
    double max() const { return m_max; }
    void putMax(double v);
    double offset() const { return m_offset; }
    void putOffset(double v);
    double scale() const { return m_scale; }
    void putScale(double v);
    double minValue() const { return m_minValue; }
    double maxValue() const { return m_maxValue; }
    int32_t dimBuffer() const { return m_dimBuffer; }
    void putDimBuffer(int32_t v); // clamped to 1..kMaxDimBuffer, then Reset
    // A zero-filled buffer of n slots for a ring, on huge pages where the system gives them
    // (a ring of millions of samples is otherwise that many page faults). Throws
    // std::bad_alloc like any vector.
    static std::vector<double> newRingBuffer(int32_t n);
    // Asks for huge pages for the whole 2 MB pages inside [p, p + n), before they are touched.
    static void adviseHugePages(void* p, size_t n);
    // Takes buffers of n slots each (made by the caller, who may fail to) and resets.
    void adoptBuffers(int32_t n, std::vector<double> values, std::vector<double> times) noexcept;
    int32_t samplesNum() const { return m_samplesNum; }
    int32_t digitalView() const { return m_digitalView; }
    void putDigitalView(int32_t v) { m_digitalView = v; }
    int32_t show() const { return m_show; }
    void putShow(int32_t v);

    void reset();
    void addSamples(int32_t num, const double* data, const double* time);
    void getSamples(int32_t num, int32_t from, double* data, double* time) const;
    void setRange(double min, double max);
    double sampleFromTime(double t) const;
    double totalTime() const;

    // Internal operations of the chart.
    double valueAt(int32_t i) const { return inRing(i) ? m_values[size_t(i)] : 0.0; }
    double timeAt(int32_t i) const { return inRing(i) ? m_times[size_t(i)] : 0.0; }
    // The whole ring, in ring order (DimBuffer slots; empty when allocation failed).
    const std::vector<double>& ringValues() const { return m_values; }
    const std::vector<double>& ringTimes() const { return m_times; }
    void setAutoFit(bool flag);
    bool autoFit() const { return m_autoFit; }
    void updateRange(int32_t count, const double* data, bool refit);
    int32_t indexOfTime(double t) const;
    double nearestSampleTime(double t) const;
    void setWriteIndex(int32_t i);
    void setWrapped(bool w)
    {
        m_wrapped = w;
        updateSamplesNum();
        touchData();
    }
    int32_t writeIndex() const { return m_writeIndex; }
    bool wrapped() const { return m_wrapped; }
    bool empty() const { return m_empty; }
    // Number of ring slots in use: DimBuffer once wrapped, else writeIndex + 1.
    int32_t ringSpan() const { return m_wrapped ? m_dimBuffer : m_writeIndex + 1; }
    const ChartRect& zeroMarkRect() const { return m_zeroMarkRect; }
    void setZeroMarkRect(const ChartRect& r) { m_zeroMarkRect = r; }
    bool zeroMarkHit(int x, int y) const { return m_zeroMarkRect.contains(x, y); }
    // The min/max pyramid of the ring, up to date; null when it could not be made.
    const TrackEnvelope* envelope() const
    {
        return m_envelope.sync(m_values.data(), m_times.data()) ? &m_envelope : nullptr;
    }
    const double* values() const { return m_values.data(); }
    const double* times() const { return m_times.data(); }
    // Changes whenever the ring's samples or its indices do; never the same for two states
    // of any two tracks, so a frame drawn from them can tell it is out of date.
    std::uint64_t dataRevision() const { return m_dataRevision; }

    // The chart that holds the track; not reference-counted. Null once removed.
    TrackOwner* owner() const { return m_owner; }
    void setOwner(TrackOwner* owner) { m_owner = owner; }

protected:
    void* queryInterfaceExtra(const Guid& iid) override;

private:
    bool inRing(int32_t i) const { return i >= 0 && i < m_dimBuffer; }
    void refreshList() const;
    void updateSamplesNum() { m_samplesNum = m_empty ? 0 : ringSpan(); }
    void touchData();
    void fitToExtremes(); // Min/Max from the extremes plus the autoscale margin
    void resetState();    // Reset without touching the buffers
    bool ringExtremes(double& lo, double& hi);
    // Ring indices from `from` down to `to` (from >= to) whose times are all above t, read
    // from the envelope where whole blocks are in time order: where a backward search for
    // a time <= t goes on. Returns `from` when no block can be skipped.
    int32_t skipLaterBack(int32_t from, int32_t to, double t) const;
    // The first index from `from` on, below `limit`, where a forward scan must look again:
    // whole blocks in time order are passed when their times all lie above t (while
    // nothing at or before t has been seen) or all below t (which counts as seen).
    int32_t skipForward(int32_t from, int32_t limit, double t, bool& seenBefore) const;

    std::u16string m_name = u"Track";
    std::u16string m_um = u"...";
    std::u16string m_note = u"...";
    Variant m_userData;
    OleColor m_color = 200;
    double m_min = kUnset;
    double m_max = kUnset;
    double m_maxValue = kUnset;
    double m_minValue = kUnset;
    double m_offset = 0.0;
    int32_t m_dimBuffer = 1000;
    int32_t m_samplesNum = 0;
    int32_t m_writeIndex = 0;
    bool m_wrapped = false;
    bool m_autoFit = true;
    bool m_empty = true;
    int32_t m_digitalView = 1;
    int32_t m_show = 1;
    ChartRect m_zeroMarkRect;
    std::vector<double> m_values;
    std::vector<double> m_times;
    mutable TrackEnvelope m_envelope; // catches up with the ring when it is read
    std::uint64_t m_dataRevision = 0;
    double m_scale = 1.0;
    TrackOwner* m_owner = nullptr;
};

} // namespace kym
