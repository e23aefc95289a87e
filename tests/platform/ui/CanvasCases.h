// Drawing cases with the pixels the platform's rules give, shared by the software and
// the QPainter canvas tests so both backends are held to the same pictures.
#pragma once

#include "platform/ui/RasterCanvas.h"

#include <functional>
#include <ostream>
#include <string>

namespace kym::test {

// Colours are compared exactly, and picture() has a letter for only these four. A blended edge or
// a colour one step off therefore shows as '?' and fails the case instead of passing as near
// enough.
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kGrey = RGB(128, 128, 128);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);

// The canvas as rows of characters: '.' white, '#' black, 'o' grey, 'b' blue, '?' other.
template <class C>
std::string picture(const C& c)
{
    // Rows run top to bottom and each one, the last included, ends in a newline, so an 8 x 6
    // canvas gives 6 x 9 = 54 characters. The expected strings must have the same shape.
    std::string s;
    for (int y = 0; y < c.size().cy; ++y) {
        for (int x = 0; x < c.size().cx; ++x) {
            COLORREF p = c.pixel(x, y);
            s += p == kWhite ? '.' : p == kBlack ? '#' : p == kGrey ? 'o' : p == kBlue ? 'b' : '?';
        }
        s += '\n';
    }
    return s;
}

// A drawing and its picture. The picture holds only if the runner starts from a white 8 x 6 canvas
// with a solid black pen, a solid grey brush and a blue background colour; draw changes whatever
// else it needs.
struct PixelCase {
    // Also used as the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::function<void(Canvas&)> draw;
    const char* expected; // 8 x 6
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the object's
// raw bytes.
inline void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << c.name;
}

