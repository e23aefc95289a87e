#include "control/DlgUpdatingTarget.h"

#include "support/Support.h"

#include <mutex>

namespace kym {
namespace {

std::mutex g_factoryMutex;
UpdatingTargetViewFactory g_factory;

} // namespace

void SetUpdatingTargetViewFactory(UpdatingTargetViewFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

CDlgUpdatingTarget::CDlgUpdatingTarget(WindowHandle owner, std::unique_ptr<UpdatingTargetView> view)
    : m_owner(owner), m_text(GetResourceString(ctlres::UpdatingTarget)), m_view(std::move(view))
{
    if (m_text.empty())
        m_text = "Updating target configuration";
    if (!m_view) {
        std::lock_guard lock(g_factoryMutex);
        if (g_factory)
            m_view = g_factory();
    }
    if (m_view)
        m_view->Open(m_owner, m_text);
}

CDlgUpdatingTarget::~CDlgUpdatingTarget()
{
    if (m_view)
        m_view->Close();
}

} // namespace kym
