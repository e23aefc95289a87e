/*
 * Turns a run state into a label, two colours and a tooltip, and paints them. SetState copies one
 * row of the look table into the members, and Paint and GetTooltip read those, so strings are
 * looked up when the state is set and not at each paint. The constructor sets a state too, which
 * fills the members before the first paint.
 */
#include "control/StateIndicator.h"

#include "settings/ControlStrings.h"
#include "support/Support.h"

namespace kym {

namespace {

struct StateLook {
    unsigned stringId;
    unsigned tipId;
    const char* fallback;
    COLORREF back;
    COLORREF text;
};

// Indexed by state number, so the rows must stay in the order of CStateIndicator::State. A
// COLORREF is 0x00BBGGRR: 0x0000C0 is a dark red.
constexpr StateLook kLooks[] = {
    {ctlres::StateReady, ctlres::StateReadyTip, "Ready", 0x00C000, 0xFFFFFF},
    {ctlres::StateTriggered, ctlres::StateTriggeredTip, "Triggered", 0xC00000, 0xFFFFFF},
    {ctlres::StateStop, ctlres::StateStopTip, "Stop", 0x0000C0, 0xFFFFFF},
    {ctlres::StateError, ctlres::StateErrorTip, "Error", 0x0000C0, 0x00FFFF},
    {ctlres::StateDisable, ctlres::StateDisableTip, "Disable", 0xC0C0C0, 0x000000},
};

} // namespace

void CStateIndicator::SetState(int state, std::intptr_t value)
{
    if (state < 0 || state > Disable)
        state = Ready;
    const StateLook& look = kLooks[state];
    m_state = state;
    m_value = value;
    m_label = GetResourceString(look.stringId);
    if (m_label.empty())
        m_label = look.fallback;
    m_back = look.back;
    m_text = look.text;
    m_tip = GetResourceString(look.tipId);
}

std::string CStateIndicator::GetTooltip() const
{
    return m_note.empty() ? m_tip : m_tip + "\n" + m_note;
}

void CStateIndicator::Paint(Canvas& canvas) const
{
    const Size size = canvas.size();
    // At 75 × 20 the field starts at x = 5; the strip left of it gets the button face colour.
    const int fieldLeft = size.cx - kFieldWidth;
    const Rect field{fieldLeft, 0, size.cx, size.cy};
    canvas.fillRect({0, 0, fieldLeft, size.cy}, sysColor(SysColor::BtnFace));
    canvas.fillRect(field, (m_style & kPaintField) ? m_back : sysColor(SysColor::BtnFace));
    canvas.draw3dRect(field, sysColor(SysColor::BtnShadow), sysColor(SysColor::BtnHighlight));

    canvas.save();
    canvas.selectFont(Font::stockVariable().bold());
    canvas.setTextColor(m_text);
    canvas.setBkMode(BkMode::Transparent);
    canvas.drawText({fieldLeft + 2, 0, size.cx, size.cy}, m_label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    canvas.restore();
}

} // namespace kym
