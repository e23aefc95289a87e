// The control object: construction, its methods behind the dispatch members, window
// creation, layout and destruction, timers and private messages.
#include "control/KymorisOCXCtl.h"

#include "platform/sys/TextCodec.h"

#include "target/OscMng.h"
#include "export/CsvWriter.h"
#include "export/EngValues.h"
#include "export/MatWriter.h"

#include "support/Support.h"

#include "platform/automation/Boundary.h"

#include <cctype>
#include <cmath>

namespace kym {

namespace {

OcxWindowMaker g_windowMaker = nullptr;

std::string narrow(BSTR s)
{
    return toUtf8(std::u16string_view(s ? s : u"", SysStringLen(s)));
}

BSTR wide(const std::string& s)
{
    return Bstr::fromBytes(s).detach();
}

constexpr const char* kSource = "KymorisOCXCtl";
// Where the Time/div and Time diff texts start: 35 pixels, moved right past the 70 the
// chart's value scale takes.
constexpr int32_t kTimeTextsLeft = 35 + 70;

// A signal name from a script arrives as wide text; the definitions keep the bytes of their
// file, which may be Windows-1252. The name of the signal that reads the same is used, so a
// script can name every signal it sees.
std::string signalName(const COscMng* mng, const std::string& given)
{
    if (!mng || !mng->HasDefinitions())
        return given;
    const COscDefFile& defs = mng->Definitions();
    for (int i = 0; i < defs.GetSignCount(); ++i)
        if (const SIGN_REC* s = defs.GetSignRecAny(i); s && given == s->name)
            return given;
    for (int i = 0; i < defs.GetSignCount(); ++i)
        if (const SIGN_REC* s = defs.GetSignRecAny(i); s && sameText(given, s->name))
            return s->name;
    return given;
}

} // namespace

void CKymorisOCXCtrl::SetWindowMaker(OcxWindowMaker maker)
{
    g_windowMaker = maker;
}

CKymorisOCXCtrl::CKymorisOCXCtrl()
    : m_document(std::make_unique<CKymorisDoc>()), m_events(*this, _DKymorisOCXEvents::memberTable())
{
}

CKymorisOCXCtrl::~CKymorisOCXCtrl()
{
    OnDestroy();
}

void* CKymorisOCXCtrl::queryInterfaceExtra(const Guid& iid)
{
    if (iid == IConnectionPointContainer::iid)
        return static_cast<IConnectionPointContainer*>(this);
    if (iid == IInPlaceControl::iid)
        return static_cast<IInPlaceControl*>(this);
    if (iid == IPersistStreamInit::iid || iid == IPersist::iid)
        return static_cast<IPersistStreamInit*>(&m_persist);
    if (iid == ISpecifyPropertyPages::iid)
        return static_cast<ISpecifyPropertyPages*>(&m_persist);
    return nullptr;
}

COscMng* CKymorisOCXCtrl::Mng() const
{
    return m_manager;
}

// --- Methods behind the dispatch members.

void CKymorisOCXCtrl::SetViewToolbar(BOOL value)
{
    if (value == m_viewToolbar)
        return;
    m_viewToolbar = value;
    if (m_window && m_window->HasToolBar())
        m_window->ShowToolBar(value == 1);
    if (m_window) {
        const Size s = m_window->ClientSize();
        OnSize(s.cx, s.cy);
    }
    SetModified(true);
}

BOOL CKymorisOCXCtrl::GetConnected() const
{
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
    return Mng() ? double(uint16_t(Mng()->GetSamples())) : 0.0;
}

void CKymorisOCXCtrl::SetSamplesNum(double v)
{
    if (!Mng())
        return;
    // Truncated toward zero; its low 16 bits are the samples number.
    const double t = std::trunc(v);
    const int64_t whole = std::isfinite(t) && std::fabs(t) < 9.2e18 ? int64_t(t) : 0;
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
    Mng()->SetTriggerSignal(name);
    SetModified(true);
}

double CKymorisOCXCtrl::GetTriggerLevel() const
{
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
    StoreTrackSettings(true);
    Mng()->SelectAcquisition(name);
    if (!Mng()->CurrentAcquisition())
        return;
    Notify(kNotifyShowAcq, {Mng(), {}, 0});
    Notify(kNotifyRedisplay, {Mng(), {}, 0});
    ApplyTrackSettings(false);
    if (HasChart())
        Chart().Update();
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
        RunSynchronously(ID_OPEN_DEF_FILE);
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
    m_opFailed = false;
    m_document->NewAcquisition(name);
    return m_opFailed ? 0 : 1;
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
    m_opFailed = m_opLoaded = false;
    m_document->LoadAcquisition(fileName);
    return m_opLoaded && !m_opFailed ? 1 : 0;
}

BOOL CKymorisOCXCtrl::SaveAcquisition(const std::string& fileName)
{
    if (fileName.empty()) {
        PostCommand(ID_SAVE_ACQ);
        return 1;
    }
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
    StoreTrackSettings(true);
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
    if (!Mng() || idx < 0 || idx >= Mng()->AcquisitionCount())
        return {};
    const AcquisitionRecord* acq = Mng()->Acquisition(int(idx));
    return acq ? acq->Name() : std::string();
}

long CKymorisOCXCtrl::GetAcquisitionUserData(const std::string& name) const
{
    const AcquisitionRecord* acq = Mng() ? Mng()->FindAcquisition(name) : nullptr;
    return acq ? acq->UserData() : -1;
}

void CKymorisOCXCtrl::SetAcquisitionUserData(const std::string& name, long value)
{
    AcquisitionRecord* acq = Mng() ? Mng()->FindAcquisition(name) : nullptr;
    if (!acq)
        return;
    acq->SetUserData(int32_t(value));
    SetModified(true);
}

void CKymorisOCXCtrl::PostCommand(unsigned id)
{
    if (m_window && m_window->Messages())
        m_window->Messages()->postCommand(id);
}

void CKymorisOCXCtrl::RunSynchronously(unsigned id)
{
    if (m_window && m_window->Messages())
        m_window->Messages()->sendCommand(id);
    else
        OnCommand(id);
}

bool CKymorisOCXCtrl::Post(unsigned id, bool* result)
{
    PostCommand(id);
    if (result)
        *result = true;
    return true;
}

void CKymorisOCXCtrl::MessageBox(const std::string& text, unsigned type)
{
    uiServices().messageBox(OwnerWindow(), text, GetResourceString(1), type);
}

WindowHandle CKymorisOCXCtrl::OwnerWindow() const
{
    return m_window ? m_window->Handle() : WindowHandle{};
}

// --- Window.

bool CKymorisOCXCtrl::OnCreate(WindowHandle parent, const Rect& rect)
{
    if (!m_document) {
        ProgramError(kSource, 1);
        return false;
    }
    m_document->SetView(this);
    if (!g_windowMaker)
        return false;
    m_window = g_windowMaker();
    if (!m_window || !m_window->Create(parent, rect, this)) {
        m_window.reset();
        return false;
    }
    if (!m_window->CreateToolBar(m_toolbar)) {
        m_window->Destroy();
        m_window.reset();
        return false;
    }
    // A container may have hidden it before activating the control.
    m_window->ShowToolBar(m_viewToolbar == 1);

    if (SUCCEEDED(m_chart.Create(m_window->Handle(), Rect{}))) {
        CZuGraphCtl3& chart = Chart();
        chart.SetBackColor(0);
        chart.SetGraphColor(0xC0C0C0);
        m_chart.SetEventIntf(this);
        chart.SetDragDropEnable(0);
        chart.SetMeasureBar(0);
        chart.SetViewRange(0.0);
        chart.SetXScale(10000.0f);
        // Beyond the chart's own drawing: a picture or printout that explains itself.
        chart.SetTimeUnit("ms");
        chart.SetViewAxes(1);
        chart.SetViewLegend(1);
        chart.SetViewMeasurements(1);
        // The time texts stand inside the graph, right of its value scale.
        chart.AddUserString("", kTimeTextsLeft, 12, 0);
        chart.SetUserStringColor(1, 0xFFFFFF);
        chart.AddUserString("", kTimeTextsLeft, 23, 0);
        chart.SetUserStringColor(2, 0xFFFFFF);
    }
    OnSize(rect.width(), rect.height());

    m_document->OpenLastDoc();
    if (m_window->Messages())
        m_window->Messages()->setTimer(kToolbarTimer, kToolbarPeriodMs);
    return true;
}

void CKymorisOCXCtrl::OnSize(int cx, int cy)
{
    int h = 0;
    if (m_window && m_window->HasToolBar() && m_viewToolbar == 1)
        h = m_window->MoveToolBar({0, 0, cx, CScopeToolBar::kHeight});
    m_chartRect = {0, h, cx, cy};
    if (m_chart.IsCreated())
        m_chart.MoveWindow(m_chartRect);
}

void CKymorisOCXCtrl::OnDestroy()
{
    m_updating.reset();
    if (m_document) {
        m_document->SetView(nullptr);
        m_document.reset();
    }
    m_manager = nullptr;
    if (m_window && m_window->Messages()) {
        m_window->Messages()->killTimer(kToolbarTimer);
        m_window->Messages()->killTimer(kPollTimer);
    }
    m_chart.DestroyWindow();
    if (m_window) {
        m_window->Destroy();
        m_window.reset();
    }
}

// The in-place calls come from the container's side of the module boundary.
HRESULT CKymorisOCXCtrl::CreateControlWindow(WindowHandle parent, const Rect& rect)
{
    if (!parent)
        return E_INVALIDARG;
    if (m_window)
        return E_UNEXPECTED;
    return guardBoundary("CreateControlWindow", "KymorisOCX",
                         [&] { return OnCreate(parent, rect) ? S_OK : E_FAIL; });
}

HRESULT CKymorisOCXCtrl::GetControlWindow(WindowHandle* window)
{
    if (!window)
        return E_POINTER;
    *window = OwnerWindow();
    return *window ? S_OK : S_FALSE;
}

HRESULT CKymorisOCXCtrl::SetObjectRects(const Rect& rect)
{
    if (!m_window)
        return E_UNEXPECTED;
    return guardBoundary("SetObjectRects", "KymorisOCX", [&] {
        m_window->SetRect(rect);
        OnSize(rect.width(), rect.height());
        return S_OK;
    });
}

HRESULT CKymorisOCXCtrl::DestroyControlWindow()
{
    return guardBoundary("DestroyControlWindow", "KymorisOCX", [&] {
        OnDestroy();
        return S_OK;
    });
}

intptr_t CKymorisOCXCtrl::onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == WM_READER_END) {
        if (wParam == 0)
            OnReaderEnd();
        return 0;
    }
    if (msg == WM_SET_INDICATOR) {
        m_toolbar.SetIndicator(int(wParam), lParam);
        if (m_window)
            m_window->RefreshToolBar();
        return 0;
    }
    return 0;
}

