// Shared by the dialog tests: an acquisition over a stand-in for the loaded definitions,
// a chart stand-in that records what reached it, and the decimal-comma locale.
#pragma once

#include "dialogs/TracksChart.h"
#include "tests/harness/AcqTestSupport.h"
#include "tests/harness/DecimalComma.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace kym::test {

// Definitions with four samplable signals (one also triggers), a trigger-only bit signal
// and a scaled unsigned 16-bit trigger signal.
struct DialogDefs {
    // The pointers below come from owner.Add, and NewAcquisition hands out the address of owner.
    // Keep a DialogDefs alive longer than the acquisitions made from it.
    FakeOwner owner;
    const SIGN_REC* speed = nullptr;   // int16, sample and trigger
    const SIGN_REC* torque = nullptr;  // float
    const SIGN_REC* current = nullptr; // uint16
    const SIGN_REC* angle = nullptr;   // int32
    const SIGN_REC* voltage = nullptr; // int16
    const SIGN_REC* edge = nullptr;    // bit, trigger only
    const SIGN_REC* level = nullptr;   // uint16 × 2, trigger only

    DialogDefs()
    {
        speed = owner.Add(MakeSignal("Speed", 1, kTrgSampleAndTrigger, kTypeInt16));
        torque = owner.Add(MakeSignal("torque", 2, kTrgSampleOnly, kTypeFloat));
        current = owner.Add(MakeSignal("Current", 3, kTrgSampleOnly, kTypeUInt16));
        angle = owner.Add(MakeSignal("Angle", 4, kTrgSampleOnly, kTypeInt32));
        voltage = owner.Add(MakeSignal("Voltage", 5, kTrgSampleOnly, kTypeInt16));
        edge = owner.Add(MakeSignal("Edge", 6, kTrgTriggerOnly, kTypeBit));
        // The scale is set before Add. With it a level typed as 300 is stored as 300 / 2 = 150,
        // which the trigger page test relies on.
        SIGN_REC scaled = MakeSignal("Level", 7, kTrgTriggerOnly, kTypeUInt16);
        scaled.scale = 2.0;
        level = owner.Add(scaled);
    }

    std::unique_ptr<AcquisitionRecord> NewAcquisition()
    {
        auto acq = std::make_unique<AcquisitionRecord>("C:\\defs\\drive.osc");
        acq->SetName("Acquisition1");
        acq->SetManager(&owner);
        return acq;
    }
};

// A chart whose tracks and settings are plain values; counts Update calls.
class FakeChart : public TracksChart {
public:
    // Compares as a whole, including the update count, so a test can copy it before an action and
    // check that nothing at all moved.
    struct State {
        std::vector<ChartTrackProps> tracks;
        int32_t points = 0, grid = 0, measureBar = 0;
        double timeDivStored = 10.0; // stored units
        float xScale = 1.0f;
        double timeDiff = 0.0;
        // The two keys present here are the user strings that exist. The "?" shows that a string
        // has not been written since the chart was made.
        std::map<int, std::string> userStrings{{1, "?"}, {2, "?"}};
        int updates = 0;
        bool operator==(const State&) const = default;
    };
    State s;

    int32_t TracksNo() override { return int32_t(s.tracks.size()); }
    std::unique_ptr<ChartTrack> Track(int32_t i) override
    {
        if (i < 0 || i >= TracksNo())
            return nullptr;
        // The handle keeps the chart's address and an index, not a copy, so it reads live values.
        // It must not outlive the chart, and removing tracks can leave its index out of range.
        return std::make_unique<Ref>(this, i);
    }
    int32_t ViewAcquisitions() override { return s.points; }
    int32_t Grid() override { return s.grid; }
    int32_t MeasureBar() override { return s.measureBar; }
    // Converts stored units to user units, so 40 stored at an x scale of 2 reads as 20. A scale of
    // 0 returns the stored value and avoids the division.
    double TimeDiv() override { return s.xScale != 0 ? s.timeDivStored / s.xScale : s.timeDivStored; }
    float XScale() override { return s.xScale; }
    double TimeDiff() override { return s.timeDiff; }
    void SetViewAcquisitions(int32_t v) override { s.points = v; }
    void SetGrid(int32_t v) override { s.grid = v; }
    void SetMeasureBar(int32_t v) override { s.measureBar = v; }
    // Takes stored units and applies no scale, so with a scale other than 1 the value read back
    // through TimeDiv differs from the one set.
    void SetTimeDiv(double v) override { s.timeDivStored = v; }
    void SetUserStringText(int32_t i, const std::string& t) override
    {
        // Without this check, operator[] would create a string for an unknown index, and a write
        // to a wrong index would go unnoticed.
        if (s.userStrings.count(i))
            s.userStrings[i] = t;
    }
    void Update() override { ++s.updates; }

private:
    struct Ref : ChartTrack {
        Ref(FakeChart* c, int i) : chart(c), index(i) {}
        ChartTrackProps Read() override { return chart->s.tracks[std::size_t(index)]; }
        void Write(const ChartTrackProps& p) override
        {
            // Copies just the fields a user can edit. The name and the data range belong to the
            // chart, so changes to them in p are dropped.
            ChartTrackProps& t = chart->s.tracks[std::size_t(index)];
            t.color = p.color;
            t.unit = p.unit;
            t.min = p.min;
            t.max = p.max;
            t.digital = p.digital;
            t.show = p.show;
        }
        FakeChart* chart;
        int index;
    };
};

// The visible range (min, max) and the range of the samples (dataMin, dataMax) are separate, so a
// test can give a track data that lies outside its view.
inline ChartTrackProps MakeTrack(const char* name, double min, double max, double dataMin, double dataMax)
{
    ChartTrackProps p;
    p.name = name;
    p.unit = "V";
    p.min = min;
    p.max = max;
    p.dataMin = dataMin;
    p.dataMax = dataMax;
    p.color = RGB(255, 255, 0);
    p.digital = 0;
    p.show = 1;
    return p;
}


} // namespace kym::test
