/*
 * Runs the shared drawing cases on RecordingCanvas, which both paints pixels and logs its calls,
 * so the tests can ask what was drawn and how. Further tests cover what the pictures leave out:
 * edges, text placement and shortening, saved state, and copies from an offscreen surface. Text
 * pixels can be computed by hand because each character is a solid block in a cell of fixed width.
 * Two tests check how bytes become characters, and the last compares random lines on a plain
 * RasterCanvas with the reference division. Each canvas test builds its own canvas, so no state
 * passes between tests.
 */
#include "platform/ui/RecordingCanvas.h"
#include "platform/sys/TextCodec.h"

#include "tests/platform/ui/CanvasCases.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

using namespace kym::test;

class CanvasPixelRules : public ::testing::TestWithParam<PixelCase> {};

// Sets the starting state the cases rely on, lets one case draw and compares the whole picture, so
// stray pixels fail as well as absent ones. On failure the call log is printed next to the two
// pictures.
TEST_P(CanvasPixelRules, CoversExactlyThePlatformsPixels)
{
    RecordingCanvas c(8, 6);
    c.selectPen(Pen::solid(kBlack));
    c.selectBrush(Brush::solid(kGrey));
    // Blue is not the colour of the empty canvas, so a painted gap in a dotted line can be told
    // from one left alone.
    c.setBkColor(kBlue);
    GetParam().draw(c);
    EXPECT_EQ(picture(c), GetParam().expected) << c.dump();
}

// The case's name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, CanvasPixelRules, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An edge is two rings, each with one colour for top and left and another for bottom and right: in
// a 6 x 6 box the outer ring runs through (0, 0) and (5, 5), the inner one through (1, 1) and (4,
// 4).
TEST(Canvas, EdgesUseTheSystemThreeDColours)
{
    RecordingCanvas c(6, 6);
    c.drawEdge({0, 0, 6, 6}, Edge::Sunken);
    EXPECT_EQ(c.pixel(0, 0), sysColor(SysColor::BtnShadow));
    EXPECT_EQ(c.pixel(5, 5), sysColor(SysColor::BtnHighlight));
    EXPECT_EQ(c.pixel(1, 1), sysColor(SysColor::DkShadow3D));
    EXPECT_EQ(c.pixel(4, 4), sysColor(SysColor::Light3D));
    EXPECT_EQ(c.pixel(2, 2), kWhite);
    // One entry for the edge, not the two frames it is made of.
    ASSERT_EQ(c.calls().size(), 1u);
    EXPECT_EQ(c.calls()[0].op, CanvasOp::DrawEdge);

    // Drawn over the sunken edge without clearing, since both kinds cover the same two rings.
    c.drawEdge({0, 0, 6, 6}, Edge::Raised);
    EXPECT_EQ(c.pixel(0, 0), sysColor(SysColor::Light3D));
    // The top-right corner belongs to the right side, not to the top.
    EXPECT_EQ(c.pixel(5, 0), sysColor(SysColor::DkShadow3D));
    EXPECT_EQ(c.pixel(1, 1), sysColor(SysColor::BtnHighlight));
    EXPECT_EQ(c.pixel(4, 4), sysColor(SysColor::BtnShadow));
}

struct AlignCase {
    const char* name;
    unsigned align;
    Rect box; // of "abcd" at (50, 30): 24 wide, 13 high, ascent 10
};

