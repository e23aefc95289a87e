/*
 * Ties a notice to an object's lifetime: the constructor fetches the text, picks a view and opens
 * it, and the destructor closes it.
 */
#include "control/DlgUpdatingTarget.h"

#include "platform/sys/Services.h"
#include "support/Support.h"

namespace kym {

void SetUpdatingTargetViewFactory(UpdatingTargetViewFactory factory)
{
    ChangeProcessServices([&](ProcessServices& s) { s.updatingNotice = std::move(factory); });
}

CDlgUpdatingTarget::CDlgUpdatingTarget(WindowHandle owner, std::unique_ptr<UpdatingTargetView> view)
    : m_owner(owner), m_text(GetResourceString(ctlres::UpdatingTarget)), m_view(std::move(view))
{
    if (m_text.empty())
        m_text = "Updating target configuration";
    if (!m_view) {
        // With no factory installed, m_view stays null and nothing is shown.
        if (const UpdatingTargetViewFactory factory = InstalledProcessServices().updatingNotice)
            m_view = factory();
    }
    if (m_view)
        m_view->Open(m_owner, m_text);
}

CDlgUpdatingTarget::~CDlgUpdatingTarget()
{
    // Closed explicitly before m_view deletes the view.
    if (m_view)
        m_view->Close();
}

} // namespace kym
