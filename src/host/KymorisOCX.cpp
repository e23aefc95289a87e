/*
 * Wraps the oscilloscope control, a COM object driven through IDispatch, in ordinary C++ members.
 * create makes the object and places it in a container; after that each member packs its arguments
 * into Variants and goes through one of four helpers: call and callBool for methods, get and put
 * for properties. Without a control the helpers do nothing and give an empty or false result, so
 * members may be called before create and after destroy. Errors of single calls are not reported
 * in detail; only create gives a reason.
 */
#include "host/KymorisOCX.h"

#include "platform/qt/QtInPlace.h"
#include "platform/registry/ClassRegistry.h"

namespace kym {

CKymorisOCX::CKymorisOCX() = default;

CKymorisOCX::~CKymorisOCX()
{
    destroy();
}

// The container is not owned and must stay alive until destroy has run. The error pointer may be
// null when the caller has no use for the reason.
bool CKymorisOCX::create(ControlContainer& container, std::string* error)
{
    // Lets go of an earlier control first, so a second create never leaves two in use; if the new
    // one then fails, the object is left without a control.
    destroy();
    ComPtr<IDispatch> d;
    HRESULT hr = CoCreateInstance(CLSID_KymorisOCX, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, d.putVoid());
    if (FAILED(hr)) {
        // The module's own message is added only when there is one, so the text does not end in a
        // stray colon.
        if (error) *error = "the oscilloscope control is not available (" + hresultText(hr) + ")" +
                            (lastModuleError().empty() ? "" : ": " + lastModuleError());
        return false;
    }
    hr = container.host(d.get());
    if (FAILED(hr)) {
        if (error) *error = "the oscilloscope control has no window (" + hresultText(hr) + ")";
        return false;
    }
    // The members are set only when both steps have succeeded. On an earlier return the local
    // pointer d drops its reference by itself, and the helpers still see no control.
    m_dispatch = std::move(d);
    m_container = &container;
    return true;
}

// The container lets go of the control before the last reference held here is dropped. Both
// pointers are cleared, so it can be called again without effect, as happens when the owner calls
// it and the destructor follows.
void CKymorisOCX::destroy()
{
    if (m_container) m_container->release();
    m_container = nullptr;
    m_dispatch = nullptr;
}

// False may mean no control, a failed call or a control that answered false; callers cannot tell
// these apart.
bool CKymorisOCX::callBool(DISPID id, std::initializer_list<Variant> args)
{
    if (!m_dispatch) return false;
    Variant r;
    if (FAILED(callMethod(m_dispatch.get(), id, args, &r))) return false;
    return r.toBool();
}

// For methods whose outcome nobody waits for: the result code is dropped on purpose.
void CKymorisOCX::call(DISPID id, std::initializer_list<Variant> args)
{
    if (m_dispatch) (void)callMethod(m_dispatch.get(), id, args);
}

// The index holds the arguments of an indexed property and is empty for a plain one.
Variant CKymorisOCX::get(DISPID id, std::initializer_list<Variant> index)
{
    Variant r;
    // A failed read may have left something in r; clearing it makes the typed getters convert an
    // empty value, the same as without a control.
    if (m_dispatch && FAILED(getProperty(m_dispatch.get(), id, r, index))) r.clear();
    return r;
}

// The value comes before the index, the reverse of the order in SetAcquisitionUserData, which
// passes its name as the index.
void CKymorisOCX::put(DISPID id, const Variant& value, std::initializer_list<Variant> index)
{
    if (m_dispatch) (void)putProperty(m_dispatch.get(), id, value, index);
}

bool CKymorisOCX::GetViewToolbar() { return get(ocx::ViewToolbar).toBool(); }
void CKymorisOCX::SetViewToolbar(bool on) { put(ocx::ViewToolbar, Variant(on)); }
bool CKymorisOCX::GetConnected() { return get(ocx::Connected).toBool(); }
int CKymorisOCX::GetAcquisitionsNum() { return get(ocx::AcquisitionsNum).toInt32(); }
std::string CKymorisOCX::GetCurrentAcquisition() { return get(ocx::CurrentAcquisition).toUtf8(); }
void CKymorisOCX::SetCurrentAcquisition(const std::string& name) { put(ocx::CurrentAcquisition, Variant(name)); }
std::string CKymorisOCX::GetDefinitionsFile() { return get(ocx::DefinitionsFile).toUtf8(); }
bool CKymorisOCX::OpenDefFile(const std::string& path, int remember)
{
    // The cast fixes the Variant's type as a 32-bit integer, whatever the width of int; the other
    // integer arguments are passed in the same way.
    return callBool(ocx::OpenDefFile, {Variant(path), Variant(std::int32_t(remember))});
}
bool CKymorisOCX::NewAcquisition(const std::string& name) { return callBool(ocx::NewAcquisition, {Variant(name)}); }
bool CKymorisOCX::LoadAcquisition(const std::string& name) { return callBool(ocx::LoadAcquisition, {Variant(name)}); }
bool CKymorisOCX::SaveAcquisition(const std::string& name) { return callBool(ocx::SaveAcquisition, {Variant(name)}); }
void CKymorisOCX::PrintGraph() { call(ocx::PrintGraph); }
void CKymorisOCX::HZoomIn() { call(ocx::HZoomIn); }
void CKymorisOCX::HZoomOut() { call(ocx::HZoomOut); }
// Passes one empty argument, as VZoomOut does, whereas the horizontal zooms pass none.
void CKymorisOCX::VZoomIn() { call(ocx::VZoomIn, {Variant()}); }
void CKymorisOCX::VZoomOut() { call(ocx::VZoomOut, {Variant()}); }
void CKymorisOCX::ZoomFit() { call(ocx::ZoomFit); }
void CKymorisOCX::GraphProperties() { call(ocx::GraphProperties); }
bool CKymorisOCX::ConnectDev(int on, const std::string& config)
{
    return callBool(ocx::ConnectDev, {Variant(std::int32_t(on)), Variant(config)});
}
void CKymorisOCX::ConnectionSettings() { call(ocx::ConnectionSettings); }
void CKymorisOCX::AcquisitionProperties() { call(ocx::AcquisitionProperties); }
bool CKymorisOCX::StartAcquisition() { return callBool(ocx::StartAcquisition); }
bool CKymorisOCX::ArmTrigger() { return callBool(ocx::ArmTrigger); }
bool CKymorisOCX::StartRepeat() { return callBool(ocx::StartRepeat); }
bool CKymorisOCX::StopAcquisition() { return callBool(ocx::StopAcquisition); }
bool CKymorisOCX::GetRepeating() { return get(ocx::Repeating).toBool(); }
std::string CKymorisOCX::GetReferenceAcquisition() { return get(ocx::ReferenceAcquisition).toUtf8(); }
void CKymorisOCX::SetReferenceAcquisition(const std::string& name) { put(ocx::ReferenceAcquisition, Variant(name)); }
bool CKymorisOCX::CloseAcquisition() { return callBool(ocx::CloseAcquisition); }
bool CKymorisOCX::CloseAllAcquisition() { return callBool(ocx::CloseAllAcquisition); }
void CKymorisOCX::SplitTracks() { call(ocx::SplitTracks); }
void CKymorisOCX::ViewMeasBars() { call(ocx::ViewMeasBars); }
void CKymorisOCX::ViewAcquisitionPoints() { call(ocx::ViewAcquisitionPoints); }
void CKymorisOCX::ViewGrid() { call(ocx::ViewGrid); }
void CKymorisOCX::UndoLastZoom() { call(ocx::UndoLastZoom); }
// Invoked as a method, although it only answers a question, so it goes through callBool and not
// get.
bool CKymorisOCX::PrevZoomExists() { return callBool(ocx::PrevZoomExists); }
std::string CKymorisOCX::GetAcquisitionName(int index)
{
    // An indexed property: the position goes along as the index of the read. The user data below
    // is indexed by the acquisition's name instead.
    return get(ocx::AcquisitionName, {Variant(std::int32_t(index))}).toUtf8();
}
int CKymorisOCX::GetAcquisitionUserData(const std::string& name)
{
    return get(ocx::AcquisitionUserData, {Variant(name)}).toInt32();
}
void CKymorisOCX::SetAcquisitionUserData(const std::string& name, int value)
{
    put(ocx::AcquisitionUserData, Variant(std::int32_t(value)), {Variant(name)});
}
bool CKymorisOCX::ReloadAcquisition() { return callBool(ocx::ReloadAcquisition); }
bool CKymorisOCX::ExportAcquisition(const std::string& path)
{
    return callBool(ocx::ExportAcquisition, {Variant(path)});
}
bool CKymorisOCX::ExportCsv(const std::string& path) { return callBool(ocx::ExportCsv, {Variant(path)}); }
bool CKymorisOCX::ExportMat(const std::string& path) { return callBool(ocx::ExportMat, {Variant(path)}); }
bool CKymorisOCX::ExportMeasurements(const std::string& path)
{
    return callBool(ocx::ExportMeasurements, {Variant(path)});
}
bool CKymorisOCX::ExportPicture(const std::string& path, int width, int height)
{
    // The view passes 0 for both sides to ask for the window's size.
    return callBool(ocx::ExportPicture, {Variant(path), Variant(std::int32_t(width)), Variant(std::int32_t(height))});
}

int CKymorisOCX::GetUnsavedAcquisitions() { return get(ocx::UnsavedAcquisitions).toInt32(); }
// Without a control there is nothing to save, so this counts as success and does not hold up a
// caller that waits for true. With a control, a failed call still gives false. ConfirmUnsaved
// follows the same rule.
bool CKymorisOCX::SaveAllAcquisitions() { return !m_dispatch || callBool(ocx::SaveAllAcquisitions); }
bool CKymorisOCX::ConfirmUnsaved() { return !m_dispatch || callBool(ocx::ConfirmUnsaved); }
std::string CKymorisOCX::GetConnection() { return get(ocx::Connection).toUtf8(); }
std::string CKymorisOCX::GetAcquisitionFile() { return get(ocx::AcquisitionFile).toUtf8(); }

} // namespace kym
