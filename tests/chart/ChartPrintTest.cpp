// Printing the chart: the page layout, what printing leaves out and adds, the list table.
#include "ChartPaintFixture.h"

#include "chart/ChartPrint.h"

#include "platform/ui/ScriptedUiServices.h"

namespace kym {
namespace {

using test::PaintedChart;

TrackListTable tableOf(const ChartModel& m)
{
    TrackListTable t;
    for (int i = 0; i < m.tracksNo(); ++i)
        t.rows.push_back(trackRowTexts(*m.track(i), m.divPerTrack()));
    return t;
}

struct Printed {
    PaintedChart chart{600, 400};
    std::shared_ptr<RecordingPrinter> printer;
    ScriptedUiServices ui;

    explicit Printed(int w = 1600, int h = 4800, int dpi = 600) : printer(std::make_shared<RecordingPrinter>(w, h, dpi))
    {
        ui.setFailureHandler([](const std::string& m) { ADD_FAILURE() << m; });
    }
    const RecordingCanvas& page() const { return *printer->pages().at(0); }
    void print()
    {
        ui.answerPrint(printer);
        printGraph(chart.model, [this] { return tableOf(chart.model); }, ui, WindowHandle{this});
    }
    std::vector<CanvasCall> calls(CanvasOp op) const { return page().calls(op); }
};

TEST(ChartPrint, GraphOnTheUpperThreeQuartersTableBelowThenTheWindowLayoutAgain)
{
    Printed p;
    Track3& t = p.chart.add({{0, 1}, {50, 3}, {100, 2}});
    p.chart.model.putViewRange(100);
    p.chart.model.putBackColor(RGB(0, 0, 0));
    const ChartRect windowGraph = p.chart.g();
    p.print();

    ASSERT_EQ(p.ui.shown().size(), 1u);
    EXPECT_EQ(p.ui.shown()[0].kind, UiKind::Print);
    EXPECT_EQ(p.ui.shown()[0].flags, 0u); // no selection, pages or print to file
    EXPECT_EQ(p.ui.shown()[0].owner, WindowHandle{&p});
    EXPECT_EQ(p.printer->docName(), "Graph print");
    ASSERT_EQ(p.printer->pages().size(), 1u);
    EXPECT_TRUE(p.printer->docEnded());

    // Margins twenty times the screen's, the graph laid out for 4800 / 4 * 3 = 3600 pixels.
    std::vector<Rect> rects;
    for (const CanvasCall& r : p.calls(CanvasOp::Rectangle))
        rects.push_back(r.rect);
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[0], (Rect{0, 0, 1600, 4720}));
    EXPECT_EQ(rects[1], (Rect{600, 200, 1000, 3000}));
    for (const CanvasCall& r : p.calls(CanvasOp::Rectangle)) {
        if (r.rect == rects[0] || r.rect == rects[1]) {
            EXPECT_EQ(r.brush, Brush::solid(RGB(255, 255, 255)));
        }
    }

    // The page is white; the chart's black background is not filled in.
    for (const CanvasCall& f : p.calls(CanvasOp::FillRect)) {
        if (f.rect.width() > 1) { // the trigger line's dashes take the background colour
            EXPECT_NE(f.color, RGB(0, 0, 0)) << describe(f);
        }
    }
    EXPECT_TRUE(p.calls(CanvasOp::DrawBitmap).empty() ||
                p.calls(CanvasOp::DrawBitmap).size() == 1u); // the trigger mark only, no cursors
    for (const CanvasCall& b : p.calls(CanvasOp::DrawBitmap))
        EXPECT_EQ(b.size, (Size{13, 9}));

    // Zero markers at half the page's scale: a triangle 20 x 10 screen pixels wide becomes
    // 200 x 100, not 400 x 200. Values 1..3 fitted with margins put zero below the window.
    auto polys = p.calls(CanvasOp::Polygon);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].points, (std::vector<Point>{{350, 3000}, {550, 3000}, {450, 3100}, {350, 3000}}));

    bool wide = false;
    for (const CanvasCall& l : p.calls(CanvasOp::LineTo))
        wide |= l.pen == Pen::solid(t.color(), 5);
    EXPECT_TRUE(wide);

    auto texts = p.calls(CanvasOp::TextOut);
    auto label = std::find_if(texts.begin(), texts.end(), [](const CanvasCall& c) { return c.text == "t/div : 10.000"; });
    ASSERT_NE(label, texts.end());
    EXPECT_EQ(label->to, (Point{500, 3000 + 100 + 100}));

    // The table starts at 3600 with its two rules.
    std::vector<CanvasCall> rules;
    for (const CanvasCall& l : p.calls(CanvasOp::LineTo))
        if (l.from.x == 20 && l.to.x == 1560 && l.from.y == l.to.y)
            rules.push_back(l);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].from.y, 3600);
    EXPECT_EQ(rules[1].from.y, 3600 + 13);

    EXPECT_EQ(p.chart.model.drawScaleX(), 1.0);
    EXPECT_FALSE(p.chart.model.printing());
    EXPECT_EQ(p.chart.g(), windowGraph);
    // One transfer of the composed page.
    EXPECT_EQ(p.page().calls(CanvasOp::CopyFrom).size(), 1u);
}

