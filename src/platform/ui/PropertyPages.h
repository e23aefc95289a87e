// ISpecifyPropertyPages: the property pages a control offers, by class id, for a container
// that shows them (each page is created by its class id and activated in place). Called on
// the control's thread.
#pragma once

#include "platform/automation/Unknown.h"

#include <vector>

namespace kym {

struct ISpecifyPropertyPages : IUnknown {
    static constexpr Guid iid = Guid::make("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    // Replaces `pages` with the class ids of the pages, in the order they are shown; empty
    // for a control without pages. E_POINTER without a list.
    virtual HRESULT GetPages(std::vector<Guid>* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

} // namespace kym
