/*
 * Saves and checks the control's version stamp for a container's stream and keeps the modified
 * flag in step with it. Saving takes the stamp from values(); loading hands it to accept(), which
 * clears the flag only after the stamp has passed, so a refused stream leaves the control
 * untouched.
 */
#include "control/KymorisOCXPersist.h"

#include "control/KymorisOCXCtl.h"
#include "control/KymorisOCXLib.h"

namespace kym {

namespace {

constexpr const char* kVersionName = "_version";

} // namespace

CKymorisOCXPersist::CKymorisOCXPersist(CKymorisOCXCtrl& control)
    : ControlPersist(*static_cast<_DKymorisOCX*>(&control), CLSID_KymorisOCX, "KymorisOCX",
                     {CLSID_KymorisOCXPropPage}),
      m_control(control)
{
}

NamedValues CKymorisOCXPersist::values() const
{
    NamedValues v;
    // Version 1.0 becomes 0x00010000. The cast comes before the shift, so the shift is done in 32
    // unsigned bits.
    v.setUInt32(kVersionName, (std::uint32_t(kVersionMajor) << 16) | kVersionMinor);
    return v;
}

HRESULT CKymorisOCXPersist::accept(const NamedValues& loaded)
{
    const auto version = loaded.uint32(kVersionName);
    if (!version)
        return STG_E_DOCFILECORRUPT;
    if ((*version >> 16) > kVersionMajor)
        return STG_E_OLDDLL;
    if ((*version >> 16) < kVersionMajor)
        return STG_E_OLDFORMAT;
    // Nothing else was saved: the control keeps its properties as they are.
    m_control.SetModified(false);
    return S_OK;
}

void CKymorisOCXPersist::initNew()
{
    m_control.SetModified(false);
}

bool CKymorisOCXPersist::dirty() const
{
    return m_control.IsModified();
}

void CKymorisOCXPersist::clearDirty()
{
    m_control.SetModified(false);
}

} // namespace kym
