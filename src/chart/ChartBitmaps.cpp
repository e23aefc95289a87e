/*
 * Holds the chart's marker pictures as character drawings, one letter per pixel, and hands them
 * out by number. The helpers fix the size and the palette of each kind, `Pictures` builds all
 * bitmaps together, and chartBitmap returns references into that single instance.
 */
#include "chart/ChartBitmaps.h"

namespace kym {

namespace {

constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

Bitmap trigger(const char* rows)
{
    // The nine row literals join into one string without separators, so together they must give 13
    // * 9 = 117 characters.
    return Bitmap::fromRows(13, 9, rows, {{'y', kYellow}, {'k', kBlack}});
}

Bitmap cursor(const char* rows, COLORREF c)
{
    // Only 'c' depends on the caller, which lets one drawing serve cursors of different colours.
    return Bitmap::fromRows(9, 9, rows, {{'w', kWhite}, {'c', c}});
}

// The tips point at column 6 of the trigger marks and at column 4 (row 4 for the
// horizontal cursor) of the cursor markers, where the lines are drawn.
struct Pictures {
const Bitmap kTriggerIn = trigger("yyyykkkkkyyyy"
                                  "yyyyyykyyyyyy"
                                  "yyyyyykyyyyyy"
                                  "yyyyyyyyyyyyy"
                                  "yyyyyykyyyyyy"
                                  "yyyyyykyyyyyy"
                                  "yyyykkkkkyyyy"
                                  "yyyyykkkyyyyy"
                                  "yyyyyykyyyyyy");
// The arrow's tip is at column 0 of row 4, and the "T" stands to its right with its stem in column
// 9.
const Bitmap kTriggerBefore = trigger("yyyyyyykkkkky"
                                      "yyyyyyyyykyyy"
                                      "yykyyyyyykyyy"
                                      "ykkyyyyyykyyy"
                                      "kkkkkkyyykyyy"
                                      "ykkyyyyyykyyy"
                                      "yykyyyyyykyyy"
                                      "yyyyyyyyykyyy"
                                      "yyyyyyyyyyyyy");
// The "T" has its stem in column 3, and the arrow's tip is at column 12 of row 4.
const Bitmap kTriggerAfter = trigger("ykkkkkyyyyyyy"
                                     "yyykyyyyyyyyy"
                                     "yyykyyyyykyyy"
                                     "yyykyyyyykkyy"
                                     "yyykyyykkkkkk"
                                     "yyykyyyyykkyy"
                                     "yyykyyyyykyyy"
                                     "yyykyyyyyyyyy"
                                     "yyyyyyyyyyyyy");
// Shared by the blue and red cursors, so a change here alters both. The tip is the single 'c' in
// row 5, column 4.
static constexpr const char* kDownTriangle = "wwwwwwwww"
                                  "ccccccccc"
                                  "wcccccccw"
                                  "wwcccccww"
                                  "wwwcccwww"
                                  "wwwwcwwww"
                                  "wwwwwwwww"
                                  "wwwwwwwww"
                                  "wwwwwwwww";
const Bitmap kBlue = cursor(kDownTriangle, RGB(0, 0, 255));
const Bitmap kRed = cursor(kDownTriangle, RGB(255, 0, 0));
const Bitmap kHorz = cursor("wwwwwwwww"
                            "wwwwwwccw"
                            "wwwwccccw"
                            "wwccccccw"
                            "ccccccccw"
                            "wwccccccw"
                            "wwwwccccw"
                            "wwwwwwccw"
                            "wwwwwwwww",
                            RGB(128, 128, 128));
// Gives chartBitmap an object to refer to when the number is unknown.
const Bitmap kNone{};
};

} // namespace

const Bitmap& chartBitmap(int id)
{
    // The first call builds every picture. The language runs this initialisation once even when
    // threads meet here, and the returned references stay valid until the program ends.
    static const Pictures p;
    switch (id) {
    case kBmpTriggerInView: return p.kTriggerIn;
    case kBmpBlueCursor: return p.kBlue;
    case kBmpHorzCursor: return p.kHorz;
    case kBmpRedCursor: return p.kRed;
    case kBmpTriggerBefore: return p.kTriggerBefore;
    case kBmpTriggerAfter: return p.kTriggerAfter;
    default: return p.kNone;
    }
}

} // namespace kym
