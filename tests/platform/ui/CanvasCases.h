// Drawing cases with the pixels the platform's rules give, shared by the software and
// the QPainter canvas tests so both backends are held to the same pictures.
#pragma once

#include "platform/ui/RasterCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace kym::test {

// These four are the colours picture() has a letter for; anything else reads as '?', which no
// expected picture contains, so a case has to draw in these alone.
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kGrey = RGB(128, 128, 128);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);

// The canvas as rows of characters: '.' white, '#' black, 'o' grey, 'b' blue, '?' other.
template <class C>
std::string picture(const C& c)
{
    // Rows run from the top down and each ends in a newline, so an 8 x 6 canvas gives 6 * 9 = 54
    // characters, laid out as in PixelCase::expected.
    std::string s;
    for (int y = 0; y < c.size().cy; ++y) {
        for (int x = 0; x < c.size().cx; ++x) {
            COLORREF p = c.pixel(x, y);
            // Colours are matched exactly: a blended or slightly different shade becomes '?'
            // instead of passing for its neighbour.
            s += p == kWhite ? '.' : p == kBlack ? '#' : p == kGrey ? 'o' : p == kBlue ? 'b' : '?';
        }
        s += '\n';
    }
    return s;
}

// One drawing and the picture it must leave. The drawing counts on a white canvas with a solid
// black pen, a solid grey brush, a blue background colour and the opaque background mode, and
// selects only what differs from that, so whoever runs the cases has to set this state first.
struct PixelCase {
    const char* name;
    // Takes the Canvas base class, so the same drawing can run on either backend.
    std::function<void(Canvas&)> draw;
    const char* expected; // 8 x 6
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PixelCase; without it a failing case would be printed as raw bytes.
inline void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each entry describes a drawing from the starting state, never from what another entry left
// behind, so entries can be added or reordered freely if each gets a canvas of its own.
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
         // Four steps down for two across: x is 1, 1.5, 2 and 2.5 at rows 0 to 3, and both halves
         // go left, giving columns 1, 1, 2, 2.
         c.moveTo(1, 0);
         c.lineTo(3, 4);
         // The way back up and left gives 7, 6.5, 6 and 5.5 from row 5 to row 2, and the halves
         // again go left: 7, 6, 6, 5. Rounding halves toward the start in both directions would
         // give 7, 7, 6, 6.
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
         // Two billion steps, of which eight land on the canvas; a loop over all of them would
         // stall the test.
         c.moveTo(-1000000000, 2);
         c.lineTo(1000000000, 2);
         c.moveTo(6, 2000000000);
         c.lineTo(6, -2000000000);
         // The ends are 4,000,000,000 apart on each axis, more than a 32-bit int holds, so the
         // differences have to be taken in a wider type.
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
         c.selectPen(Pen::dotted(kBlack));
         // Column 0 is step 1,000,000,001 of this line, an odd one, so the picture opens with a
         // blue gap and column 1 is black. Counting from the canvas edge instead would swap the
         // two.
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
         // The gaps now leave the canvas as it is, so the odd steps stay white instead of turning
         // blue.
         c.setBkMode(BkMode::Transparent);
         c.moveTo(0, 1);
         c.lineTo(5, 1);
         // The new start is step 0 again: row 3 is drawn, row 4 is a gap, row 5 is drawn, and row
         // 6 is both the excluded end and off the canvas.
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
         // The first corner is not repeated: polygon closes the outline from (3, 3) back to (0, 0)
         // itself. Each edge leaves out its end, but the next edge starts there, so no corner
         // stays open.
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
         c.setClipRect({1, 1, 7, 5});
         // The hole is cut out of the clip set above, so the fill of the whole canvas reaches
         // columns 1 to 6 of rows 1 to 4, less columns 3 and 4 of rows 2 and 3.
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
         // Painted before any clip is set; these four pixels have to survive, as a clip limits
         // later drawing and erases nothing.
         c.fillRect({0, 0, 2, 2}, kBlack);
         c.setClipRect({4, 0, 8, 6});
         c.resetClip();
         // Excluding the whole canvas leaves nothing to draw on, so the black fill that follows
         // must not show.
         c.excludeClipRect({0, 0, 8, 6});
         c.fillRect({0, 0, 8, 6}, kBlack);
         c.resetClip();
         // Top equals bottom, so this clip is empty. It must hide everything and not be taken for
         // "no clip", which would let the pixel and the rectangle below appear.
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
         // Given in the target's coordinates. It applies when the copy is made and not to the
         // offscreen canvas: there it would leave columns 2 and 3 white, which would land in
         // columns 3 and 4 here.
         c.excludeClipRect({2, 0, 4, 6});
         std::unique_ptr<Canvas> off = c.createOffscreen(6, 5);
         off->fillRect({0, 0, 6, 5}, kGrey);
         // Marks the corner of the offscreen canvas, so the picture shows that its (0, 0) lands on
         // (1, 1).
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
         // The six letters are two rows of three, "#o#" twice. Placed at column 6, the third
         // column would fall on column 8, outside the canvas, and is cut off.
         c.drawBitmap(6, 1, Bitmap::fromRows(3, 2, "#o##o#", {{'#', kBlack}, {'o', kGrey}}));
     },
     "........\n"
     "......#o\n"
     "......#o\n"
     "........\n"
     "........\n"
     "........\n"},
};

