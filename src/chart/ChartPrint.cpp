/*
 * Prints the chart on one page: the graph fills the upper three quarters, and the track list
 * follows as a table below it. The model is switched to page layout, painted into a page-sized
 * bitmap that is copied to the printer in one go, and then laid out again for its window. The
 * table code measures its texts on the same canvas it draws on, and each drawing function returns
 * the y below its last row so that the next block can follow.
 */
#include "chart/ChartPrint.h"

#include "chart/ChartRender.h"

#include <algorithm>

namespace kym {

void printGraph(ChartModel& model, const TrackListTexts& table, UiServices& ui, WindowHandle owner)
{
    PrintDialogRequest request;
    request.owner = owner;
    request.allowSelection = false;
    request.allowPageRange = false;
    request.allowPrintToFile = false;
    request.copies = 1;
    std::shared_ptr<Printer> printer = ui.printDialog(request);
    // No printer from the dialog means nothing is printed and no message appears; only a failed
    // start is reported.
    if (printer && !printPage(model, table, *printer)) {
        std::string text = "The print could not start.";
        if (const std::string why = printer->lastError(); !why.empty())
            text += "\n" + why;
        ui.messageBox(owner, text, "Print", MB_OK | MB_ICONERROR);
    }
}

bool printPage(ChartModel& model, const TrackListTexts& table, Printer& printer)
{
    // Nothing of the screen's layout changes before the page has started: a print that
    // cannot start leaves the chart and its cursors as they were.
    if (!printer.startDoc("Graph print") || !printer.startPage()) {
        printer.endDoc();
        return false;
    }
    const Size page = printer.pageSize();
    const int w = page.cx;
    const int h = page.cy;
    // Divides before multiplying, so q is a multiple of 3 just under three quarters: h = 3299
    // gives 824 * 3 = 2472.
    const int q = (h / 4) * 3;

    model.setPrinting(true);
    model.setDrawScale(20.0, 20.0);
    // The printed texts: four times a screen font, which grows with the page's dpi.
    model.setTextScale(printFontScale(printer.dpi()) * std::max(printer.dpi(), 1) / 96.0);
    model.layout(w, q);
    if (Canvas* target = printer.canvas(); target && w > 0 && h > 0) {
        std::unique_ptr<Canvas> bitmap = target->createOffscreen(w, h);
        bitmap->fillRect({0, 0, w, h}, sysColor(SysColor::Window));
        ChartPaint paint;
        paint.area = {0, 0, w, h};
        paint.printing = true;
        paint.stringArea = {0, 0, w, q}; // the graph's part of the page; the table is below
        paint.offscreen = false; // the page's bitmap is already off screen
        paint.storeMarkerRects = false;
        paint.dpi = printer.dpi();
        ChartRender::paint(*bitmap, model, paint);
        // The row texts are fetched only here, so a print that cannot start never asks for them.
        drawListTable(*bitmap, table ? table() : TrackListTable{}, q, w, printer.dpi());
        target->copyFrom(*bitmap, 0, 0);
    }
    model.setPrinting(false);
    printer.endPage();
    printer.endDoc();
    // Both scales and the printing flag must be back to their screen values before the layout
    // below, which would otherwise work with the page's settings.
    model.setDrawScale(1.0, 1.0);
    model.setTextScale(1.0);
    model.layout(model.clientWidth(), model.clientHeight());
    return true;
}

int drawListTable(Canvas& canvas, const TrackListTable& table, int y0, int w, int dpi)
{
    std::vector<int> chart;
    for (int c = 0; c < kChartListColumns; ++c)
        chart.push_back(c);
    int bottom = drawListColumns(canvas, table, chart, y0, w, dpi);
    if (table.columns < kListColumns)
        return bottom;
    // The measurement columns get a second table, which repeats track, colour and unit so that its
    // rows can be read alone.
    std::vector<int> measures{kColTrack, kColColor, kColUm};
    for (int c = kColMeasMin; c < kListColumns; ++c)
        measures.push_back(c);
    // Below the first, half a line apart.
    canvas.save();
    // The same font as in drawListColumns, so the gap is half of the line height used there.
    int k = printFontScale(dpi);
    canvas.selectFont(canvas.font().enlarged(k, k).withWeight(400));
    const int gap = canvas.textExtent("Ap").cy / 2;
    canvas.restore();
    return drawListColumns(canvas, table, measures, bottom + gap, w, dpi);
}

int drawListColumns(Canvas& canvas, const TrackListTable& table, const std::vector<int>& columns, int y0, int w,
                    int dpi)
{
    canvas.save();
    int k = printFontScale(dpi);
    canvas.selectFont(canvas.font().enlarged(k, k).withWeight(400));
    canvas.setBkMode(BkMode::Transparent);
    canvas.setTextColor(RGB(0, 0, 0));
    const int L = canvas.textExtent("Ap").cy;

    std::array<int, kListColumns> widths{};
    int sum = 0;
    for (int c : columns) {
        int widest = canvas.textExtent(table.headers[size_t(c)]).cx;
        for (const TrackListRow& row : table.rows)
            widest = std::max(widest, canvas.textExtent(row.cells[size_t(c)]).cx);
        // The widest of header and cells, plus 10 pixels between columns.
        widths[size_t(c)] = widest + 10;
        sum += widths[size_t(c)];
    }
    // Stretched to the page, never narrowed.
    const double scale = sum > 0 ? double(w) / double(std::min(sum, w)) : 1.0;

    canvas.selectPen(Pen::solid(RGB(0, 0, 0)));
    for (int y : {y0, y0 + L}) {
        canvas.moveTo(20, y);
        canvas.lineTo(w - 40, y);
    }
    // Column positions add up unscaled and are scaled when drawn: at scale 2 a first column of
    // width 100 starts at 40, the next at 240. The header passes no colour, so its colour column
    // is printed as text.
    auto drawRow = [&](int y, const std::array<std::string, kListColumns>& cells, const OleColor* colour) {
        int left = 20;
        for (int c : columns) {
            const int x = int(left * scale);
            const int cw = int(widths[size_t(c)] * scale);
            left += widths[size_t(c)];
            if (c == kColColor && colour) {
                canvas.selectPen(Pen::solid(*colour));
                canvas.selectBrush(Brush::solid(*colour));
                canvas.rectangle({x, y, x + cw - 20, y + L});
                continue;
            }
            canvas.drawText({x, y, x + cw, y + L}, cells[size_t(c)], DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
    };
    drawRow(y0, table.headers, nullptr);
    int y = y0 + L + 10;
    for (const TrackListRow& row : table.rows) {
        drawRow(y, row.cells, &row.color);
        y += L;
    }
    canvas.restore();
    return y;
}

} // namespace kym
