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
    // Writing is refused as "not supported".
    HRESULT SetLastError(long) { return CTL_E_SETNOTSUPPORTED; }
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
    // An empty reference: the chart does not answer the interface asked for.
    IDispatch* GetGraph() const;
    long GetAcquisitionsNum() const;
    std::string GetCurrentAcquisition() const;
    void SetCurrentAcquisition(const std::string& name);
    std::string GetDefinitionsFile() const;
    long GetUnsavedAcquisitions() const;
    // The link of the open connection ("TCP:127.0.0.1:4000"), empty while not connected.
    std::string GetConnection() const;
    // The current acquisition's file, empty until it is saved or loaded.
    std::string GetAcquisitionFile() const;
    BOOL OpenDefFile(const std::string& fileName, long flag);
    BOOL NewAcquisition(const std::string& name);
    BOOL LoadAcquisition(const std::string& fileName);
    BOOL SaveAcquisition(const std::string& fileName);
    BOOL ConnectDev(long on, const std::string& config);
    BOOL AddSignal(const std::string& name);
    BOOL RemoveSignal(const std::string& name);
    BOOL CloseAcquisition();
    BOOL CloseAllAcquisition();
    long GetIndicatorState() const { return m_view.ToolBar().Indicator().GetState(); }
    BOOL PrevZoomExists() const { return m_view.ZoomStack().empty() ? 0 : 1; }
    std::string GetAcquisitionName(long idx) const;
    long GetAcquisitionUserData(const std::string& name) const;
    void SetAcquisitionUserData(const std::string& name, long value);
    // Repetition and the reference (the view's).
    long GetRepeatCount() const { return m_view.RepeatCount(); }
    BOOL GetRepeating() const { return m_view.IsRepeating() ? 1 : 0; }
    BOOL GetRepeatKeepsCaptures() const;
    void SetRepeatKeepsCaptures(BOOL keep);
    std::string GetReferenceAcquisition() const { return m_view.ReferenceName(); }
    // At once, so that a script sees the reference right after the put; an unknown name, or
    // one without samples, changes nothing.
    void SetReferenceAcquisition(const std::string& name) { m_view.SetReference(name); }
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

    // _DKymorisOCX: every member of its table, forwarded to the methods above (the simple
    // properties by code made from the same table).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    KYM_DKYMORISOCX_MEMBERS(KYM_MT_OVERRIDE)
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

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
