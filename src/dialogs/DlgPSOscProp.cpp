/*
 * Routes page changes and OK to three pages that edit one acquisition, with m_opened deciding
 * which take part, and applies Signal before Trigger because the trigger delay is worked out from
 * the rate and sample count.
 */
#include "dialogs/DlgPSOscProp.h"

#include "dialogs/DialogText.h"

namespace kym {

std::string CDlgPSOscProp::Title() { return dlg::String(dlg::IDS_ACQ_PROPERTIES); }

bool CDlgPSOscProp::PageOpened(int page) const { return page >= 0 && page < kPageCount && m_opened[page]; }

void CDlgPSOscProp::ActivatePage(int page)
{
    if (page < 0 || page >= kPageCount)
        return;
    m_active = page;
    const bool first = !m_opened[page];
    m_opened[page] = true;
    switch (page) {
    case kPageGeneral:
        if (first)
            m_general.OnInitDialog();
        break;
    case kPageSignal:
        if (first)
            m_signal.OnInitDialog();
        break;
    case kPageTrigger:
        if (first)
            m_trigger.OnInitDialog();
        else
            m_trigger.OnSetActive();
        break;
    }
}

bool CDlgPSOscProp::OnOK(UiServices& ui, WindowHandle owner)
{
    // A General page that was never shown still holds an empty name, which its OnOK would write
    // over the acquisition's.
    if (m_opened[kPageGeneral])
        m_general.OnOK();
    if (m_opened[kPageSignal])
        m_signal.OnOK();
    if (m_opened[kPageTrigger]) {
        // The pages before this one have already been applied, even when Trigger refuses.
        if (!m_trigger.OnApply(ui, owner)) {
            m_active = kPageTrigger;
            return false;
        }
        m_trigger.OnOK();
    }
    return true;
}

} // namespace kym
