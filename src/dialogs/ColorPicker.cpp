/*
 * Keeps a palette of swatches in order of use, turns the popup's clicks into choices, and computes
 * the geometry and drawing of popup and button. The popup model works on a ColorTable it holds by
 * reference, by default the shared one, so a choice made through one button changes what the
 * others offer. A colour from the dialog is first placed in the table and then marked as chosen.
 * The layout and drawing functions keep no state and depend on their arguments alone.
 */
#include "dialogs/ColorPicker.h"

namespace kym {
namespace {

struct InitialSwatch {
    COLORREF color;
    int age;
};
// The ages must hold each of 1 to 20 exactly once, since Choose and PlaceCustom rely on that.
// After a reset the oldest is swatch 10, RGB(255, 251, 240), the first to give way to a custom
// colour.
constexpr InitialSwatch kInitialSwatches[kSwatchCount] = {
    {RGB(0, 0, 0), 1},         {RGB(128, 0, 0), 3},       {RGB(0, 128, 0), 5},       {RGB(128, 128, 0), 7},
    {RGB(0, 0, 128), 9},       {RGB(128, 0, 128), 11},    {RGB(0, 128, 128), 13},    {RGB(192, 192, 192), 15},
    {RGB(192, 220, 192), 17},  {RGB(166, 202, 240), 19},  {RGB(255, 251, 240), 20},  {RGB(160, 160, 164), 18},
    {RGB(128, 128, 128), 16},  {RGB(255, 0, 0), 14},      {RGB(0, 255, 0), 12},      {RGB(255, 255, 0), 10},
    {RGB(0, 0, 255), 8},       {RGB(255, 0, 255), 6},     {RGB(0, 255, 255), 4},     {RGB(255, 255, 255), 2},
};

constexpr int kSwatchX[4] = {1, 13, 25, 37};
constexpr int kSwatchY[5] = {1, 12, 24, 36, 48};

// Rounds to nearest with halves away from zero, for a positive c: 13 * 6 / 4 is 19.5 and gives 20.
// The product is 64-bit so that it cannot overflow.
int MulDiv(int a, int b, int c) { return c ? int((int64_t(a) * b + (a >= 0 ? c / 2 : -c / 2)) / c) : 0; }

} // namespace

ColorTable& ColorTable::Shared()
{
    static ColorTable table;
    return table;
}

void ColorTable::Reset()
{
    for (int k = 0; k < kSwatchCount; ++k) {
        m_colors[std::size_t(k)] = kInitialSwatches[k].color;
        m_ages[std::size_t(k)] = kInitialSwatches[k].age;
    }
}

// Choosing the swatch of age 5 turns ages 1 to 4 into 2 to 5 and leaves 6 to 20 alone, so the ages
// stay a permutation. Choosing the youngest again changes nothing.
void ColorTable::Choose(int k)
{
    if (k < 0 || k >= kSwatchCount)
        return;
    const int age = m_ages[std::size_t(k)];
    for (int& a : m_ages)
        if (a < age)
            ++a;
    m_ages[std::size_t(k)] = 1;
}

int ColorTable::PlaceCustom(COLORREF c)
{
    for (int k = 0; k < kSwatchCount; ++k)
        if (m_colors[std::size_t(k)] == c)
            return k;
    for (int k = 0; k < kSwatchCount; ++k)
        if (m_ages[std::size_t(k)] == kSwatchCount) {
            m_colors[std::size_t(k)] = c;
            return k;
        }
    return 0; // the ages are a permutation of 1..20, so the oldest is always found
}

void ColorPopupModel::ChooseSwatch(int k)
{
    if (k < 0 || k >= kSwatchCount)
        return;
    m_chosen = k;
    m_table.Choose(k);
}

bool ColorPopupModel::ChooseOther(UiServices& ui, WindowHandle owner)
{
    ColorDialogRequest request;
    request.owner = owner;
    request.initial = RGB(0, 0, 0);
    request.fullOpen = true;
    const std::optional<COLORREF> c = ui.colorDialog(request);
    if (!c)
        return false;
    // The mask clears the top byte, which RGB() leaves zero in the table's colours; PlaceCustom
    // compares whole values and would otherwise miss an equal colour.
    m_chosen = m_table.PlaceCustom(*c & 0xFFFFFFu);
    // Without this the swatch just filled would still be the oldest, and the next new colour would
    // overwrite it.
    m_table.Choose(m_chosen);
    return true;
}

// Swatches run row by row, four to a row: k = 5 is column 1, row 1, giving {13, 12, 24, 22}. An
// index out of range gives an empty rectangle.
Rect SwatchRectDlu(int k)
{
    if (k < 0 || k >= kSwatchCount)
        return {};
    const int x = kSwatchX[k % 4], y = kSwatchY[k / 4];
    return {x, y, x + 11, y + 10};
}

Rect DluToPixels(const Rect& dlu, int charWidth, int charHeight)
{
    return {MulDiv(dlu.left, charWidth, 4), MulDiv(dlu.top, charHeight, 8), MulDiv(dlu.right, charWidth, 4),
            MulDiv(dlu.bottom, charHeight, 8)};
}

// Opens below the button, or above it when the bottom would be cut off: for a button from 1000 to
// 1020, a popup 100 high on a 1080 screen starts at 900. Past the right edge it moves left by just
// the excess.
Point PlaceColorPopup(const Rect& button, Size popup, Size screen)
{
    Point p{button.left, button.bottom};
    if (p.y + popup.cy > screen.cy)
        p.y = button.top - popup.cy;
    if (p.x + popup.cx > screen.cx)
        p.x -= p.x + popup.cx - screen.cx;
    return p;
}

void DrawColorButton(Canvas& canvas, const Rect& item, COLORREF color, const ColorButtonState& state)
{
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), gray = RGB(128, 128, 128);
    const Pen oldPen = canvas.selectPen(Pen::solid(black));
    const Brush oldBrush = canvas.selectBrush(Brush::solid(sysColor(SysColor::BtnFace)));
    canvas.fillRect(item, sysColor(SysColor::BtnFace));

