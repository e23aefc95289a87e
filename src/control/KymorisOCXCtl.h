// CKymorisOCXCtrl: the oscilloscope control, the automation facade of its deliverable: the
// dispatch interface _DKymorisOCX, its (empty) event interface and its persistence. It owns
// the document, the graph view (CKymorisOCXView: chart, toolbar, zoom, commands; the
// document's view and the chart's event sink) and the window plumbing (OcxWindowPlumbing:
// in-place activation, layout, timers, messages), and forwards every dispatch member to
// them.
// Apartment-threaded: everything runs on the thread that created the control's window; the
// memory reader reaches it only through its end message (kMemReadDoneMessage, 0x0401).
// Methods report no errors of their own (LastError stays 0); failures are shown as message
// boxes.
#pragma once

#include "control/KymorisDoc.h"
#include "control/KymorisOCXLib.h"
#include "control/KymorisOCXPersist.h"
#include "control/KymorisOCXView.h"
#include "control/OcxWindowPlumbing.h"

#include <memory>
#include <string>

namespace kym {

// BOOL as the framework's member functions take it: any int, TRUE is 1.
using BOOL = int;

class CKymorisOCXCtrl : public DispatchImpl<_DKymorisOCX>, public ConnectionPointContainerImpl {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<_DKymorisOCX>)

    CKymorisOCXCtrl();
    ~CKymorisOCXCtrl() override;

    // --- The control's methods (the framework forwards the dispatch members to these).
    BOOL GetViewToolbar() const { return m_viewToolbar; }
    void SetViewToolbar(BOOL value);
    long GetLastError() const { return m_lastError; }
    BOOL GetConnected() const;
    BOOL GetAcqRunning() const;
    double GetHZoomRatio() const { return m_hZoomRatio; }
    void SetHZoomRatio(double v);
    double GetVZoomRatio() const { return m_vZoomRatio; }
    void SetVZoomRatio(double v);
    BOOL GetScaleLock() const { return 0; }
    void SetScaleLock(BOOL);
    double GetSamplesNum() const;
    void SetSamplesNum(double v);
    double GetSamplesTime() const;
    void SetSamplesTime(double v);
    std::string GetTriggerSignal() const { return {}; }
    void SetTriggerSignal(const std::string& name);
    double GetTriggerLevel() const;
    void SetTriggerLevel(double v);
    short GetTriggerSlope() const;
    void SetTriggerSlope(short v);
    double GetTriggerDelayTime() const;
    void SetTriggerDelayTime(double v);
    long GetAcquisitionsNum() const;
    std::string GetCurrentAcquisition() const;
    void SetCurrentAcquisition(const std::string& name);
    std::string GetDefinitionsFile() const;
    BOOL OpenDefFile(const std::string& fileName, long flag);
    BOOL NewAcquisition(const std::string& name);
    BOOL LoadAcquisition(const std::string& fileName);
    BOOL SaveAcquisition(const std::string& fileName);
    BOOL ConnectDev(long on, const std::string& config);
    BOOL AddSignal(const std::string& name);
    BOOL RemoveSignal(const std::string& name);
    BOOL CloseAcquisition();
    BOOL CloseAllAcquisition();
    BOOL PrevZoomExists() const { return m_view.ZoomStack().empty() ? 0 : 1; }
    std::string GetAcquisitionName(long idx) const;
    long GetAcquisitionUserData(const std::string& name) const;
    void SetAcquisitionUserData(const std::string& name, long value);
    // Posts command `id` to the control's window (nothing without a window).
    void PostCommand(unsigned id);

    // --- State the tests and the parts look at.
    bool IsModified() const { return m_modified; }
    void SetModified(bool m) { m_modified = m; }
    CKymorisDoc* GetDocument() const { return m_document.get(); }
    // The document goes with the window: it disconnects and deletes its manager.
    void ReleaseDocument();
    CKymorisOCXView& View() { return m_view; }
    const CKymorisOCXView& View() const { return m_view; }
    OcxWindowPlumbing& Plumbing() { return m_plumbing; }