void CKymorisOCXCtrl::onTimer(unsigned id)
{
    if (id == kPollTimer)
        OnPollTimer();
    else if (id == kToolbarTimer)
        RefreshToolBarStates();
}

void CKymorisOCXCtrl::SetIndicator(int state, std::intptr_t value)
{
    if (m_window && m_window->Messages())
        m_window->Messages()->sendMessage(WM_SET_INDICATOR, uintptr_t(state), value);
    else
        m_toolbar.SetIndicator(state, value);
}

// --- _DKymorisOCX: the framework's forwarding. VT_BOOL values arrive as TRUE (1) or FALSE.

HRESULT CKymorisOCXCtrl::get_ViewToolbar(bool* v) { *v = GetViewToolbar() != 0; return S_OK; }
HRESULT CKymorisOCXCtrl::put_ViewToolbar(bool v) { SetViewToolbar(v ? 1 : 0); return S_OK; }
HRESULT CKymorisOCXCtrl::get_LastError(std::int32_t* v) { *v = int32_t(GetLastError()); return S_OK; }
HRESULT CKymorisOCXCtrl::put_LastError(std::int32_t) { return CTL_E_SETNOTSUPPORTED; }
HRESULT CKymorisOCXCtrl::get_Connected(bool* v) { *v = GetConnected() != 0; return S_OK; }
HRESULT CKymorisOCXCtrl::get_AcqRunning(bool* v) { *v = GetAcqRunning() != 0; return S_OK; }
HRESULT CKymorisOCXCtrl::get_HZoomRatio(double* v) { *v = GetHZoomRatio(); return S_OK; }
HRESULT CKymorisOCXCtrl::put_HZoomRatio(double v) { SetHZoomRatio(v); return S_OK; }
HRESULT CKymorisOCXCtrl::get_VZoomRatio(double* v) { *v = GetVZoomRatio(); return S_OK; }
HRESULT CKymorisOCXCtrl::put_VZoomRatio(double v) { SetVZoomRatio(v); return S_OK; }
HRESULT CKymorisOCXCtrl::get_ScaleLock(bool* v) { *v = GetScaleLock() != 0; return S_OK; }
HRESULT CKymorisOCXCtrl::put_ScaleLock(bool v) { SetScaleLock(v ? 1 : 0); return S_OK; }
HRESULT CKymorisOCXCtrl::get_SamplesNum(double* v) { *v = GetSamplesNum(); return S_OK; }
HRESULT CKymorisOCXCtrl::put_SamplesNum(double v) { SetSamplesNum(v); return S_OK; }
HRESULT CKymorisOCXCtrl::get_SamplesTime(double* v) { *v = GetSamplesTime(); return S_OK; }
HRESULT CKymorisOCXCtrl::put_SamplesTime(double v) { SetSamplesTime(v); return S_OK; }
HRESULT CKymorisOCXCtrl::get_TriggerSignal(BSTR* v) { *v = wide(GetTriggerSignal()); return S_OK; }
HRESULT CKymorisOCXCtrl::put_TriggerSignal(BSTR v) { SetTriggerSignal(signalName(Mng(), narrow(v))); return S_OK; }
HRESULT CKymorisOCXCtrl::get_TriggerLevel(double* v) { *v = GetTriggerLevel(); return S_OK; }
HRESULT CKymorisOCXCtrl::put_TriggerLevel(double v) { SetTriggerLevel(v); return S_OK; }
HRESULT CKymorisOCXCtrl::get_TriggerSlope(std::int16_t* v) { *v = GetTriggerSlope(); return S_OK; }
HRESULT CKymorisOCXCtrl::put_TriggerSlope(std::int16_t v) { SetTriggerSlope(v); return S_OK; }
HRESULT CKymorisOCXCtrl::get_TriggerDelayTime(double* v) { *v = GetTriggerDelayTime(); return S_OK; }
HRESULT CKymorisOCXCtrl::put_TriggerDelayTime(double v) { SetTriggerDelayTime(v); return S_OK; }

