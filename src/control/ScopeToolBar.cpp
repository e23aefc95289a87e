/*
 * Keeps the enabled and checked state of the toolbar's buttons and places the state indicator. The
 * constructor registers the non-zero button ids, and later calls cannot add others.
 */
#include "control/ScopeToolBar.h"

namespace kym {

CScopeToolBar::CScopeToolBar()
{
    for (unsigned id : kToolbarButtons)
        if (id != 0)
            m_states[id] = ButtonState{};
}

bool CScopeToolBar::SetButtonState(unsigned id, const CommandUpdate& update)
{
    auto it = m_states.find(id);
    if (it == m_states.end())
        return false;
    // An update without a checked value keeps the old one: a checked button that is merely
    // disabled stays checked.
    ButtonState next{update.enabled, update.checked.value_or(it->second.checked)};
    if (next == it->second)
        return false;
    it->second = next;
    return true;
}

CScopeToolBar::ButtonState CScopeToolBar::GetButtonState(unsigned id) const
{
    auto it = m_states.find(id);
    return it == m_states.end() ? ButtonState{} : it->second;
}

Rect CScopeToolBar::IndicatorRect(const Rect& client)
{
    // Aligned to the right edge, so a client area narrower than the indicator gives a left below
    // client.left.
    const int left = client.right - CStateIndicator::kWidth;
    const int top = client.top + 2;
    return {left, top, left + CStateIndicator::kWidth, top + CStateIndicator::kHeight};
}

} // namespace kym