// The pixels of a one-pixel line as the canvas first drew it: each step along the longer
// axis divides out its own minor coordinate (nearest pixel, halves toward the start when
// the minor coordinate grows), the end point left out; dotted pens take the even steps.
// Drawn pixel by pixel inside `visible`, the canvas less `excluded`.
struct ReferenceLine {
    // The direction counts: `a` is drawn and `b` is not, the dots are counted from `a`, and halves
    // are rounded by the way the line runs, so swapping the ends can change the pixels.
    Point a, b;
    bool dotted;
};

// Paints one line into `px`, the canvas row by row from the top, over what earlier lines left
// there. `visible` must lie within the canvas, because it is what keeps the index into `px` in
// range.
inline void referenceLine(std::vector<COLORREF>& px, Size size, const Rect& visible, const std::vector<Rect>& excluded,
                          const ReferenceLine& l, COLORREF pen, COLORREF back)
{
    // With ends 4,000,000,000 apart on both axes, 2 * i * minor comes near 3.2e19, beyond the
    // 9.2e18 a signed 64-bit integer holds.
    __extension__ typedef __int128 Wide;
    // Widened before the subtraction, as the difference of two ints can overflow an int.
    long long dx = std::llabs(static_cast<long long>(l.b.x) - l.a.x);
    long long dy = std::llabs(static_cast<long long>(l.b.y) - l.a.y);
    int sx = l.b.x >= l.a.x ? 1 : -1;
    int sy = l.b.y >= l.a.y ? 1 : -1;
    bool xMajor = dx >= dy;
    long long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // Added before the division, this settles the halves. For (0, 1)-(8, 3), step 2 gives (8 + 7)
    // / 16 = 0 and stays on row 1, while step 3 gives (12 + 7) / 16 = 1. When the minor coordinate
    // falls, the full `major` is added, so a half moves on and the smaller coordinate wins again.
    long long halfway = (xMajor ? sy : sx) > 0 ? major - 1 : major;
    // Only the steps that can land on the canvas; the others cannot change a pixel.
    long long start = xMajor ? l.a.x : l.a.y, limit = xMajor ? size.cx : size.cy;
    long long sMajor = xMajor ? sx : sy;
    // From the step that lands one pixel before the canvas to the one that lands just behind it;
    // the test in the loop drops the spare ones. For a start at -1000000001 on a canvas 8 wide
    // this begins at step 1000000000, which is column -1.
    long long first = std::max(0LL, sMajor > 0 ? -1 - start : start - limit);
    // `major - 1` leaves out the end point. A line of no length gets -1 here, and one that misses
    // the canvas gets a last step below its first, so the loop draws nothing for either.
    long long last = std::min(major - 1, sMajor > 0 ? limit - start : start + 1);
    for (long long i = first; i <= last; ++i) {
        long long m = major == 0 ? 0 : static_cast<long long>((2 * static_cast<Wide>(i) * minor + halfway) / (2 * static_cast<Wide>(major)));
        long long x = xMajor ? l.a.x + sx * i : l.a.x + sx * m;
        long long y = xMajor ? l.a.y + sy * m : l.a.y + sy * i;
        // Has to come before the write: the spare steps and the minor coordinate can lie outside
        // the canvas.
        if (x < visible.left || x >= visible.right || y < visible.top || y >= visible.bottom)
            continue;
        bool out = false;
        for (const Rect& e : excluded)
            out = out || e.contains(int(x), int(y));
        // `i` counts from the line's own start, so clipping never shifts the dots. Odd steps get
        // the background colour, which matches a canvas in opaque mode only.
        if (!out)
            px[size_t(y * size.cx + x)] = l.dotted && (i & 1) ? back : pen;
    }
}