// The chart does not answer the interface the control asks its container for, so Graph
// yields an empty reference, as with the original chart.
HRESULT CKymorisOCXCtrl::get_Graph(IDispatch** v)
{
    *v = nullptr;
    static constexpr Guid kGraphIid = Guid::make("{7279546D-9073-445A-91BA-98E9B43159EB}");
    if (IDispatch* chart = m_chart.GetControl().GetDispatch())
        chart->QueryInterface(kGraphIid, reinterpret_cast<void**>(v));
    return S_OK;
}

HRESULT CKymorisOCXCtrl::get_AcquisitionsNum(std::int32_t* v) { *v = int32_t(GetAcquisitionsNum()); return S_OK; }
HRESULT CKymorisOCXCtrl::get_CurrentAcquisition(BSTR* v) { *v = wide(GetCurrentAcquisition()); return S_OK; }
HRESULT CKymorisOCXCtrl::put_CurrentAcquisition(BSTR v) { SetCurrentAcquisition(narrow(v)); return S_OK; }
HRESULT CKymorisOCXCtrl::get_DefinitionsFile(BSTR* v) { *v = wide(GetDefinitionsFile()); return S_OK; }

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
HRESULT CKymorisOCXCtrl::UndoLastZoom() { Undo(); return S_OK; }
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
HRESULT CKymorisOCXCtrl::get_IndicatorState(std::int32_t* v) { *v = m_toolbar.Indicator().GetState(); return S_OK; }