// Boxes are left, top, right, bottom with right and bottom left out: {1, 1, 6, 5} covers x 1 to 5
// and y 1 to 4. Change a picture here and every backend that runs the table is held to the new
// one.
inline const PixelCase kPixelCases[] = {
    {"RectangleExcludesRightAndBottom", [](Canvas& c) { c.rectangle({1, 1, 6, 5}); },
     "........\n"
     ".#####..\n"
     ".#ooo#..\n"
     ".#ooo#..\n"
     ".#####..\n"
     "........\n"},
    {"RectangleNormalisesCorners", [](Canvas& c) { c.rectangle({6, 5, 1, 1}); },
     "........\n"
     ".#####..\n"
     ".#ooo#..\n"
     ".#ooo#..\n"
     ".#####..\n"
     "........\n"},
    {"RectangleNullPenFillsOneLess", [](Canvas& c) { c.selectPen(Pen::null()); c.rectangle({1, 1, 6, 5}); },
     "........\n"
     ".oooo...\n"
     ".oooo...\n"
     ".oooo...\n"
     "........\n"
     "........\n"},
    {"RectangleNullBrushKeepsInside", [](Canvas& c) { c.selectBrush(Brush::null()); c.rectangle({0, 0, 4, 3}); },
     "####....\n"
     "#..#....\n"
     "####....\n"
     "........\n"
     "........\n"
     "........\n"},
    {"OnePixelWideRectangleIsALine", [](Canvas& c) { c.rectangle({2, 1, 3, 5}); },
     "........\n"
     "..#.....\n"
     "..#.....\n"
     "..#.....\n"
     "..#.....\n"
     "........\n"},
    {"FillRect", [](Canvas& c) { c.fillRect({1, 1, 5, 4}, kBlack); c.fillRect({6, 1, 6, 4}, kBlack); },
     "........\n"
     ".####...\n"
     ".####...\n"
     ".####...\n"
     "........\n"
     "........\n"},
    {"FrameRect", [](Canvas& c) { c.frameRect({0, 0, 5, 4}, kGrey); },
     "ooooo...\n"
     "o...o...\n"
     "o...o...\n"
     "ooooo...\n"
     "........\n"
     "........\n"},
    {"HorizontalLineExcludesEnd", [](Canvas& c) { c.moveTo(1, 1); c.lineTo(6, 1); },
     "........\n"
     ".#####..\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"UpwardLineExcludesEnd", [](Canvas& c) { c.moveTo(3, 5); c.lineTo(3, 1); },
     "........\n"
     "........\n"
     "...#....\n"
     "...#....\n"
     "...#....\n"
     "...#....\n"},
    {"DiagonalAndChainedLines", [](Canvas& c) { c.moveTo(0, 0); c.lineTo(4, 4); c.lineTo(7, 4); },
     "#.......\n"
     ".#......\n"
     "..#.....\n"
     "...#....\n"
     "....###.\n"
     "........\n"},
    {"ShallowLineTakesTheUpperPixelHalfway", [](Canvas& c) { c.moveTo(0, 1); c.lineTo(8, 3); },
     "........\n"
     "###.....\n"
     "...####.\n"
     ".......#\n"
     "........\n"
     "........\n"},
    {"SteepLinesTakeTheLeftPixelHalfwayBothWays",
     [](Canvas& c) {
         // x moves one pixel every two rows, so row 1 falls on 1.5 and row 3 on 2.5. Both ties go
         // left, giving x = 1, 1, 2, 2 for rows 0 to 3; the end at row 4 is not drawn.
         c.moveTo(1, 0);
         c.lineTo(3, 4);
         // The same slope drawn upwards: rows 5 to 2 give x = 7, 6.5, 6, 5.5, drawn as 7, 6, 6, 5.
         // Ties still go left, so rounding must not depend on the direction of travel.
         c.moveTo(7, 5);
         c.lineTo(5, 1);
     },
     ".#......\n"
     ".#......\n"
     "..#..#..\n"
     "..#...#.\n"
     "......#.\n"
     ".......#\n"},
    {"LinesFarOutsideAreCutNotWalked",
     [](Canvas& c) {
         // Two billion pixels long with eight visible, so the line has to be cut to the canvas
         // before any stepping.
         c.moveTo(-1000000000, 2);
         c.lineTo(1000000000, 2);
         // The ends are 4,000,000,000 apart, more than a signed 32-bit integer holds, so the
         // length needs wider arithmetic.
         c.moveTo(6, 2000000000);
         c.lineTo(6, -2000000000);
         c.moveTo(-2000000000, -2000000000);
         c.lineTo(2000000000, 2000000000);
     },
     "#.....#.\n"
     ".#....#.\n"
     "########\n"
     "...#..#.\n"
     "....#.#.\n"
     ".....##.\n"},
    {"DottedPhaseCountsFromTheStartOutside",
     [](Canvas& c) {
         // Even steps from the start take the pen colour and odd steps the background. Pixel 0
         // lies 1,000,000,001 steps from the start, an odd number, so the visible part begins with
         // blue. Cutting the line without carrying the phase along would begin it with black.
         c.selectPen(Pen::dotted(kBlack));
         c.moveTo(-1000000001, 1);
         c.lineTo(8, 1);
     },
     "........\n"
     "b#b#b#b#\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"NullPenDrawsNoLine", [](Canvas& c) { c.selectPen(Pen::null()); c.moveTo(0, 0); c.lineTo(7, 0); },
     "........\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"DottedLineAlternatesOverBackground", [](Canvas& c) { c.selectPen(Pen::dotted(kBlack)); c.moveTo(0, 1); c.lineTo(8, 1); },
     "........\n"
     "#b#b#b#b\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"DottedLineTransparentRestartsAtMove",
     [](Canvas& c) {
         c.selectPen(Pen::dotted(kBlack));
         // Gaps now leave the surface as it was, so they show as white instead of blue.
         c.setBkMode(BkMode::Transparent);
         c.moveTo(0, 1);
         c.lineTo(5, 1);
         // The first line used five steps, so a phase carried over would open this one with a gap.
         // It opens with a dot at (1, 3) instead, then a gap at (1, 4) and a dot at (1, 5).
         c.moveTo(1, 3);
         c.lineTo(1, 6);
     },
     "........\n"
     "#.#.#...\n"
     "........\n"
     ".#......\n"
     "........\n"
     ".#......\n"},
    {"WidePenIsRoundAndCoversTheEnd", [](Canvas& c) { c.selectPen(Pen::solid(kBlack, 5)); c.moveTo(2, 2); c.lineTo(4, 2); },
     ".#####..\n"
     "#######.\n"
     "#######.\n"
     "#######.\n"
     ".#####..\n"
     "........\n"},
    {"TriangleFilledThenOutlined",
     [](Canvas& c) {
         // The last point joins back to the first. Each side leaves out its end, but the next side
         // starts there, so no corner is missing: (6, 0) comes from the second side.
         Point tri[] = {{0, 0}, {6, 0}, {3, 3}};
         c.polygon(tri);
     },
     "#######.\n"
     ".#ooo#..\n"
     "..#o#...\n"
     "...#....\n"
     "........\n"
     "........\n"},
    {"EllipseInItsBox", [](Canvas& c) { c.ellipse({1, 0, 6, 5}); },
     "..###...\n"
     ".#ooo#..\n"
     ".#ooo#..\n"
     ".#ooo#..\n"
     "..###...\n"
     "........\n"},
    {"WidePenIsCentredOnTheEllipse", [](Canvas& c) { c.selectPen(Pen::solid(kBlack, 3)); c.ellipse({2, 1, 6, 5}); },
     "..####..\n"
     ".######.\n"
     ".######.\n"
     ".######.\n"
     ".######.\n"
     "..####..\n"},
    {"SetPixel", [](Canvas& c) { c.setPixel(7, 5, kBlack); c.setPixel(8, 5, kBlack); c.setPixel(-1, 0, kBlack); },
     "........\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"
     ".......#\n"},
    {"ClipRectMinusExcluded",
     [](Canvas& c) {
         // The fill below covers the whole canvas, so the picture is the clip itself: x 1 to 6 and
         // y 1 to 4, with a hole at x 3 to 4 and y 2 to 3.
         c.setClipRect({1, 1, 7, 5});
         c.excludeClipRect({3, 2, 5, 4});
         c.fillRect({0, 0, 8, 6}, kBlack);
     },
     "........\n"
     ".######.\n"
     ".##..##.\n"
     ".##..##.\n"
     ".######.\n"
     "........\n"},
    {"EmptyClipHidesEverything",
     [](Canvas& c) {
         // Drawn before any clip, to show that fills do land and that later clips leave existing
         // pixels alone.
         c.fillRect({0, 0, 2, 2}, kBlack);
         c.setClipRect({4, 0, 8, 6});
         c.resetClip();
         // This takes away the whole canvas. An empty clip must mean that nothing is drawn, not
         // that no clip is set.
         c.excludeClipRect({0, 0, 8, 6});
         c.fillRect({0, 0, 8, 6}, kBlack);
         c.resetClip();
         // Top equals bottom, so the second way to an empty clip is an intersection of no height.
         // The reset before it keeps the exclusion above from hiding a failure here.
         c.intersectClipRect({0, 2, 8, 2});
         c.setPixel(5, 5, kBlack);
         c.rectangle({3, 3, 6, 6});
     },
     "##......\n"
     "##......\n"
     "........\n"
     "........\n"
     "........\n"
     "........\n"},
    {"OffscreenCopyKeepsOutOfTheTargetsExcludedRect",
     [](Canvas& c) {
         // The copy covers x 1 to 6, and columns 2 and 3 must stay white. Column 4 is expected
         // grey, which needs the fill at the offscreen surface's own x 3, so the exclusion must
         // not be inherited by that surface.
         c.excludeClipRect({2, 0, 4, 6});
         std::unique_ptr<Canvas> off = c.createOffscreen(6, 5);
         off->fillRect({0, 0, 6, 5}, kGrey);
         off->setPixel(0, 0, kBlack);
         c.copyFrom(*off, 1, 1);
     },
     "........\n"
     ".#..ooo.\n"
     ".o..ooo.\n"
     ".o..ooo.\n"
     ".o..ooo.\n"
     ".o..ooo.\n"},
    {"Draw3dRectSunken", [](Canvas& c) { c.draw3dRect({1, 1, 6, 5}, kGrey, kBlack); },
     "........\n"
     ".oooo#..\n"
     ".o...#..\n"
     ".o...#..\n"
     ".#####..\n"
     "........\n"},
    {"BitmapCopiedAtPointAndClipped",
     [](Canvas& c) {
         // The string holds the pixels row by row, here "#o#" twice, and the list gives each
         // character its colour. At x = 6 the third column would fall on x = 8, outside the
         // canvas, and is cut off.
         c.drawBitmap(6, 1, Bitmap::fromRows(3, 2, "#o##o#", {{'#', kBlack}, {'o', kGrey}}));
     },
     "........\n"
     "......#o\n"
     "......#o\n"
     "........\n"
     "........\n"
     "........\n"},
};

} // namespace kym::test
