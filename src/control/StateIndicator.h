// CStateIndicator: the run state shown at the right end of the toolbar: a 75 × 20 field
// whose rightmost 70 pixels carry the state's colour, a sunken frame and its label.
// States 0 "Ready", 1 "Triggered", 2 "Stop", 3 "Error", 4 "Disable"; any other selects 0.
// GUI thread only.
#pragma once

#include "platform/ui/Canvas.h"

#include <cstdint>
#include <string>

namespace kym {

class CStateIndicator {
public:
    static constexpr int kWidth = 75;
    static constexpr int kHeight = 20;
    static constexpr int kFieldWidth = 70;
    static constexpr unsigned kChildId = 0xFFFF;
    static constexpr unsigned kPaintField = 0x1; // style bit: paint the coloured field

    enum State : int { Ready = 0, Triggered = 1, Stop = 2, Error = 3, Disable = 4 };

    CStateIndicator() { SetState(Stop, 0); }

    void SetState(int state, std::intptr_t value);
    int GetState() const { return m_state; }
    std::intptr_t GetValue() const { return m_value; }
    const std::string& GetLabel() const { return m_label; }
    // What the state means, and below it the note (the repetition's progress) when there is one.
    std::string GetTooltip() const;
    void SetNote(std::string note) { m_note = std::move(note); }
    COLORREF GetBackColor() const { return m_back; }
    COLORREF GetTextColor() const { return m_text; }
    unsigned GetStyle() const { return m_style; }
    void SetStyle(unsigned style) { m_style = style; }

    // Draws the indicator over a surface of its size.
    void Paint(Canvas& canvas) const;

private:
    int m_state = Stop;
    std::intptr_t m_value = 0;
    std::string m_label;
    std::string m_tip;
    std::string m_note;
    COLORREF m_back = 0;
    COLORREF m_text = 0;
    unsigned m_style = 3;
};

} // namespace kym