// Every sample value of the tracks on show, in the chart's text file form. The chart's own
// Save answers success without writing when it has no track; an export then fails.
HRESULT CKymorisOCXCtrl::ExportAcquisition(BSTR fileName, bool* result)
{
    const std::string path = narrow(fileName);
    *result = !path.empty() && HasChart() && Chart().GetTracksNo() > 0 && SUCCEEDED(Chart().Save(path));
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
    if (path.empty() || !HasChart()) return S_OK;
    std::string ext = CPath(path).GetExt();
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const HRESULT hr = Chart().SavePicture(path, width, height, ext == ".pdf");
    if (FAILED(hr)) {
        const std::string why = takeErrorDescription().toUtf8();
        MessageBox(why.empty() ? "Cannot write " + path : why, MB_ICONERROR);
        return S_OK;
    }
    *result = true;
    return S_OK;
}

bool CKymorisOCXCtrl::ExportValues(const std::string& path, bool mat)
{
    COscMng* m = Mng();
    const AcquisitionRecord* acq = m ? m->CurrentAcquisition() : nullptr;
    // While the reader fills the buffers they hold half a capture.
    if (path.empty() || !acq || m->MemReader()) return false;
    const SampleScaling scaling = ScalingOf(*m);
    const std::vector<ChannelSeries> channels = AcquisitionEngValues(*acq, scaling);
    std::string why;
    const bool ok = mat ? WriteMatFile(path, channels, CaptureSetupOf(*acq, scaling), why)
                        : WriteCsvFile(path, channels, why);
    if (!ok) MessageBox("Cannot write " + path + ": " + why, MB_ICONERROR);
    return ok;
}

} // namespace kym