// With 6 pixels a character "abcd" is 24 wide, so right alignment starts at 50 - 24 = 26 and
// centring at 50 - 12 = 38. Bottom starts at 30 - 13 = 17, and baseline at 30 minus the ascent of
// 10, which is 20.
TEST(Canvas, AlignmentAnchorsTextAsNamed)
{
    const AlignCase cases[] = {
        {"top left", TA_TOP | TA_LEFT, {50, 30, 74, 43}},
        {"top right", TA_TOP | TA_RIGHT, {26, 30, 50, 43}},
        {"top centre", TA_TOP | TA_CENTER, {38, 30, 62, 43}},
        {"bottom left", TA_BOTTOM | TA_LEFT, {50, 17, 74, 30}},
        {"bottom right", TA_BOTTOM | TA_RIGHT, {26, 17, 50, 30}},
        {"bottom centre", TA_BOTTOM | TA_CENTER, {38, 17, 62, 30}},
        {"baseline left", TA_BASELINE | TA_LEFT, {50, 20, 74, 33}},
    };
    for (const AlignCase& k : cases) {
        RecordingCanvas c(100, 60);
        c.setTextAlign(k.align);
        c.setBkMode(BkMode::Opaque);
        c.setBkColor(kGrey);
        c.textOut(50, 30, "abcd");
        auto outs = c.calls(CanvasOp::TextOut);
        // Has to stop the test here, because the next line reads the first entry.
        ASSERT_EQ(outs.size(), 1u) << k.name;
        EXPECT_EQ(outs[0].rect, k.box) << k.name;
        // The opaque background covers exactly the box.
        EXPECT_EQ(c.pixel(k.box.left, k.box.top), kGrey) << k.name;
        // Right and bottom lie just outside the box, so its last pixel is one less on both axes.
        EXPECT_EQ(c.pixel(k.box.right - 1, k.box.bottom - 1), kGrey) << k.name;
        EXPECT_EQ(c.pixel(k.box.right, k.box.bottom - 1), kWhite) << k.name;
        EXPECT_EQ(c.pixel(k.box.left - 1, k.box.top), kWhite) << k.name;
    }
}

// Three cells of 6 pixels: "a" fills 0 to 5, the space 6 to 11 and "b" 12 to 17, so columns 2 and
// 14 carry ink and column 8 does not.
TEST(Canvas, TransparentTextLeavesTheBackgroundAndUsesTheTextColour)
{
    RecordingCanvas c(40, 20);
    c.setBkMode(BkMode::Transparent);
    c.setTextColor(kBlue);
    c.textOut(0, 0, "a b");
    EXPECT_EQ(c.pixel(0, 0), kWhite);
    EXPECT_EQ(c.pixel(2, 5), kBlue);
    EXPECT_EQ(c.pixel(8, 5), kWhite); // the space
    EXPECT_EQ(c.pixel(14, 5), kBlue);
    EXPECT_EQ(c.textExtent("a b"), (Size{18, 13}));
}

// A plain character is 6 wide and a bold one 7.
TEST(Canvas, FontVariantsScaleTheExtent)
{
    RecordingCanvas c(10, 10);
    EXPECT_EQ(c.textExtent("ab"), (Size{12, 13}));
    c.selectFont(Font::stockVariable().bold());
    EXPECT_EQ(c.textExtent("ab"), (Size{14, 13}));
    // Weight 400 takes the bold back but keeps the enlargement: 4 * 12 = 48 wide, where bold would
    // give 56, and 4 * 13 = 52 high.
    c.selectFont(Font::stockVariable().bold().enlarged(4, 4).withWeight(400));
    EXPECT_EQ(c.textExtent("ab"), (Size{48, 52}));
}

