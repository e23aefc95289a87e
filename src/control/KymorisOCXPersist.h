// CKymorisOCXPersist: the oscilloscope control's stream persistence and property pages,
// answered for the control (its QueryInterface hands these out; their IUnknown is the
// control's). The stream holds the control's version stamp only, "_version", a 4-byte
// unsigned with the major version in its high and the minor in its low 16 bits: no dispatch
// property is kept, though setters mark the control modified. Apartment-threaded, like the
// control.
#pragma once

#include "platform/ui/Persist.h"
#include "platform/ui/PropertyPages.h"

namespace kym {

class CKymorisOCXCtrl;

class CKymorisOCXPersist final : public IPersistStreamInit, public ISpecifyPropertyPages {
public:
    static constexpr std::uint16_t kVersionMajor = 1;
    static constexpr std::uint16_t kVersionMinor = 0;

    explicit CKymorisOCXPersist(CKymorisOCXCtrl& control) : m_control(control) {}
    CKymorisOCXPersist(const CKymorisOCXPersist&) = delete;
    CKymorisOCXPersist& operator=(const CKymorisOCXPersist&) = delete;

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT GetClassID(Guid* clsid) override;
    HRESULT IsDirty() override;
    // Refuses a stamp of another major version: STG_E_OLDDLL when newer, STG_E_OLDFORMAT
    // when older; a stream without the stamp is STG_E_DOCFILECORRUPT.
    HRESULT Load(MemoryStream* stream) override;
    HRESULT Save(MemoryStream* stream, bool clearDirty) override;
    HRESULT GetSizeMax(std::uint64_t* size) override;
    HRESULT InitNew() override;

    // The control's one page, CKymorisOCXPropPage.
    HRESULT GetPages(std::vector<Guid>* pages) override;

private:
    static NamedValues values();

    CKymorisOCXCtrl& m_control;
};

} // namespace kym
