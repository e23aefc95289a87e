// The acquisition properties sheet: pages General, Signal and Trigger, in that order, on
// the current acquisition. A page is initialised when it is first shown; OK applies every
// page that was shown, in page order, and the Trigger page may refuse (an out-of-range
// level the user chose not to correct), which keeps the sheet open on it.
// Control thread only. Nothing here throws.
#pragma once

#include "dialogs/DlgPPAcqGen.h"
#include "dialogs/DlgPPOscSign.h"
#include "dialogs/DlgPPTriggerProp.h"

#include <string>

namespace kym {

class CDlgPSOscProp {
public:
    enum Page : int { kPageGeneral = 0, kPageSignal = 1, kPageTrigger = 2, kPageCount = 3 };
    static constexpr const char* kPageTitles[kPageCount] = {"General", "Signal", "Trigger"};

    CDlgPSOscProp(AcquisitionRecord* acq, bool reverseLinear)
        : m_acq(acq), m_general(acq), m_signal(acq), m_trigger(acq, reverseLinear)
    {
    }

    static std::string Title(); // string 10007
    AcquisitionRecord* Acquisition() const { return m_acq; }

    CDlgPPAcqGen& General() { return m_general; }
    CDlgPPOscSign& Signal() { return m_signal; }
    CDlgPPTriggerProp& Trigger() { return m_trigger; }

    // Shows a page: its initialisation the first time, the Trigger page's delay each time.
    void ActivatePage(int page);
    int ActivePage() const { return m_active; }
    bool PageOpened(int page) const;

    // OK: true when the sheet closes. False when the Trigger page refused; its page is
    // then the active one.
    bool OnOK(UiServices& ui, WindowHandle owner);

private:
    AcquisitionRecord* m_acq = nullptr;
    CDlgPPAcqGen m_general;
    CDlgPPOscSign m_signal;
    CDlgPPTriggerProp m_trigger;
    int m_active = -1;
    bool m_opened[kPageCount] = {false, false, false};
};

} // namespace kym
