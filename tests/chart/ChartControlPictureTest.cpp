// The control's printing and picture members: PrintGraph through the print dialog with the
// list's own texts, SavePicture and SavePdf with their sizes and failures, and the
// picture's layout, which moves the cursors with the graph and leaves the window as it was.
#include "ChartPaintFixture.h"

#include "chart/ChartBitmaps.h"
#include "chart/ChartPicture.h"
#include "chart/ZuGraphCtl3.h"

#include "platform/automation/Dispatch.h"
#include "platform/automation/ErrorInfo.h"

#include "tests/harness/ScriptedUi.h"

namespace kym {
namespace {

// Fetches the error object that a failing member left behind and returns its description.
// GetErrorInfo also clears that object, so each failure can be read once; with none pending the
// result is empty.
std::u16string lastErrorText()
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return {};
    Bstr text;
    info->GetDescription(text.put());
    return std::u16string(text.view());
}

// Three samples at times 0, 50 and 100 under a view range of 100 span the whole view, which lets
// the tests expect 1.000 and 3.000 at the cursors. Only track 0 gets samples. The 600 by 400 size
// doubles as the fallback for pictures asked for without one.
struct Control : ::testing::Test {
    ComPtr<ZuGraphCtl3> ctl = makeObject<ZuGraphCtl3>();
    IDispatch* disp() { return static_cast<IZuGraphCtl3*>(ctl.get()); }
    void SetUp() override
    {
        ctl->windowCreated(nullptr);
        ctl->model().resize(600, 400);
        for (const char16_t* name : {u"Speed", u"Torque"})
            ctl->AddTrack(Bstr(name).get());
        const double v[] = {1, 2, 3}, t[] = {0, 50, 100};
        ctl->model().track(0)->addSamples(3, v, t);
        ctl->model().putViewRange(100);
    }
};

TEST_F(Control, PrintGraphPrintsTheListsCurrentTextsOnThePrinterChosen)
{
    test::ScopedScriptedUi scripted;
    auto printer = std::make_shared<RecordingPrinter>(1600, 1600);
    scripted.ui.answerPrint(printer);
    ASSERT_EQ(callMethod(disp(), 38), S_OK);
    ASSERT_EQ(printer->pages().size(), 1u);
    std::vector<std::string> texts;
    for (const CanvasCall& d : printer->pages()[0]->calls(CanvasOp::DrawText))
        if (d.rect.top >= 1200) // the table, below the graph's three quarters
            texts.push_back(d.text);
    // Twelve texts precede the track rows, then each of the two tracks has eleven, so the rows
    // start at 12 and at 12 + 11 = 23.
    ASSERT_EQ(texts.size(), 12u + 2 * 11u);
    EXPECT_EQ(texts[12], "Speed");
    EXPECT_EQ(texts[23], "Torque");
    // The cursor columns come from the list, as laid out for the page: values, not blanks.
    EXPECT_EQ(texts[12 + kColBlueCursor - 1], "1.000");
    EXPECT_EQ(texts[12 + kColRedCursor - 1], "3.000");

    scripted.ui.answerPrint(nullptr); // cancelled: nothing, and still S_OK
    EXPECT_EQ(callMethod(disp(), 38), S_OK);
    EXPECT_EQ(printer->pages().size(), 1u);
}

struct WriterCall {
    std::string path;
    int w = 0, h = 0;
    bool pdf = false;
};
// The fake writer reports through globals, which outlive a test, so a test must set g_writerFails
// before relying on it.
WriterCall g_call;
bool g_writerFails = false;

bool fakeWriter(ChartModel&, const std::string& path, int w, int h, bool pdf, std::string& error)
{
    g_call = {path, w, h, pdf};
    if (g_writerFails)
        error = "cannot create " + path + ": Permission denied";
    return !g_writerFails;
}

TEST_F(Control, PictureMembersTakeASizeOrTheWindowsAndSayWhyTheyFail)
{
    // The services are shared by all controls. With no writer among them, saving gives E_NOTIMPL.
    ZuGraphCtl3::installServices({});
    EXPECT_EQ(callMethod(disp(), 55, {Variant(u"a.png"), Variant(int32_t(800)), Variant(int32_t(600))}), E_NOTIMPL);

    ZuGraphCtl3::installServices({nullptr, &fakeWriter});
    g_writerFails = false;
    EXPECT_EQ(callMethod(disp(), 55, {Variant(u"a.png"), Variant(int32_t(800)), Variant(int32_t(600))}), S_OK);
    EXPECT_EQ(g_call.path, "a.png");
    EXPECT_EQ(g_call.w, 800);
    EXPECT_FALSE(g_call.pdf);
    // A size of 0 by 0 falls back to the model's 600 by 400.
    EXPECT_EQ(callMethod(disp(), 56, {Variant(u"b.pdf"), Variant(int32_t(0)), Variant(int32_t(0))}), S_OK);
    EXPECT_EQ(g_call.w, 600);
    EXPECT_EQ(g_call.h, 400);
    EXPECT_TRUE(g_call.pdf);

    // The writer is still set to succeed here, so the refusal comes from the control's own check
    // of the size.
    EXPECT_EQ(ctl->SavePicture(Bstr(u"c.png").get(), 10, 600), E_INVALIDARG);
    EXPECT_NE(lastErrorText().find(u"10x600 is out of range"), std::u16string::npos);
    g_writerFails = true;
    EXPECT_EQ(ctl->SavePdf(Bstr(u"/ro/d.pdf").get(), 300, 300), E_FAIL);
    // The control wraps the writer's text between its own prefix and a full stop.
    EXPECT_EQ(lastErrorText(), u"Cannot write the picture: cannot create /ro/d.pdf: Permission denied.");
    // Takes the fake writer out again, or later tests in the process would still reach it.
    ZuGraphCtl3::installServices({});
}

TEST(ChartPicture, CursorsMoveWithTheGraphAndTheWindowLayoutComesBack)
{
    test::PaintedChart c(600, 400); // graph (30, 10, 570, 370)
    MeasureCursor& blue = c.model.cursor(kBlueCursor);
    blue.line = {300, 11, 301, 369};
    blue.marker = {296, 1, 305, 10};
    MeasureCursor& horz = c.model.cursor(kHorzCursor);
    horz.line = {31, 190, 569, 191};
    horz.marker = {575, 186, 584, 195};
    // A copy, because blue refers to the live cursor and would follow any change to it.
    const MeasureCursor before = blue;

    RecordingCanvas picture(1200, 800);
    paintPicture(picture, c.model, 1200, 800, false);
    // In the picture the graph is (30, 10, 1170, 770): the same places in it.
    std::vector<Point> markers;
    for (const CanvasCall& b : picture.calls(CanvasOp::DrawBitmap))
        markers.push_back(b.to);
    ASSERT_EQ(markers.size(), 3u);
    // x = 300 lies 270 into a graph 539 pixels from first to last column; 270 * 1139 / 539 gives
    // 570, so the line lands on 600. The marker keeps its unscaled offset of 4 to the left.
    EXPECT_EQ(markers[0], (Point{600 - 4, 1}));
    EXPECT_EQ(markers[1], (Point{1170 - 5, 1}));
    // Vertically 180 * 759 / 359 gives 380, so the line is at 390 and the marker's top at 386. Its
    // left edge stays 5 beyond the graph's right side: 575 for 570, 1175 for 1170.
    EXPECT_EQ(markers[2], (Point{1175, 10 + (190 - 10) * 759 / 359 - 4}));

    // Painting laid the same model out for 1200 by 800, so the graph and cursors must be back at
    // their window positions afterwards.
    EXPECT_EQ(c.g(), (ChartRect{30, 10, 570, 370}));
    EXPECT_EQ(c.model.cursor(kBlueCursor).line, before.line);
    EXPECT_EQ(c.model.cursor(kBlueCursor).marker, before.marker);
    EXPECT_EQ(c.model.cursor(kHorzCursor).line.top, 190);
}

} // namespace
} // namespace kym
