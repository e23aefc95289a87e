// The colour picker: the process-wide table of 20 swatches with their ages, the popup's
// choices (a swatch, or "Other..." through the colour dialog), where the popup opens near
// the screen's edges, and how the owner-drawn button draws itself on a Canvas. The Qt
// button and popup (dialogs/qt/ColorButton) only pass clicks here and paint through it.
// GUI thread only (the table is shared by every button of the process).
#pragma once

#include "platform/ui/Canvas.h"
#include "platform/ui/UiServices.h"

#include <array>

namespace kym {

inline constexpr int kSwatchCount = 20;
inline constexpr int kSwatchFirstId = 5101; // swatch k is control 5101 + k
inline constexpr int kOtherButtonId = 5121;

// The swatches and their ages: 1 = most recently chosen, 20 = least recently chosen.
class ColorTable {
public:
    static ColorTable& Shared();

    COLORREF Color(int k) const { return m_colors[std::size_t(k)]; }
    int Age(int k) const { return m_ages[std::size_t(k)]; }
    // Swatch k was chosen: every younger swatch ages by one, k becomes the youngest.
    void Choose(int k);
    // A colour from the colour dialog: the first swatch of exactly that colour, else the
    // oldest swatch takes it. Returns the swatch (not yet marked as chosen).
    int PlaceCustom(COLORREF c);
    void Reset(); // the initial table

private:
    ColorTable() { Reset(); }
    std::array<COLORREF, kSwatchCount> m_colors{};
    std::array<int, kSwatchCount> m_ages{};
};

// The popup's choice. Each answer is final unless stated.
class ColorPopupModel {
public:
    explicit ColorPopupModel(ColorTable& table = ColorTable::Shared()) : m_table(table) {}

    int ChosenIndex() const { return m_chosen; }
    void ChooseSwatch(int k);
    // "Other...": false when the colour dialog was cancelled (the popup stays open).
    bool ChooseOther(UiServices& ui, WindowHandle owner);

private:
    ColorTable& m_table;
    int m_chosen = -1;
};

// Dialog-unit layout of the popup (49 × 73), its swatches and its "Other..." button.
inline constexpr Size kPopupSizeDlu{49, 73};
Rect SwatchRectDlu(int k);
inline constexpr Rect kOtherRectDlu{1, 60, 48, 71};
// Dialog units to pixels with the dialog font's average character width and height.
Rect DluToPixels(const Rect& dlu, int charWidth, int charHeight);

// The popup's top-left corner in screen coordinates for a button at `button` (screen).
Point PlaceColorPopup(const Rect& button, Size popup, Size screen);

struct ColorButtonState {
    bool pressed = false;
    bool disabled = false;
    bool focused = false;
};
// Draws the button in `item` (its client rectangle).
void DrawColorButton(Canvas& canvas, const Rect& item, COLORREF color, const ColorButtonState& state);

} // namespace kym
