// CKymorisOCX: the host's hold on the oscilloscope control. It creates the control by its
// class id, hosts its window in a container widget and calls the members the host uses
// by DISPID only. Calls on a control that could not be created answer false, 0 or "".
// GUI thread only.
#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/Guid.h"

#include <memory>
#include <string>

class QWidget;

namespace kym {

class ControlContainer;

inline constexpr Guid CLSID_KymorisOCX = Guid::make("{0E91C99A-F1CE-4D03-B572-82AA6F6AD913}");

// The control's DISPIDs as the host calls them.
namespace ocx {
enum : DISPID {
    ViewToolbar = 1,
    Connected = 3,
    AcquisitionsNum = 15,
    CurrentAcquisition = 16,
    DefinitionsFile = 17,
    OpenDefFile = 18,
    NewAcquisition = 19,
    LoadAcquisition = 20,
    SaveAcquisition = 21,
    PrintGraph = 22,
    HZoomIn = 23,
    HZoomOut = 24,
    VZoomIn = 25,
    VZoomOut = 26,
    ZoomFit = 27,
    GraphProperties = 28,
    ConnectDev = 29,
    ConnectionSettings = 30,
    AcquisitionProperties = 31,
    StartAcquisition = 32,
    ArmTrigger = 33,
    CloseAcquisition = 36,
    CloseAllAcquisition = 37,
    SplitTracks = 38,
    ViewMeasBars = 39,
    ViewAcquisitionPoints = 40,
    ViewGrid = 41,
    UndoLastZoom = 42,
    PrevZoomExists = 43,
    AcquisitionName = 44,
    AcquisitionUserData = 45,
    ReloadAcquisition = 46,
    // The control's extension for "Export acquisition data": (BSTR path) -> BOOL.
    ExportAcquisition = 48,
    // The current acquisition's engineering values: (BSTR path) -> BOOL.
    ExportCsv = 49,
    ExportMat = 50,
    // The chart as shown, PNG or PDF by the name: (BSTR path, I4 width, I4 height) -> BOOL.
    ExportPicture = 51,
    // Repetition and the reference capture.
    StartRepeat = 52,
    StopAcquisition = 53,
    RepeatCount = 54,
    Repeating = 55,
    RepeatKeepsCaptures = 56,
    ReferenceAcquisition = 57,
    UnsavedAcquisitions = 60,
    SaveAllAcquisitions = 61,
    ConfirmUnsaved = 62,
    Connection = 63,
    AcquisitionFile = 64,
    // The track list's measurements for the view as shown, as CSV: (BSTR path) -> BOOL.
    ExportMeasurements = 65,
};
} // namespace ocx

// OpenDefFile's flag: remember the file; the caller asked about unsaved captures already.
inline constexpr int kOpenDefRemember = 1;
inline constexpr int kOpenDefConfirmed = 2;

class CKymorisOCX {
public:
    CKymorisOCX();
    ~CKymorisOCX();
    CKymorisOCX(const CKymorisOCX&) = delete;
    CKymorisOCX& operator=(const CKymorisOCX&) = delete;

    // Creates the control and its window filling `container`; false with the reason.
    bool create(ControlContainer& container, std::string* error = nullptr);
    // Tells the control its window goes and lets it go.
    void destroy();
    bool exists() const { return m_dispatch != nullptr; }
    IDispatch* dispatch() const { return m_dispatch.get(); }

    bool GetViewToolbar();
    void SetViewToolbar(bool on);
    bool GetConnected();
    int GetAcquisitionsNum();
    std::string GetCurrentAcquisition();
    void SetCurrentAcquisition(const std::string& name);
    std::string GetDefinitionsFile();
    bool OpenDefFile(const std::string& path, int remember);
    bool NewAcquisition(const std::string& name);
    bool LoadAcquisition(const std::string& name);
    bool SaveAcquisition(const std::string& name);
    void PrintGraph();
    void HZoomIn();
    void HZoomOut();
    void VZoomIn();
    void VZoomOut();
    void ZoomFit();
    void GraphProperties();
    bool ConnectDev(int on, const std::string& config);
    void ConnectionSettings();
    void AcquisitionProperties();
    bool StartAcquisition();
    bool ArmTrigger();
    bool CloseAcquisition();
    bool CloseAllAcquisition();
    void SplitTracks();
    void ViewMeasBars();
    void ViewAcquisitionPoints();
    void ViewGrid();
    void UndoLastZoom();
    bool PrevZoomExists();
    std::string GetAcquisitionName(int index);
    int GetAcquisitionUserData(const std::string& name);
    void SetAcquisitionUserData(const std::string& name, int value);
    bool ReloadAcquisition();
    bool ExportAcquisition(const std::string& path);
    bool ExportCsv(const std::string& path);
    bool ExportMat(const std::string& path);
    bool ExportPicture(const std::string& path, int width, int height);
    bool ExportMeasurements(const std::string& path);
    bool StartRepeat();
    bool StopAcquisition();
    bool GetRepeating();
    std::string GetReferenceAcquisition();
    void SetReferenceAcquisition(const std::string& name);
    int GetUnsavedAcquisitions();
    bool SaveAllAcquisitions();
    // True to go on: nothing unsaved, saved, or discarded by the user.
    bool ConfirmUnsaved();
    std::string GetConnection();
    std::string GetAcquisitionFile();

private:
    bool callBool(DISPID id, std::initializer_list<Variant> args = {});
    void call(DISPID id, std::initializer_list<Variant> args = {});
    Variant get(DISPID id, std::initializer_list<Variant> index = {});
    void put(DISPID id, const Variant& value, std::initializer_list<Variant> index = {});

    ComPtr<IDispatch> m_dispatch;
    ControlContainer* m_container = nullptr;
};

} // namespace kym
