// CKymorisOCXPersist: the oscilloscope control's stream persistence and property pages,
// answered for the control (its QueryInterface hands these out; their IUnknown is the
// control's). The stream holds the control's version stamp only, "_version", a 4-byte
// unsigned with the major version in its high and the minor in its low 16 bits: no dispatch
// property is kept, though setters mark the control modified. Apartment-threaded, like the
// control.
#pragma once

#include "platform/ui/ControlPersist.h"

namespace kym {

class CKymorisOCXCtrl;

class CKymorisOCXPersist final : public ControlPersist {
public:
    static constexpr std::uint16_t kVersionMajor = 1;
    static constexpr std::uint16_t kVersionMinor = 0;

    // The control's one page, CKymorisOCXPropPage.
    explicit CKymorisOCXPersist(CKymorisOCXCtrl& control);

private:
    NamedValues values() const override;
    // Refuses a stamp of another major version: STG_E_OLDDLL when newer, STG_E_OLDFORMAT
    // when older; a stream without the stamp is STG_E_DOCFILECORRUPT.
    HRESULT accept(const NamedValues& loaded) override;
    void initNew() override;
    bool dirty() const override;
    void clearDirty() override;

    CKymorisOCXCtrl& m_control;
};

} // namespace kym