TEST(ChartPrint, CancelPrintsNothing)
{
    Printed p;
    p.ui.answerPrint(nullptr);
    printGraph(p.chart.model, {}, p.ui, WindowHandle{});
    EXPECT_TRUE(p.printer->pages().empty());
    EXPECT_EQ(p.ui.pendingAnswers(), 0u);
}

// A printer that cannot start its page (no printer, or a PDF file that cannot be written).
class RefusingPrinter : public RecordingPrinter {
public:
    RefusingPrinter() : RecordingPrinter(1600, 4800) {}
    bool startPage() override { return false; }
    std::string lastError() const override { return "Cannot write /print/graph.pdf: Permission denied"; }
};

TEST(ChartPrint, APrintThatCannotStartSaysWhyAndLeavesTheScreenAsItWas)
{
    Printed p;
    p.chart.add({{0, 1}, {50, 3}, {100, 2}});
    p.chart.model.putViewRange(100);
    // A cursor the user moved stays where it is.
    p.chart.model.cursor(kBlueCursor).line.left += 37;
    p.chart.model.cursor(kBlueCursor).line.right += 37;
    const ChartRect blue = p.chart.model.cursor(kBlueCursor).line;
    const ChartRect graph = p.chart.g();
    p.ui.answerPrint(std::make_shared<RefusingPrinter>());
    printGraph(p.chart.model, {}, p.ui, WindowHandle{&p});

    ASSERT_EQ(p.ui.shown().size(), 2u);
    EXPECT_EQ(p.ui.shown()[1].kind, UiKind::MessageBox);
    EXPECT_EQ(p.ui.shown()[1].text, "The print could not start.\nCannot write /print/graph.pdf: Permission denied");
    EXPECT_EQ(p.ui.shown()[1].flags, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_EQ(p.chart.g(), graph);
    EXPECT_EQ(p.chart.model.cursor(kBlueCursor).line, blue);
    EXPECT_FALSE(p.chart.model.printing());
    EXPECT_EQ(p.chart.model.drawScaleX(), 1.0);
}

TEST(ChartPrint, TableShowsTheListTextsStretchedToThePage)
{
    Printed p(2400, 1200);
    p.chart.add({{0, 1.5}, {10, 2.25}});
    p.chart.add({}); // no samples: "..." where unset
    p.print();
    std::vector<CanvasCall> cells;
    for (const CanvasCall& d : p.calls(CanvasOp::DrawText))
        if (d.rect.top >= 900)
            cells.push_back(d);
    // Header and the first track: 12 cells each minus the colour swatch of a track row.
    ASSERT_EQ(cells.size(), 12u + 11u + 11u);
    EXPECT_EQ(cells[0].text, "Track");
    EXPECT_EQ(cells[3].text, "min value");
    const int L = 13;
    EXPECT_EQ(cells[12].rect.top, 900 + L + 10);
    EXPECT_EQ(cells[12 + 2].text, "1.500"); // Track, Um, min value
    EXPECT_EQ(cells[23 + 2].text, "...");
    EXPECT_EQ(cells[23 + 3].text, "...");
    EXPECT_EQ(cells[23 + 4].text, "0"); // v/div of an empty track's zero scale

    // Widths measured in the cell font (6 pixels a character) plus 10, then stretched; the
    // measurement columns are not printed while hidden.
    int sum = 0;
    for (int c = 0; c < kChartListColumns; ++c) {
        int widest = int(TrackListTable::listHeaders()[size_t(c)].size());
        for (int r = 0; r < 2; ++r)
            widest = std::max(widest, int(tableOf(p.chart.model).rows[size_t(r)].cells[size_t(c)].size()));
        sum += widest * 6 + 10;
    }
    const double scale = 2400.0 / sum;
    EXPECT_EQ(cells[0].rect.left, int(20 * scale));
    EXPECT_GT(scale, 1.0);
    const CanvasCall& last = cells[11];
    EXPECT_NEAR(last.rect.right - cells[0].rect.left, 2400, 12);

    auto swatches = p.calls(CanvasOp::Rectangle);
    auto swatch = std::find_if(swatches.begin(), swatches.end(),
                               [&](const CanvasCall& r) { return r.brush == Brush::solid(p.chart.model.track(0)->color()); });
    ASSERT_NE(swatch, swatches.end());
    EXPECT_EQ(swatch->rect.width(), cells[1].rect.width() - 20);
}

// Distances grow twenty times with the margins; the edges they are measured from are the
// printed graph's (the page width and the upper three quarters), so no string leaves the page.
TEST(ChartPrint, UserStringsKeepTheirCornerOnThePage)
{
    struct Row {
        int16_t align;
        Point at;
    };
    const Row rows[] = {{1, {200, 400}}, {2, {1600 - 200, 400}}, {3, {200, 3600 - 400}}, {4, {1600 - 200, 3600 - 400}}};
    for (const Row& r : rows) {
        Printed p;
        p.chart.add({{0, 1}, {10, 2}});
        p.chart.model.addUserString(u"note", 10, 20, r.align);
        p.print();
        auto texts = p.calls(CanvasOp::TextOut);
        auto s = std::find_if(texts.begin(), texts.end(), [](const CanvasCall& c) { return c.text == "note"; });
        ASSERT_NE(s, texts.end()) << r.align;
        EXPECT_EQ(s->to, r.at) << r.align;
    }
}

TEST(ChartPrint, PrintedTextsKeepTheirSizeOnPaper)
{
    struct Row {
        int dpi;
        int scale;
    };
    for (Row r : {Row{96, 4}, Row{300, 1}, Row{600, 1}}) {
        Printed p(1600, 1600, r.dpi);
        p.chart.add({{0, 1}, {10, 2}});
        p.print();
        auto texts = p.calls(CanvasOp::TextOut);
        auto label = std::find_if(texts.begin(), texts.end(), [](const CanvasCall& c) { return c.text.rfind("t/div", 0) == 0; });
        ASSERT_NE(label, texts.end());
        EXPECT_EQ(label->font, Font::stockVariable().enlarged(r.scale, r.scale)) << r.dpi;
    }
}

// With the measurement columns shown, a second table of name, colour, unit and the
// measurements follows the chart's own, whose columns stay as they are; the value scale
// and the time axis are printed too, the room for the scale grown with the page's texts.
TEST(ChartPrint, MeasurementsAndAxesArePrintedWhileShown)
{
    Printed p(4800, 4800, 600);
    p.chart.add({{0, 1}, {50, 3}, {100, 2}});
    p.chart.model.putViewRange(100);
    p.chart.model.putViewAxes(1);
    p.chart.model.putTimeUnit(u"ms");
    TrackListTable table = tableOf(p.chart.model);
    table.columns = kListColumns;
    table.rows[0].cells[kColMeasMean] = "2";
    p.ui.answerPrint(p.printer);
    printGraph(p.chart.model, [&] { return table; }, p.ui, WindowHandle{&p});
    std::vector<std::string> below;
    for (const CanvasCall& d : p.calls(CanvasOp::DrawText))
        if (d.rect.top >= 3600)
            below.push_back(d.text);
    // Header and row of the chart's 12 columns, then of 3 + 9.
    ASSERT_EQ(below.size(), 12u + 11u + 12u + 11u);
    EXPECT_EQ(below[12 + 11], "Track");
    EXPECT_EQ(below[12 + 11 + 3], "min");
    EXPECT_EQ(below[12 + 11 + 11], "frequency");
    EXPECT_EQ(below[12 + 11 + 12 + 2 + 2], "2"); // Track, Um, min, max, mean
    // The page's labels are in ms; the graph starts right of the scale's room.
    std::vector<std::string> texts;
    for (const CanvasCall& d : p.calls(CanvasOp::DrawText))
        texts.push_back(d.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "100 ms"), texts.end());
    // The page's margins (5 + 25 times 20) and 70 pixels of screen text at 600 dpi.
    std::vector<int> lefts;
    for (const CanvasCall& r : p.calls(CanvasOp::Rectangle))
        lefts.push_back(r.rect.left);
    EXPECT_NE(std::find(lefts.begin(), lefts.end(), 600 + int(70 * 600 / 96.0)), lefts.end());
    EXPECT_EQ(p.chart.model.graphRect().left, 100); // the window's layout again afterwards
}

} // namespace
} // namespace kym
