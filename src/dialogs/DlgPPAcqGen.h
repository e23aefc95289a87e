// The "General" page of the acquisition properties (the acquisition's name) and the
// new-acquisition dialog's field. Control thread only.
#pragma once

#include "acq/AcqData.h"

#include <string>

namespace kym {

class CDlgPPAcqGen {
public:
    explicit CDlgPPAcqGen(AcquisitionRecord* acq) : m_acq(acq) {}

    void OnInitDialog()
    {
        if (m_acq)
            m_name = m_acq->Name();
        m_initialized = true;
    }
    bool Initialized() const { return m_initialized; }
    const std::string& NameText() const { return m_name; }
    void SetNameText(std::string text) { m_name = std::move(text); }
    // The name as typed, also when empty.
    void OnOK()
    {
        if (m_acq)
            m_acq->SetName(m_name);
    }

private:
    AcquisitionRecord* m_acq = nullptr;
    std::string m_name;
    bool m_initialized = false;
};

// Dialog 133: the name of a new acquisition, proposed by the document.
struct NewAcqNameDialog {
    static constexpr const char* kTitle = "New acquisition";
    static constexpr const char* kLabel = "Name of the new acquisition";
    std::string name; // starts with the proposal; OK returns it as typed
};

} // namespace kym
