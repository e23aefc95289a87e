// ChartPrint: the chart on one printed page, the graph as drawn on screen with the
// printing adjustments in the upper three quarters and the track list as a table below.
// Single-threaded (the chart's window thread); printing never fails, whatever the
// printer answers.
#pragma once

#include "chart/ChartModel.h"
#include "chart/TrackListTable.h"

#include "platform/ui/UiServices.h"

#include <functional>

namespace kym {

// The list's texts as they are once the page is laid out (the layout refreshes the
// cursor columns).
using TrackListTexts = std::function<TrackListTable()>;

// Shows the print dialog owned by `owner` and prints one page; nothing when cancelled.
void printGraph(ChartModel& model, const TrackListTexts& table, UiServices& ui, WindowHandle owner);

// The document "Graph print" of one page on a printer already chosen; afterwards the chart
// is laid out for its window again.
// False, with the model untouched, when the printer cannot start the page.
bool printPage(ChartModel& model, const TrackListTexts& table, Printer& printer);

// The list's chart columns as a table from y0 down, stretched to the page width `w`; then,
// while the table holds the measurement columns, a second table of the track's name, colour
// and unit with the measurements below it. Returns the bottom of what was drawn.
int drawListTable(Canvas& canvas, const TrackListTable& table, int y0, int w, int dpi);
// One table of the given columns.
int drawListColumns(Canvas& canvas, const TrackListTable& table, const std::vector<int>& columns, int y0, int w,
                    int dpi);

} // namespace kym