    auto line = [&](COLORREF c, std::initializer_list<Point> points) {
        canvas.selectPen(Pen::solid(c));
        auto it = points.begin();
        canvas.moveTo(it->x, it->y);
        for (++it; it != points.end(); ++it)
            canvas.lineTo(it->x, it->y);
    };
    const int l = item.left, t = item.top, r = item.right, b = item.bottom;
    Rect rc = item;
    if (!state.pressed) {
        line(black, {{l, b - 1}, {r - 1, b - 1}, {r - 1, t - 1}});
        line(gray, {{l + 1, b - 2}, {r - 2, b - 2}, {r - 2, t}});
        line(white, {{l + 1, b - 2}, {l + 1, t + 1}, {r - 2, t + 1}});
    } else {
        line(gray, {{l, b - 1}, {l, t}, {r, t}});
        line(white, {{r - 1, t}, {r - 1, b - 1}, {l - 1, b - 1}});
        line(black, {{l + 1, b - 2}, {l + 1, t + 1}, {r - 1, t + 1}});
        // The face moves one pixel right and down with the pressed look; everything below is
        // placed relative to rc.
        rc = item.offset(1, 1);
    }

    line(white, {{rc.right - 10, rc.top + 4}, {rc.right - 10, rc.bottom - 4}});
    line(gray, {{rc.right - 11, rc.top + 4}, {rc.right - 11, rc.bottom - 4}});

    const COLORREF arrow = state.disabled ? gray : black;
    // The middle comes from the bottom edge alone, so `item` has to start at y = 0, as a client
    // rectangle does.
    const int m = rc.bottom / 2;
    // The arrow is three centred rows of 5, 3 and 1 pixels.
    for (int x = rc.right - 8; x <= rc.right - 4; ++x)
        canvas.setPixel(x, m - 1, arrow);
    for (int x = rc.right - 7; x <= rc.right - 5; ++x)
        canvas.setPixel(x, m, arrow);
    canvas.setPixel(rc.right - 6, m + 1, arrow);
    // A disabled button gets white pixels along the arrow's right edge for an etched look, and no
    // colour sample.
    if (state.disabled) {
        canvas.setPixel(rc.right - 4, m - 1, white);
        canvas.setPixel(rc.right - 5, m, white);
        canvas.setPixel(rc.right - 6, m + 1, white);
    } else {
        canvas.selectPen(Pen::solid(arrow));
        canvas.selectBrush(Brush::solid(color));
        canvas.rectangle({rc.left + 5, rc.top + 4, rc.right - 15, rc.bottom - 4});
    }

    if (state.focused) {
        // Steps of two pixels make the focus frame dotted.
        for (int x = rc.left + 3; x < rc.right - 4; x += 2) {
            canvas.setPixel(x, rc.top + 3, black);
            canvas.setPixel(x, rc.bottom - 4, black);
        }
        for (int y = rc.top + 3; y < rc.bottom - 4; y += 2) {
            canvas.setPixel(rc.left + 3, y, black);
            canvas.setPixel(rc.right - 4, y, black);
        }
    }
    // The line helper leaves its own pen selected, so the caller's pen and brush are put back at
    // the end.
    canvas.selectPen(oldPen);
    canvas.selectBrush(oldBrush);
}

} // namespace kym
