// ChartInteraction: what the chart does with the mouse, the keyboard, dropped text and the
// track list without a window: dragging the three measuring cursors, dragging a track's
// zero marker, the selection rectangle, the cursor value columns of the list, and the
// events these report to the container. Coordinates are the chart window's client pixels
// (list events: the list's own). Single-threaded (the chart's window thread); events are
// fired synchronously, so a sink's handler runs before the call returns.
#pragma once

#include "chart/ChartModel.h"
#include "chart/TrackList.h"

#include "platform/automation/Automation.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kym {

// What the interaction needs of the control and its window.
class InteractionHost {
public:
    virtual ~InteractionHost() = default;
    virtual void fire(DISPID event, std::initializer_list<Variant> args) = 0;
    virtual void invalidate() = 0;
    virtual void cellsChanged() {}   // cells of the track list were rewritten
    virtual void focusChart() {}     // give the keyboard focus to the chart window
};

enum class DropEffect { None, Copy, Move, Link };

class ChartInteraction {
public:
    ChartInteraction(ChartModel& model, TrackList& list, InteractionHost& host)
        : m_model(model), m_list(list), m_host(host)
    {
    }

    // Mouse on the chart window.
    void leftButtonDown(int32_t x, int32_t y);
    void mouseMove(int32_t x, int32_t y);
    void leftButtonUp(int32_t x, int32_t y);
    void rightButtonUp(int32_t x, int32_t y);
    void graphContextMenu(int32_t screenX, int32_t screenY);
    // A key pressed on the chart window: Escape cancels a selection. True when it was used.
    bool keyDown(int32_t vKey);

    // Drag and drop of text onto the chart window.
    DropEffect dragEnter(bool hasText, bool ctrl, bool shift);
    DropEffect dragOver() const;
    DropEffect drop(bool hasText, const std::u16string& text);

    // The track list.
    void rowSelected(int32_t row);
    void listKeyDown(int32_t vKey);
    void listContextMenu(int32_t screenX, int32_t screenY);
    void listDblClick(int32_t x, int32_t y);

    // Cursor value columns: the blue and red ones together, or one of them.
    void refreshCursorColumns();
    void refreshCursorColumn(CursorId id);

    // State read by drawing and tests.
    int32_t draggedCursor() const { return m_draggedCursor; }
    bool zeroDragging() const { return m_zeroTrack != nullptr; }
    bool selecting() const { return m_selecting; }
    // The selection's outline in client pixels, corners ordered.
    ChartRect selectionRect() const;
    // Whether the mouse is held by a drag (the window captures it meanwhile).
    bool captured() const { return m_draggedCursor != 0 || m_zeroTrack || m_selecting; }

private:
    void dragVerticalCursor(MeasureCursor& c, int32_t x);
    void dragHorizontalCursor(MeasureCursor& c, int32_t y);
    void fireHorizontalValues();
    bool inChart(const Track3* track) const;

    ChartModel& m_model;
    TrackList& m_list;
    InteractionHost& m_host;

    int32_t m_draggedCursor = 0;
    Track3* m_zeroTrack = nullptr;
    int32_t m_zeroStartY = 0;
    double m_zeroScale = 0.0;
    double m_zeroMin = 0.0;
    bool m_selecting = false;
    int32_t m_selX0 = 0, m_selY0 = 0, m_selX1 = 0, m_selY1 = 0;
    bool m_dragHasText = false;
};

} // namespace kym
