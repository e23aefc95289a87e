// CKymorisOCXCtrl: the oscilloscope control. A plain object whose dispatch members
// (_DKymorisOCX) forward to its methods; it owns its document, the chart inside its window,
// the toolbar with the state indicator and the zoom undo stack, and it is the document's
// view (notifications 1-20) and the chart's event sink.
// Apartment-threaded: everything runs on the thread that created the control's window; the
// memory reader reaches it only through message 0x0401. Methods report no errors of their
// own (LastError stays 0); failures are shown as message boxes.
#pragma once

#include "control/DlgUpdatingTarget.h"
#include "control/KymorisDoc.h"
#include "control/KymorisOCXLib.h"
#include "control/KymorisOCXPersist.h"
#include "control/OcxWindow.h"
#include "control/ScopeToolBar.h"
#include "control/ZoomStack.h"

#include "graphic/ZuGraphCtrl.h"
#include "graphic/ZuGraphEventIntf.h"

#include "platform/ui/InPlace.h"
#include "platform/ui/MessageWindow.h"

#include <optional>
#include <memory>
#include <string>

namespace kym {

// BOOL as the framework's member functions take it: any int, TRUE is 1.
using BOOL = int;

class CKymorisOCXCtrl : public DispatchImpl<_DKymorisOCX>,
                        public ConnectionPointContainerImpl,
                        public IInPlaceControl,
                        public CKymorisDocView,
                        public CZuGraphEventIntf,
                        public MessageHandler {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<_DKymorisOCX>)

    static constexpr unsigned kChartChildId = 100;
    static constexpr unsigned kPollTimer = 2;
    static constexpr unsigned kPollPeriodMs = 100;
    static constexpr unsigned kToolbarTimer = 3;
    static constexpr unsigned kToolbarPeriodMs = 200;
    static constexpr uint32_t WM_READER_END = WM_USER + 1; // 0x0401
    static constexpr uint32_t WM_SET_INDICATOR = 0x0A00;

    // Who makes the control's window in this module (set before controls exist).
    static void SetWindowMaker(OcxWindowMaker maker);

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
    BOOL PrevZoomExists() const { return m_zoomStack.empty() ? 0 : 1; }
    std::string GetAcquisitionName(long idx) const;
    long GetAcquisitionUserData(const std::string& name) const;
    void SetAcquisitionUserData(const std::string& name, long value);
    // Posts command `id` to the control's window (nothing without a window).
    void PostCommand(unsigned id);

    // --- State the view and the tests look at.
    bool IsModified() const { return m_modified; }
    void SetModified(bool m) { m_modified = m; }
    bool IsPolling() const { return m_polling; }
    int GetRunState() const { return m_runState; }
    int GetLastRunMode() const { return m_lastRunMode; }
    COscMng* GetManager() const { return m_manager; }
    CKymorisDoc* GetDocument() const { return m_document.get(); }
    CZuGraphCtl3& Chart() { return m_chart.GetControl(); }
    bool HasChart() const { return m_chart.IsCreated(); }
    CScopeToolBar& ToolBar() { return m_toolbar; }
    ZoomUndoStack& ZoomStack() { return m_zoomStack; }
    COcxWindow* Window() const { return m_window.get(); }
    // The chart's area in the control's window after the last layout.
    const Rect& ChartRect() const { return m_chartRect; }

    // --- Life cycle.
    // Window creation; false (the container sees the creation refused) when the document,
    // the framework window or the toolbar cannot be had.
    bool OnCreate(WindowHandle parent, const Rect& rect);
    void OnSize(int cx, int cy);
    void OnDestroy();

    // --- The view half (graph view, toolbar, zoom).
    void OnCommand(unsigned id);
    void RefreshToolBarStates();
    void OnPollTimer();
    void OnReaderEnd();
    void SetIndicator(int state, std::intptr_t value = 0);
    void HZoom(bool zoomIn);
    void VZoom(bool zoomIn);
    void ViewAll();
    void CentreTrack();
    void UserSettings();
    void SelectionZoom(int left, int top, int right, int bottom);
    void Undo();
    void StatusTexts();
    void ShowCurrentAcquisition();
    // Applies the saved track settings; false when some track had none (then: view all).
    void ApplyTrackSettings(bool updateAfter);
    void StoreTrackSettings(bool withViewState);
    void StoreViewState();
    void ApplyViewState();
    void StoreTimeBase();
    void ToggleWatching(bool arm);

    // CKymorisDocView
    void Notify(int code, const DocNotifyArgument& argument) override;
    bool LoadChartFile(const DocNotifyArgument& argument) override;
    WindowHandle OwnerWindow() const override;
    int RunState() const override { return m_runState; }
    MessageWindow* ReaderNotifyWindow() override { return m_window ? m_window->Messages() : nullptr; }
    std::optional<std::string> AskAcquisitionName(const std::string& proposed) override;
    bool ShowAcquisitionProperties(int page) override;

    // CZuGraphEventIntf
    void ListDblClick(std::int32_t x, std::int32_t y) override;
    void GraphRightClick(std::int32_t x, std::int32_t y) override;
    void MoveZeroTrack(std::int32_t index) override;
    void MoveMeasureValueBar(std::int32_t bar, double value) override;
    void SelectionRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;

    // MessageHandler
    void onCommand(unsigned id) override { OnCommand(id); }
    intptr_t onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    void onTimer(unsigned id) override;

    // IInPlaceControl
    HRESULT CreateControlWindow(WindowHandle parent, const Rect& rect) override;
    HRESULT GetControlWindow(WindowHandle* window) override;
    HRESULT SetObjectRects(const Rect& rect) override;
    HRESULT DestroyControlWindow() override;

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

protected:
    void* queryInterfaceExtra(const Guid& iid) override;

private:
    // Posts `id` and answers TRUE, as the command-posting members do.
    bool Post(unsigned id, bool* result = nullptr);
    void RunSynchronously(unsigned id);
    void MessageBox(const std::string& text, unsigned type);
    // The current acquisition's engineering values to a CSV or MAT file; a failure is shown.
    bool ExportValues(const std::string& path, bool mat);
    // The manager, when a definitions file was ever opened.
    COscMng* Mng() const;

    // Fields in the order the control keeps them.
    BOOL m_viewToolbar = 1;
    CZuGraphCtrl m_chart;
    bool m_polling = false;
    double m_hZoomRatio = 1.5;
    double m_vZoomRatio = 1.1;
    long m_lastError = 0;
    int m_runState = 0;
    int m_lastRunMode = 0;
    CScopeToolBar m_toolbar;
    std::string m_selectedTrackName;
    COscMng* m_manager = nullptr;
    std::unique_ptr<CKymorisDoc> m_document;
    ZoomUndoStack m_zoomStack;
    std::unique_ptr<CDlgUpdatingTarget> m_updating;
    // What the document reported while a named new or load ran.
    bool m_opFailed = false;
    bool m_opLoaded = false;

    ConnectionPoint m_events;
    std::unique_ptr<COcxWindow> m_window;
    Rect m_chartRect;
    bool m_modified = false;
    CKymorisOCXPersist m_persist{*this};
};

} // namespace kym
