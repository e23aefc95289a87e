// The control object: construction and its methods behind the dispatch members.
#include "control/KymorisOCXCtl.h"

#include "platform/sys/AsciiCase.h"
#include "platform/sys/TextCodec.h"

#include "settings/ControlStrings.h"
#include "settings/Settings.h"
#include "target/OscMemReader.h"
#include "target/OscMng.h"
#include "export/CsvWriter.h"
#include "export/EngValues.h"
#include "export/MatWriter.h"

#include "support/Support.h"

#include "platform/automation/Boundary.h"

#include <cmath>
#include <type_traits>
#include <utility>

namespace kym {

namespace {

// SysStringLen answers 0 for a null BSTR, so null and empty strings both come out as an empty
// std::string. The stored length is used rather than a terminator, so embedded null characters do
// not cut the text short.
std::string narrow(BSTR s)
{
    return toUtf8(std::u16string_view(s ? s : u"", SysStringLen(s)));
}

// detach gives up ownership, so whoever receives the BSTR through an out parameter has to free it.
BSTR wide(const std::string& s)
{
    return Bstr::fromBytes(s).detach();
}

// A signal name from a script arrives as wide text; the definitions keep the bytes of their
// file, which may be Windows-1252. The name of the signal that reads the same is used, so a
// script can name every signal it sees.
std::string signalName(const COscMng* mng, const std::string& given)
{
    // Without definitions there is nothing to match against, so the name passes through as the
    // script gave it.
    if (!mng || !mng->HasDefinitions())
        return given;
    const COscDefFile& defs = mng->Definitions();
    // An exact byte match is looked for over the whole list first. If both tests shared one loop,
    // an earlier signal that merely reads the same could win over a later one whose bytes are
    // identical. Null records are skipped.
    for (int i = 0; i < defs.GetSignCount(); ++i)
        if (const SIGN_REC* s = defs.GetSignRecAny(i); s && given == s->name)
            return given;
    // Second pass: the same text in another encoding. The file's own bytes are returned, because
    // later lookups by name need the spelling the definitions hold.
    for (int i = 0; i < defs.GetSignCount(); ++i)
        if (const SIGN_REC* s = defs.GetSignRecAny(i); s && sameText(given, s->name))
            return s->name;
    // An unknown name is returned unchanged, so the caller's operation decides what to do with it.
    return given;
}

} // namespace

CKymorisOCXCtrl::CKymorisOCXCtrl()
    : m_document(std::make_unique<CKymorisDoc>()), m_events(*this, _DKymorisOCXEvents::memberTable())
{
    m_view.SetDocument(m_document.get());
}

CKymorisOCXCtrl::~CKymorisOCXCtrl()
{
    m_plumbing.OnDestroy();
}

void CKymorisOCXCtrl::ReleaseDocument()
{
    if (m_document) {
        m_document->SetView(nullptr);
        m_document.reset();
    }
    m_view.SetDocument(nullptr);
}

void* CKymorisOCXCtrl::queryInterfaceExtra(const Guid& iid)
{
    if (iid == IConnectionPointContainer::iid)
        return static_cast<IConnectionPointContainer*>(this);
    if (iid == IInPlaceControl::iid)
        return static_cast<IInPlaceControl*>(&m_plumbing);
    if (iid == IPersistStreamInit::iid || iid == IPersist::iid)
        return static_cast<IPersistStreamInit*>(&m_persist);
    if (iid == ISpecifyPropertyPages::iid)
        return static_cast<ISpecifyPropertyPages*>(&m_persist);
    return nullptr;
}

// --- Methods behind the dispatch members.

void CKymorisOCXCtrl::SetViewToolbar(BOOL value)
{
    if (value == m_viewToolbar)
        return;
    m_viewToolbar = value;
    if (COcxWindow* window = m_plumbing.Window(); window && window->HasToolBar())
        window->ShowToolBar(value == 1);
    m_plumbing.Relayout();
    SetModified(true);
}

BOOL CKymorisOCXCtrl::GetConnected() const
{
    // After OnDestroy there is no document, and the control then reports that it is not connected.
    return m_document && m_document->IsConnected() ? 1 : 0;
}

BOOL CKymorisOCXCtrl::GetAcqRunning() const
{
    return Mng() && Mng()->IsAcquisitionRunning() ? 1 : 0;
}

void CKymorisOCXCtrl::SetHZoomRatio(double v)
{
    m_hZoomRatio = v;
    SetModified(true);
}

void CKymorisOCXCtrl::SetVZoomRatio(double v)
{
    m_vZoomRatio = v;
    SetModified(true);
}

void CKymorisOCXCtrl::SetScaleLock(BOOL)
{
    SetModified(true);
}

double CKymorisOCXCtrl::GetSamplesNum() const
{
    // The count is read as an unsigned 16-bit number, so a stored -1 would read as 65535. Without
    // a manager the answer is 0.
    return Mng() ? double(uint16_t(Mng()->GetSamples())) : 0.0;
}

void CKymorisOCXCtrl::SetSamplesNum(double v)
{
    if (!Mng())
        return;
    // Truncated toward zero; its low 16 bits are the samples number.
    const double t = std::trunc(v);
    // Converting a double outside the int64_t range is undefined in C++, so infinities, NaN and
    // magnitudes from 9.2e18 up become 0 first; the limit lies just under 2^63, about 9.22e18.
    const int64_t whole = std::isfinite(t) && std::fabs(t) < 9.2e18 ? int64_t(t) : 0;
    // The cast wraps modulo 65536: 70000.9 is truncated to 70000 and stored as 4464, and -1.5
    // becomes -1 and is stored as 65535.
    Mng()->SetSamples(int(uint16_t(whole)));
    SetModified(true);
}

double CKymorisOCXCtrl::GetSamplesTime() const
{
    return Mng() ? Mng()->GetDuration() : 0.0;
}

void CKymorisOCXCtrl::SetSamplesTime(double v)
{
    if (!Mng())
        return;
    Mng()->SetDuration(v);
    SetModified(true);
}

void CKymorisOCXCtrl::SetTriggerSignal(const std::string& name)
{
    if (!Mng())
        return;
    Mng()->SetTriggerSignal(signalName(Mng(), name));
    SetModified(true);
}

double CKymorisOCXCtrl::GetTriggerLevel() const
{
    // Levels pass through float on reading and on writing, so a script that sets 0.1 reads back
    // about 0.100000001, not the same double. Compare levels with a tolerance.
    return Mng() ? double(float(Mng()->GetTriggerLevel())) : 0.0;
}

void CKymorisOCXCtrl::SetTriggerLevel(double v)
{
    if (!Mng())
        return;
    Mng()->SetTriggerLevel(double(float(v)));
    SetModified(true);
}

short CKymorisOCXCtrl::GetTriggerSlope() const
{
    return Mng() ? short(Mng()->GetTriggerSlope()) : short(0);
}

void CKymorisOCXCtrl::SetTriggerSlope(short v)
{
    if (!Mng())
        return;
    Mng()->SetTriggerSlope(v);
    SetModified(true);
}

double CKymorisOCXCtrl::GetTriggerDelayTime() const
{
    return Mng() ? Mng()->GetTriggerOffset() : 0.0;
}

void CKymorisOCXCtrl::SetTriggerDelayTime(double v)
{
    if (!Mng())
        return;
    // The fraction is dropped toward zero: 12.9 becomes 12 and -12.9 becomes -12.
    Mng()->SetTriggerOffset(std::trunc(v));
    SetModified(true);
}

long CKymorisOCXCtrl::GetAcquisitionsNum() const
{
    return Mng() ? Mng()->AcquisitionCount() : 0;
}

std::string CKymorisOCXCtrl::GetCurrentAcquisition() const
{
    return Mng() ? Mng()->CurrentAcquisitionName() : std::string();
}

void CKymorisOCXCtrl::SetCurrentAcquisition(const std::string& name)
{
    if (!Mng())
        return;
    // The next repeated capture would go into the acquisition chosen now, over what it holds.
    if (m_view.IsRepeating())
        m_view.Stop();
    m_view.StoreTrackSettings(true);
    Mng()->SelectAcquisition(name);
    if (!Mng()->CurrentAcquisition())
        return;
    m_view.AcquisitionShown(*Mng());
    m_view.AcquisitionRedisplayed(*Mng());
    m_view.ApplyTrackSettings(false);
    if (m_view.HasChart())
        m_view.Chart().Update();
    if (m_document)
        m_document->SetTargetDirty();
    SetModified(true);
}

std::string CKymorisOCXCtrl::GetDefinitionsFile() const
{
    return m_document ? m_document->DefFilePath() : std::string();
}

BOOL CKymorisOCXCtrl::OpenDefFile(const std::string& fileName, long flag)
{
    if (fileName.empty()) {
        m_view.RunSynchronously(ID_OPEN_DEF_FILE);
        return 1;
    }
    if (!m_document)
        return 0;
    return m_document->OpenDefFile(fileName, int(flag)) ? 1 : 0;
}

// With a name the operation runs at once and its own result is returned, so a script is
// told when a save to a full disk failed; without one the command is only posted.
BOOL CKymorisOCXCtrl::NewAcquisition(const std::string& name)
{
    if (name.empty()) {
        PostCommand(ID_NEW_ACQ);
        return 1;
    }
    if (!m_document)
        return 0;
    m_view.BeginNamedOperation();
    m_document->NewAcquisition(name);
    return m_view.NamedOperationFailed() ? 0 : 1;
}

BOOL CKymorisOCXCtrl::LoadAcquisition(const std::string& fileName)
{
    if (fileName.empty()) {
        PostCommand(ID_LOAD_ACQ);
        return 1;
    }
    if (!m_document)
        return 0;
    // Loaded means shown from its data file, or its chart file loaded in its place.
    m_view.BeginNamedOperation();
    m_document->LoadAcquisition(fileName);
    return m_view.NamedOperationLoaded() && !m_view.NamedOperationFailed() ? 1 : 0;
}

BOOL CKymorisOCXCtrl::SaveAcquisition(const std::string& fileName)
{
    if (fileName.empty()) {
        PostCommand(ID_SAVE_ACQ);
        return 1;
    }
    // The document returns the outcome of a save directly, so the failure flag used for new and
    // loaded acquisitions plays no part here.
    return m_document && m_document->SaveAcquisition(fileName) ? 1 : 0;
}

BOOL CKymorisOCXCtrl::ConnectDev(long on, const std::string& config)
{
    if (!m_document)
        return 0;
    m_document->ToggleConnection(config);
    return m_document->IsConnected() == (on == 1) ? 1 : 0;
}

BOOL CKymorisOCXCtrl::AddSignal(const std::string& name)
{
    return Mng() && Mng()->AddSignal(name) ? 1 : 0;
}

BOOL CKymorisOCXCtrl::RemoveSignal(const std::string& name)
{
    return Mng() && Mng()->RemoveSignal(name) ? 1 : 0;
}

BOOL CKymorisOCXCtrl::CloseAcquisition()
{
    if (!m_document)
        return 0;
    m_view.StoreTrackSettings(true);
    m_document->CloseAcquisition();
    return 1;
}

BOOL CKymorisOCXCtrl::CloseAllAcquisition()
{
    if (!m_document)
        return 0;
    m_document->CloseAllAcquisition();
    return 1;
}

std::string CKymorisOCXCtrl::GetAcquisitionName(long idx) const
{
    // The index counts from 0. With three acquisitions 0 to 2 are valid, and -1 or 3 gives an
    // empty name rather than an error.
    if (!Mng() || idx < 0 || idx >= Mng()->AcquisitionCount())
        return {};
    const AcquisitionRecord* acq = Mng()->Acquisition(int(idx));
    return acq ? acq->Name() : std::string();
}

long CKymorisOCXCtrl::GetAcquisitionUserData(const std::string& name) const
{
    const AcquisitionRecord* acq = Mng() ? Mng()->FindAcquisition(name) : nullptr;
    // An unknown name gives -1, which a caller cannot tell from an acquisition whose user data was
    // set to -1.
    return acq ? acq->UserData() : -1;
}

void CKymorisOCXCtrl::SetAcquisitionUserData(const std::string& name, long value)
{
    AcquisitionRecord* acq = Mng() ? Mng()->FindAcquisition(name) : nullptr;
    // An unknown name is ignored silently, and the control is not marked as modified.
    if (!acq)
        return;
    acq->SetUserData(int32_t(value));
    SetModified(true);
}

void CKymorisOCXCtrl::PostCommand(unsigned id)
{
    m_plumbing.PostCommand(id);
}

// True means only that the command was handed to PostCommand; its outcome is not known yet, and
// without a window it is not even queued. A null result is allowed.
bool CKymorisOCXCtrl::Post(unsigned id, bool* result)
{
    PostCommand(id);
    if (result)
        *result = true;
    return true;
}

// --- _DKymorisOCX: the framework's forwarding. VT_BOOL values arrive as TRUE (1) or FALSE.

namespace {

// The wire forms of the methods' values: BOOL as VT_BOOL, long as a 32-bit integer, text as
// a BSTR.
void toWire(bool* out, BOOL v) { *out = v != 0; }
void toWire(std::int32_t* out, long v) { *out = std::int32_t(v); }
void toWire(std::int16_t* out, short v) { *out = v; }
void toWire(double* out, double v) { *out = v; }
void toWire(BSTR* out, const std::string& v) { *out = wide(v); }
void toWire(IDispatch** out, IDispatch* v) { *out = v; }
BOOL fromWire(bool v) { return v ? 1 : 0; }
long fromWire(std::int32_t v) { return long(v); }
short fromWire(std::int16_t v) { return v; }
double fromWire(double v) { return v; }
std::string fromWire(BSTR v) { return narrow(v); }

// A setter's answer: S_OK for one that cannot fail, else its own.
template <typename Set, typename Value>
HRESULT putResult(CKymorisOCXCtrl& control, Set set, Value&& value)
{
    if constexpr (std::is_void_v<decltype((control.*set)(std::forward<Value>(value)))>) {
        (control.*set)(std::forward<Value>(value));
        return S_OK;
    } else {
        return (control.*set)(std::forward<Value>(value));
    }
}

} // namespace

// The properties without arguments, from the member table: get_X hands over GetX(), put_X
// calls SetX with the value in the control's own form. Members with arguments and methods
// follow by hand.
#define KYM_OCX_CAT_(a, b) a##b
#define KYM_OCX_CAT(a, b) KYM_OCX_CAT_(a, b)
#define KYM_OCX_WITH_ARGS(...) __VA_OPT__(_ARGS)
#define KYM_OCX_FORWARD(kind, id, name, type, args) KYM_OCX_CAT(KYM_OCX_FORWARD_##kind, KYM_OCX_WITH_ARGS args)(name, type)
#define KYM_OCX_FORWARD_METHOD(name, type)
#define KYM_OCX_FORWARD_METHOD_ARGS(name, type)
#define KYM_OCX_FORWARD_PROPGET_ARGS(name, type)
#define KYM_OCX_FORWARD_PROPERTY_ARGS(name, type)
#define KYM_OCX_FORWARD_PROPGET(name, type) \
    HRESULT CKymorisOCXCtrl::get_##name(type* v) { toWire(v, Get##name()); return S_OK; }
#define KYM_OCX_FORWARD_PROPERTY(name, type) \
    KYM_OCX_FORWARD_PROPGET(name, type)      \
    HRESULT CKymorisOCXCtrl::put_##name(type v) { return putResult(*this, &CKymorisOCXCtrl::Set##name, fromWire(v)); }
KYM_DKYMORISOCX_MEMBERS(KYM_OCX_FORWARD)
#undef KYM_OCX_FORWARD_PROPERTY
#undef KYM_OCX_FORWARD_PROPGET
#undef KYM_OCX_FORWARD_PROPERTY_ARGS
#undef KYM_OCX_FORWARD_PROPGET_ARGS
#undef KYM_OCX_FORWARD_METHOD_ARGS
#undef KYM_OCX_FORWARD_METHOD
#undef KYM_OCX_FORWARD
#undef KYM_OCX_WITH_ARGS
#undef KYM_OCX_CAT
#undef KYM_OCX_CAT_

// The chart does not answer the interface the control asks its container for, so Graph
// yields an empty reference, as with the original chart.
IDispatch* CKymorisOCXCtrl::GetGraph() const
{
    IDispatch* graph = nullptr;
    static constexpr Guid kGraphIid = Guid::make("{7279546D-9073-445A-91BA-98E9B43159EB}");
    auto& view = const_cast<CKymorisOCXView&>(m_view);
    if (IDispatch* chart = view.HasChart() ? view.Chart().GetDispatch() : nullptr)
        chart->QueryInterface(kGraphIid, reinterpret_cast<void**>(&graph));
    return graph;
}

HRESULT CKymorisOCXCtrl::OpenDefFile(BSTR fileName, std::int32_t flag, bool* result)
{
    *result = OpenDefFile(narrow(fileName), long(flag)) != 0;
    return S_OK;
}
HRESULT CKymorisOCXCtrl::NewAcquisition(BSTR acqName, bool* result)
{
    *result = NewAcquisition(narrow(acqName)) != 0;
    return S_OK;
}
HRESULT CKymorisOCXCtrl::LoadAcquisition(BSTR fileName, bool* result)
{
    *result = LoadAcquisition(narrow(fileName)) != 0;
    return S_OK;
}
HRESULT CKymorisOCXCtrl::SaveAcquisition(BSTR fileName, bool* result)
{
    *result = SaveAcquisition(narrow(fileName)) != 0;
    return S_OK;
}
HRESULT CKymorisOCXCtrl::PrintGraph() { Post(ID_FILE_PRINT); return S_OK; }
HRESULT CKymorisOCXCtrl::HZoomIn() { Post(ID_HZOOM_IN); return S_OK; }
HRESULT CKymorisOCXCtrl::HZoomOut() { Post(ID_HZOOM_OUT); return S_OK; }
// The argument is not used: the command works on the chart's selected track.
HRESULT CKymorisOCXCtrl::VZoomIn(VARIANT) { Post(ID_VZOOM_IN); return S_OK; }
HRESULT CKymorisOCXCtrl::VZoomOut(VARIANT) { Post(ID_VZOOM_OUT); return S_OK; }
HRESULT CKymorisOCXCtrl::ZoomFit() { Post(ID_VIEW_ALL); return S_OK; }
HRESULT CKymorisOCXCtrl::GraphProperties() { Post(ID_TRACKS_PROPERTIES); return S_OK; }
HRESULT CKymorisOCXCtrl::ConnectDev(std::int32_t on, BSTR strConfig, bool* result)
{
    *result = ConnectDev(long(on), narrow(strConfig)) != 0;
    return S_OK;
}
HRESULT CKymorisOCXCtrl::ConnectionSettings() { Post(ID_COMM_CONFIG); return S_OK; }
HRESULT CKymorisOCXCtrl::AcquisitionProperties() { Post(ID_ACQ_PROPERTIES); return S_OK; }
HRESULT CKymorisOCXCtrl::StartAcquisition(bool* result) { Post(ID_START_ACQ, result); return S_OK; }
HRESULT CKymorisOCXCtrl::ArmTrigger(bool* result) { Post(ID_ARM_TRIGGER, result); return S_OK; }
HRESULT CKymorisOCXCtrl::AddSignal(BSTR signName, bool* result)
{
    *result = AddSignal(signalName(Mng(), narrow(signName))) != 0;
    return S_OK;
}
HRESULT CKymorisOCXCtrl::RemoveSignal(BSTR signName, bool* result)
{
    *result = RemoveSignal(signalName(Mng(), narrow(signName))) != 0;
    return S_OK;
}
HRESULT CKymorisOCXCtrl::CloseAcquisition(bool* result) { *result = CloseAcquisition() != 0; return S_OK; }
HRESULT CKymorisOCXCtrl::CloseAllAcquisition(bool* result) { *result = CloseAllAcquisition() != 0; return S_OK; }
HRESULT CKymorisOCXCtrl::SplitTracks() { Post(ID_SPLIT_TRACKS); return S_OK; }
HRESULT CKymorisOCXCtrl::ViewMeasBars() { Post(ID_MEASURE_BARS); return S_OK; }
HRESULT CKymorisOCXCtrl::ViewAcquisitionPoints() { Post(ID_ACQ_POINTS); return S_OK; }
HRESULT CKymorisOCXCtrl::ViewGrid() { Post(ID_GRID); return S_OK; }
HRESULT CKymorisOCXCtrl::UndoLastZoom() { m_view.Undo(); return S_OK; }
HRESULT CKymorisOCXCtrl::PrevZoomExists(bool* result) { *result = PrevZoomExists() != 0; return S_OK; }
HRESULT CKymorisOCXCtrl::get_AcquisitionName(std::int32_t idx, BSTR* v)
{
    *v = wide(GetAcquisitionName(long(idx)));
    return S_OK;
}
HRESULT CKymorisOCXCtrl::get_AcquisitionUserData(BSTR name, std::int32_t* v)
{
    *v = int32_t(GetAcquisitionUserData(narrow(name)));
    return S_OK;
}
HRESULT CKymorisOCXCtrl::put_AcquisitionUserData(BSTR name, std::int32_t v)
{
    SetAcquisitionUserData(narrow(name), long(v));
    return S_OK;
}
HRESULT CKymorisOCXCtrl::ReloadAcquisition(bool* result) { Post(ID_RELOAD_RUN, result); return S_OK; }

// Every sample value of the tracks on show, in the chart's text file form. The chart's own
// Save answers success without writing when it has no track; an export then fails.
HRESULT CKymorisOCXCtrl::ExportAcquisition(BSTR fileName, bool* result)
{
    const std::string path = narrow(fileName);
    *result = !path.empty() && m_view.HasChart() && m_view.Chart().GetTracksNo() > 0 &&
              SUCCEEDED(m_view.Chart().Save(path));
    return S_OK;
}

HRESULT CKymorisOCXCtrl::ExportCsv(BSTR fileName, bool* result)
{
    *result = ExportValues(narrow(fileName), false);
    return S_OK;
}
HRESULT CKymorisOCXCtrl::ExportMat(BSTR fileName, bool* result)
{
    *result = ExportValues(narrow(fileName), true);
    return S_OK;
}

// The chart as shown, as a PDF when the name ends in ".pdf" (any case), else as a PNG. The
// chart says why it could not; its reason is shown.
HRESULT CKymorisOCXCtrl::ExportPicture(BSTR fileName, std::int32_t width, std::int32_t height, bool* result)
{
    const std::string path = narrow(fileName);
    *result = false;
    if (path.empty() || !m_view.HasChart()) return S_OK;
    const std::string ext = asciiLowered(CPath(path).GetExt());
    const HRESULT hr = m_view.Chart().SavePicture(path, width, height, ext == ".pdf");
    if (FAILED(hr)) {
        const std::string why = takeErrorDescription().toUtf8();
        m_view.MessageBox(why.empty() ? "Cannot write " + path : why, MB_ICONERROR);
        return S_OK;
    }
    *result = true;
    return S_OK;
}

// The figures of the track list's measurement columns for the view as shown, as CSV. With
// no track there is nothing to measure, as there is nothing to export.
HRESULT CKymorisOCXCtrl::ExportMeasurements(BSTR fileName, bool* result)
{
    const std::string path = narrow(fileName);
    *result = false;
    if (path.empty() || !m_view.HasChart() || m_view.Chart().GetTracksNo() <= 0) return S_OK;
    if (FAILED(m_view.Chart().SaveMeasurements(path))) {
        const std::string why = takeErrorDescription().toUtf8();
        m_view.MessageBox(why.empty() ? "Cannot write " + path : why, MB_ICONERROR);
        return S_OK;
    }
    *result = true;
    return S_OK;
}

// Repetition: started and stopped by posted commands, as the toolbar's buttons do.
HRESULT CKymorisOCXCtrl::StartRepeat(bool* result) { Post(ID_REPEAT_ON, result); return S_OK; }
HRESULT CKymorisOCXCtrl::StopAcquisition(bool* result) { Post(ID_STOP, result); return S_OK; }
BOOL CKymorisOCXCtrl::GetRepeatKeepsCaptures() const { return ReadRepeatKeep() ? 1 : 0; }

void CKymorisOCXCtrl::SetRepeatKeepsCaptures(BOOL keep)
{
    WriteRepeatKeep(keep != 0);
    SetModified(true);
}

bool CKymorisOCXCtrl::ExportValues(const std::string& path, bool mat)
{
    COscMng* m = Mng();
    const AcquisitionRecord* acq = m ? m->CurrentAcquisition() : nullptr;
    // While the reader fills the buffers they hold half a capture.
    if (path.empty() || !acq || m->MemReader()) return false;
    const SampleScaling scaling = ScalingOf(*m);
    const std::vector<ChannelSeries> channels = AcquisitionEngValues(*acq, scaling);
    const Status written = mat ? WriteMatFile(path, channels, CaptureSetupOf(*acq, scaling))
                               : WriteCsvFile(path, channels);
    if (!written) m_view.MessageBox("Cannot write " + path + ": " + written.reason, MB_ICONERROR);
    return written.ok();
}

// Captures not saved yet, and their saving, for a container that is about to close.
long CKymorisOCXCtrl::GetUnsavedAcquisitions() const
{
    return m_document ? m_document->UnsavedCount() : 0;
}
HRESULT CKymorisOCXCtrl::SaveAllAcquisitions(bool* result)
{
    *result = !m_document || m_document->SaveAllAcquisitions();
    return S_OK;
}
HRESULT CKymorisOCXCtrl::ConfirmUnsaved(bool* result)
{
    *result = !m_document || m_document->ConfirmUnsaved();
    return S_OK;
}
std::string CKymorisOCXCtrl::GetConnection() const
{
    return m_document ? m_document->ConnectionName() : std::string();
}
std::string CKymorisOCXCtrl::GetAcquisitionFile() const
{
    const AcquisitionRecord* acq = Mng() ? Mng()->CurrentAcquisition() : nullptr;
    return acq ? acq->AcqFile() : std::string();
}

} // namespace kym
