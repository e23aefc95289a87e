// The zoom arithmetic of the graph view and its undo stack: the 1-2-5 step of a range, a
// track's range widened or narrowed around its centre, the vertical part of a selection
// zoom and its inverse. Plain values only; the view applies them to the chart.
// Not thread-safe; the stack belongs to the control's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kym {

// One undo record: the chart's view before the zoom, and the kind's two vertical values
// (1.0 and 1.0 for a horizontal zoom, the track's Min and Max before a vertical one, the
// selection's bottom and top as fractions of the chart height for a selection).
struct ZoomRecord {
    std::int32_t startIndex = 0;
    double viewRange = 0.0;
    double b = 1.0;
    double c = 1.0;
    std::optional<std::string> trackName; // the track a per-track zoom changed
};

// Last in, first out, unbounded.
class ZoomUndoStack {
public:
    void push(ZoomRecord record) { m_records.push_back(std::move(record)); }
    std::optional<ZoomRecord> pop();
    void clear() { m_records.clear(); }
    bool empty() const { return m_records.empty(); }
    std::size_t size() const { return m_records.size(); }

private:
    std::vector<ZoomRecord> m_records;
};

struct ValueRange {
    double min = 0.0;
    double max = 0.0;
    friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// The next range of the 1-2-5 sequence from r, in or out. The exponent and the mantissa are
// truncated toward zero, so ranges below 1 keep the exponent 0 until they fall below 0.1.
// A range that is zero, negative or not a number gives 0.
double ZoomStep(double r, bool zoomIn);

// The track's range resized to ZoomStep of its width, around its centre.
ValueRange ZoomTrackRange(ValueRange range, bool zoomIn);

// The vertical part of a selection zoom: vb and vt are the selection's bottom and top as
// fractions of the chart height. Both new limits come from the range before the change.
ValueRange SelectTrackRange(ValueRange range, double vb, double vt);
// The range SelectTrackRange(range, b, c) came from. Unchanged when b equals c, or when b
// is 0 (no selection leads there).
ValueRange UnselectTrackRange(ValueRange range, double b, double c);

// Centre track: the data extremes made symmetric about zero, with a 10 % margin.
ValueRange CentreTrackRange(double minValue, double maxValue);

} // namespace kym
