// ISupportErrorInfo for an object with one automation interface: it answers for that
// interface only, whose failing members say why through the thread's error information.
#pragma once

#include "chart/ZuGraph3Lib.h"

namespace kym {

template <class Iface>
class ErrorInfoSupport : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(const Guid& iid) override { return iid == Iface::iid ? S_OK : S_FALSE; }

protected:
    ~ErrorInfoSupport() = default;
};

} // namespace kym