    // _DKymorisOCX: forwarders.
    HRESULT get_ViewToolbar(bool* v) override;
    HRESULT put_ViewToolbar(bool v) override;
    HRESULT get_LastError(std::int32_t* v) override;
    HRESULT put_LastError(std::int32_t v) override;
    HRESULT get_Connected(bool* v) override;
    HRESULT get_AcqRunning(bool* v) override;
    HRESULT get_HZoomRatio(double* v) override;
    HRESULT put_HZoomRatio(double v) override;
    HRESULT get_VZoomRatio(double* v) override;
    HRESULT put_VZoomRatio(double v) override;
    HRESULT get_ScaleLock(bool* v) override;
    HRESULT put_ScaleLock(bool v) override;
    HRESULT get_SamplesNum(double* v) override;
    HRESULT put_SamplesNum(double v) override;
    HRESULT get_SamplesTime(double* v) override;
    HRESULT put_SamplesTime(double v) override;
    HRESULT get_TriggerSignal(BSTR* v) override;
    HRESULT put_TriggerSignal(BSTR v) override;
    HRESULT get_TriggerLevel(double* v) override;
    HRESULT put_TriggerLevel(double v) override;
    HRESULT get_TriggerSlope(std::int16_t* v) override;
    HRESULT put_TriggerSlope(std::int16_t v) override;
    HRESULT get_TriggerDelayTime(double* v) override;
    HRESULT put_TriggerDelayTime(double v) override;
    HRESULT get_Graph(IDispatch** v) override;
    HRESULT get_AcquisitionsNum(std::int32_t* v) override;
    HRESULT get_CurrentAcquisition(BSTR* v) override;
    HRESULT put_CurrentAcquisition(BSTR v) override;
    HRESULT get_DefinitionsFile(BSTR* v) override;
    HRESULT OpenDefFile(BSTR fileName, std::int32_t flag, bool* result) override;
    HRESULT NewAcquisition(BSTR acqName, bool* result) override;
    HRESULT LoadAcquisition(BSTR fileName, bool* result) override;
    HRESULT SaveAcquisition(BSTR fileName, bool* result) override;
    HRESULT PrintGraph() override;
    HRESULT HZoomIn() override;
    HRESULT HZoomOut() override;
    HRESULT VZoomIn(VARIANT track) override;
    HRESULT VZoomOut(VARIANT track) override;
    HRESULT ZoomFit() override;
    HRESULT GraphProperties() override;
    HRESULT ConnectDev(std::int32_t on, BSTR strConfig, bool* result) override;
    HRESULT ConnectionSettings() override;
    HRESULT AcquisitionProperties() override;
    HRESULT StartAcquisition(bool* result) override;
    HRESULT ArmTrigger(bool* result) override;
    HRESULT AddSignal(BSTR signName, bool* result) override;
    HRESULT RemoveSignal(BSTR signName, bool* result) override;
    HRESULT CloseAcquisition(bool* result) override;
    HRESULT CloseAllAcquisition(bool* result) override;
    HRESULT SplitTracks() override;
    HRESULT ViewMeasBars() override;
    HRESULT ViewAcquisitionPoints() override;
    HRESULT ViewGrid() override;
    HRESULT UndoLastZoom() override;
    HRESULT PrevZoomExists(bool* result) override;
    HRESULT get_AcquisitionName(std::int32_t idx, BSTR* v) override;
    HRESULT get_AcquisitionUserData(BSTR name, std::int32_t* v) override;
    HRESULT put_AcquisitionUserData(BSTR name, std::int32_t v) override;
    HRESULT ReloadAcquisition(bool* result) override;
    HRESULT get_IndicatorState(std::int32_t* v) override;
    HRESULT ExportAcquisition(BSTR fileName, bool* result) override;
    HRESULT ExportCsv(BSTR fileName, bool* result) override;
    HRESULT ExportMat(BSTR fileName, bool* result) override;
    HRESULT ExportPicture(BSTR fileName, std::int32_t width, std::int32_t height, bool* result) override;
    HRESULT StartRepeat(bool* result) override;
    HRESULT StopAcquisition(bool* result) override;
    HRESULT get_RepeatCount(std::int32_t* v) override;
    HRESULT get_Repeating(bool* v) override;
    HRESULT get_RepeatKeepsCaptures(bool* v) override;
    HRESULT put_RepeatKeepsCaptures(bool v) override;
    HRESULT get_ReferenceAcquisition(BSTR* v) override;
    HRESULT put_ReferenceAcquisition(BSTR v) override;

protected:
    void* queryInterfaceExtra(const Guid& iid) override;

private:
    // Posts `id` and answers TRUE, as the command-posting members do.
    bool Post(unsigned id, bool* result = nullptr);
    // The current acquisition's engineering values to a CSV or MAT file; a failure is shown.
    bool ExportValues(const std::string& path, bool mat);
    // The manager, when a definitions file was ever opened.
    COscMng* Mng() const { return m_view.GetManager(); }

    // Fields in the order the control keeps them.
    BOOL m_viewToolbar = 1;
    double m_hZoomRatio = 1.5;
    double m_vZoomRatio = 1.1;
    long m_lastError = 0;
    std::unique_ptr<CKymorisDoc> m_document;
    OcxWindowPlumbing m_plumbing{*this};
    CKymorisOCXView m_view{m_plumbing};

    ConnectionPoint m_events;
    bool m_modified = false;
    CKymorisOCXPersist m_persist{*this};
};

} // namespace kym