// Random lines (short ones, long ones, ones from far outside) under random clip rectangles
// and excluded rectangles, drawn by `canvas` and by the reference above: every pixel alike.
// `pixel` reads the canvas back.
template <class C>
void expectLinesLikeReference(C& canvas, unsigned seed, int rounds)
{
    // A fixed seed repeats the same lines on every run with the same standard library, so a
    // failing round can be run again.
    std::mt19937 random(seed);
    const Size size = canvas.size();
    // Mixes four ranges: from 10 before the canvas to 9 past its end, within 4 of the middle, up
    // to 3000 away, and up to two billion away, which still fits an int.
    auto coord = [&](int extent) {
        switch (random() % 4) {
        case 0: return int(random() % unsigned(extent + 20)) - 10;
        case 1: return int(random() % 9) - 4 + extent / 2;
        case 2: return int(std::uniform_int_distribution<int>(-3000, 3000)(random));
        default: return int(std::uniform_int_distribution<long long>(-2000000000LL, 2000000000LL)(random));
        }
    };
    for (int round = 0; round < rounds; ++round) {
        // Comes before the fill; under the last round's clip the white would not reach the whole
        // canvas and old lines would remain.
        canvas.resetClip();
        canvas.fillRect({0, 0, size.cx, size.cy}, kWhite);
        Rect visible{0, 0, size.cx, size.cy};
        std::vector<Rect> excluded;
        if (random() % 4 != 0) {
            // Clip corners stay where a rectangle's width fits an int; the lines' ends need not.
            auto corner = [&](int extent) { return std::clamp(coord(extent), -100000, 100000); };
            // Braces evaluate their four calls from left to right, so the sequence of random
            // numbers is the same with each compiler; the corners come in any order and are then
            // sorted.
            Rect clip = Rect{corner(size.cx), corner(size.cy), corner(size.cx), corner(size.cy)}.normalized();
            // Corners drawn at random often miss the canvas, so a third of the clips are instead
            // the canvas with 0 to 19 pixels taken off each side.
            if (random() % 3 == 0)
                clip = {int(random() % 20), int(random() % 20), size.cx - int(random() % 20), size.cy - int(random() % 20)};
            canvas.intersectClipRect(clip);
            // Starts as the whole canvas and can only shrink, which is what referenceLine needs to
            // stay inside `want`.
            visible = visible.intersected(clip.normalized());
        }
        for (unsigned k = random() % 3; k > 0; --k) {
            // The remainders need a canvas at least one pixel wide and high. Equal corners give an
            // empty rectangle; the canvas still receives it and has to hide nothing for it.
            Rect e = Rect{int(random() % unsigned(size.cx)), int(random() % unsigned(size.cy)),
                          int(random() % unsigned(size.cx)), int(random() % unsigned(size.cy))}.normalized();
            canvas.excludeClipRect(e);
            if (!e.isEmpty())
                excluded.push_back(e);
        }
        std::vector<COLORREF> want(size_t(size.cx) * size_t(size.cy), kWhite);
        std::string drawn;
        // referenceLine paints the gaps of a dotted line, so the canvas has to be opaque, with the
        // same grey passed below.
        canvas.setBkMode(BkMode::Opaque);
        canvas.setBkColor(kGrey);
        // The pixels are compared after all twelve lines, so the order in which they cover each
        // other is tested too.
        for (int n = 0; n < 12; ++n) {
            ReferenceLine l{{coord(size.cx), coord(size.cy)}, {coord(size.cx), coord(size.cy)}, random() % 4 == 0};
            if (random() % 3 == 0)
                l.b.x = l.a.x; // vertical, as most of a curve's segments are
            // Each line has its own blue, from 40 to 205, so a differing pixel names its line:
            // printed in hex, 280000 is the first line and 370000 the second.
            const COLORREF pen = RGB(0, 0, 40 + 15 * n);
            canvas.selectPen(l.dotted ? Pen::dotted(pen) : Pen::solid(pen));
            canvas.moveTo(l.a.x, l.a.y);
            canvas.lineTo(l.b.x, l.b.y);
            referenceLine(want, size, visible, excluded, l, pen, kGrey);
            drawn += " (" + std::to_string(l.a.x) + ", " + std::to_string(l.a.y) + ")-(" + std::to_string(l.b.x) + ", " +
                     std::to_string(l.b.y) + (l.dotted ? ") dotted" : ")");
        }
        // Counts all differing pixels but keeps the place of the first alone.
        int differing = 0;
        Point at{-1, -1};
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                if (canvas.pixel(x, y) != want[size_t(y * size.cx + x)] && differing++ == 0)
                    at = {x, y};
        // GoogleTest evaluates the streamed part on failure only, so `want` is not indexed with
        // the (-1, -1) of a round that matched. A failure returns from this function and so skips
        // the remaining rounds.
        ASSERT_EQ(differing, 0) << "round " << round << ", first at (" << at.x << ", " << at.y << "): " << std::hex
                                << canvas.pixel(at.x, at.y) << " for " << want[size_t(at.y * size.cx + at.x)] << std::dec
                                << ", clip (" << visible.left << ", " << visible.top << ", " << visible.right << ", " << visible.bottom
                                << "), " << excluded.size() << " excluded" << [&] {
                                       std::string t;
                                       for (const Rect& e : excluded)
                                           t += " (" + std::to_string(e.left) + ", " + std::to_string(e.top) + ", " +
                                                std::to_string(e.right) + ", " + std::to_string(e.bottom) + ")";
                                       return t;
                                   }() << "; lines" << drawn;
    }
}

} // namespace kym::test