TEST(Canvas, CentredTextWithEllipsis)
{
    RecordingCanvas c(60, 20);
    // Eight characters need exactly 48 and fit. At 47 the dots take 18, and the remaining 29 hold
    // four characters of 6. At 10 not even the dots fit, yet they are returned.
    EXPECT_EQ(c.elideEnd("abcdefgh", 48), "abcdefgh");
    EXPECT_EQ(c.elideEnd("abcdefgh", 47), "abcd...");
    EXPECT_EQ(c.elideEnd("abcdefgh", 10), "...");
    // Two-byte characters are never cut in half.
    EXPECT_EQ(c.elideEnd("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 29), "\xC3\xA9...");

    c.setBkMode(BkMode::Transparent);
    c.setTextColor(kBlack);
    // "abc..." is 36 wide, centred in 40: starts at 5 + 2; 13 high in 19: starts at 3.
    // Each character is a block from one pixel inside its cell down to the baseline.
    c.drawText({5, 0, 45, 19}, "abcdefgh", DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(c.pixel(7, 8), kWhite);
    EXPECT_EQ(c.pixel(8, 8), kBlack);
    EXPECT_EQ(c.pixel(41, 8), kBlack);
    EXPECT_EQ(c.pixel(42, 8), kWhite);
    // The text starts at row 3, so its baseline is row 13; the ink begins two rows down at 5 and
    // ends at 12, the last row above the baseline.
    EXPECT_EQ(c.pixel(8, 4), kWhite);
    EXPECT_EQ(c.pixel(8, 5), kBlack);
    EXPECT_EQ(c.pixel(8, 12), kBlack);
    EXPECT_EQ(c.pixel(8, 13), kWhite);
}

// The top-left pixel of everything not white, or (-1, -1).
Point inkOrigin(const RasterCanvas& c)
{
    // Finds the leftmost pixel of the topmost inked row. That is the corner of the whole text only
    // because the characters are blocks with a straight top.
    for (int y = 0; y < c.size().cy; ++y) {
        for (int x = 0; x < c.size().cx; ++x) {
            if (c.pixel(x, y) != kWhite)
                return {x, y};
        }
    }
    return {-1, -1};
}

// Centred, the line starts at 10 + (40 - 12) / 2 = 24, so the ink is at 25; at the right it starts
// at 38. Vertically centred it starts at 5 + (30 - 13) / 2 = 13, so the ink is at row 15; at the
// bottom it starts at 22. Without DT_SINGLELINE the vertical flags have no effect and the ink
// stays at row 7.
TEST(Canvas, DrawTextPlacesTheLineAsItsFormatSays)
{
    // "ab" is 12 x 13 in the box (10, 5)-(50, 35); its ink starts 1 right and 2 down.
    struct Row {
        const char* name;
        unsigned format;
        Point ink;
    } rows[] = {
        {"top left", DT_LEFT | DT_TOP | DT_SINGLELINE, {11, 7}},
        {"centre", DT_CENTER | DT_SINGLELINE, {25, 7}},
        {"right", DT_RIGHT | DT_SINGLELINE, {39, 7}},
        {"vertical centre", DT_VCENTER | DT_SINGLELINE, {11, 15}},
        {"bottom", DT_BOTTOM | DT_SINGLELINE, {11, 24}},
        {"vertical centre needs single line", DT_CENTER | DT_VCENTER, {25, 7}},
        {"bottom needs single line", DT_RIGHT | DT_BOTTOM, {39, 7}},
    };
    for (const Row& r : rows) {
        RecordingCanvas c(60, 40);
        c.setBkMode(BkMode::Transparent);
        c.setTextColor(kBlack);
        c.drawText({10, 5, 50, 35}, "ab", r.format);
        EXPECT_EQ(inkOrigin(c), r.ink) << r.name;
    }
}

TEST(Canvas, DrawTextIsClippedToItsBox)
{
    RecordingCanvas c(60, 20);
    // The opaque background fills whole cells, so even row 0, above the ink, shows how far the
    // text reached.
    c.setBkMode(BkMode::Opaque);
    c.setBkColor(kGrey);
    c.drawText({10, 0, 20, 13}, "abcdefgh", DT_LEFT | DT_SINGLELINE);
    EXPECT_EQ(c.pixel(19, 0), kGrey);
    EXPECT_EQ(c.pixel(20, 0), kWhite);
    // The clip of the box does not outlive the call.
    c.fillRect({0, 15, 60, 16}, kBlack);
    EXPECT_EQ(c.pixel(50, 15), kBlack);
}

// Everything changed between save and restore has to come back, including the alignment, which was
// never set before. Pixel (9, 9) lies outside the small clip, so it turns black only if that clip
// is gone.
TEST(Canvas, SaveAndRestoreBringBackStateAndClip)
{
    RecordingCanvas c(10, 10);
    c.selectPen(Pen::solid(kBlue));
    c.save();
    c.selectPen(Pen::null());
    c.setClipRect({0, 0, 2, 2});
    c.setTextAlign(TA_BOTTOM | TA_RIGHT);
    c.restore();
    EXPECT_EQ(c.pen(), Pen::solid(kBlue));
    EXPECT_EQ(c.textAlign(), TA_TOP | TA_LEFT);
    c.fillRect({0, 0, 10, 10}, kBlack);
    EXPECT_EQ(c.pixel(9, 9), kBlack);
}

// The line to (5, 0) fills columns 0 to 4, the full width of the offscreen surface, and the copy
// moves them to 10 to 14; column 15 is past the copy and stays white.
TEST(Canvas, OffscreenSurfaceIsCopiedInOneTransfer)
{
    RecordingCanvas screen(20, 10);
    std::unique_ptr<Canvas> off = screen.createOffscreen(5, 5);
    off->fillRect({0, 0, 5, 5}, kWhite);
    off->selectPen(Pen::solid(kBlack));
    off->moveTo(0, 0);
    off->lineTo(5, 0);
    EXPECT_EQ(screen.pixel(12, 3), kWhite); // nothing reaches the screen before the copy
    ASSERT_TRUE(screen.copyFrom(*off, 10, 3));
    EXPECT_EQ(screen.pixel(10, 3), kBlack);
    EXPECT_EQ(screen.pixel(14, 3), kBlack);
    EXPECT_EQ(screen.pixel(15, 3), kWhite);
    EXPECT_EQ(screen.pixel(10, 4), kWhite);

    // The log tells the surfaces apart and names the copy's source.
    auto lines = screen.calls(CanvasOp::LineTo);
    ASSERT_EQ(lines.size(), 1u);
    // The offscreen canvas writes to the log of the canvas that created it, with 0 for the screen
    // and 1 for this surface.
    EXPECT_EQ(lines[0].surface, 1);
    EXPECT_EQ(lines[0].from, (Point{0, 0}));
    EXPECT_EQ(lines[0].to, (Point{5, 0}));
    EXPECT_EQ(lines[0].pen, Pen::solid(kBlack));
    auto copies = screen.calls(CanvasOp::CopyFrom);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].surface, 0);
    EXPECT_EQ(copies[0].source, 1);
}

// In the rows that are not valid UTF-8 each byte becomes one character: the overlong form of "/"
// turns into two and the encoded surrogate into three, with byte 0x80 as the euro sign.
TEST(TextCodec, Utf8WhenValidElseWindows1252)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::u32string expected;
    } rows[] = {
        {"ascii", "Ab", U"Ab"},
        {"utf8", "\xC3\xA9\xE2\x82\xAC", U"\u00E9\u20AC"},
        {"cp1252 euro and e-acute", "\x80\xE9", U"\u20AC\u00E9"},
        {"overlong slash is not utf8", "\xC0\xAF", U"\u00C0\u00AF"},
        {"truncated sequence", "a\xE2\x82", U"a\u00E2\u201A"},
        {"surrogate is not utf8", "\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(decodeText(r.bytes), r.expected) << r.name;
}

TEST(TextCodec, SameTextComparesTheCharacters)
{
    // The literals are split after \xE9 and similar escapes because an "e" that follows is a hex
    // digit and would be read as part of the escape.
    struct Row {
        const char* name;
        std::string a, b;
        bool same;
    } rows[] = {
        {"equal bytes", "Speed", "Speed", true},
        {"ascii case counts", "Speed", "speed", false},
        {"cp1252 and its utf8", "r\xE9" "el", "r\xC3\xA9" "el", true},
        {"cp1252 euro and its utf8", "\x80", "\xE2\x82\xAC", true},
        {"unassigned cp1252 byte and its C1 control", "\x81", "\xC2\x81", true},
        {"other accent", "r\xE9" "el", "r\xC3\xA8" "el", false},
        {"both utf8, different", "\xC3\xA9", "\xC3\xA8", false},
        {"empty", "", "", true},
        {"prefix", "r\xE9", "r\xC3\xA9" "e", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(sameText(r.a, r.b), r.same) << r.name;
        // The answer must not depend on which side holds which encoding.
        EXPECT_EQ(sameText(r.b, r.a), r.same) << r.name << " (swapped)";
    }
}

} // namespace
} // namespace kym

namespace kym {
namespace {

// Checks 400 rounds of twelve lines. The sides differ in length, so mixing up width and height
// would show.
TEST(Canvas, LinesCoverThePixelsOfTheStepByStepDivision)
{
    RasterCanvas canvas(97, 61);
    test::expectLinesLikeReference(canvas, 11, 400);
}

} // namespace
} // namespace kym
