// The two sides of the control and its document. The document (CKymorisDoc) implements
// CKymorisDocIntf: every user-level operation the control's commands and dispatch members
// call. The control implements CKymorisViewIntf: the view notifications (codes 1-20), the
// owner window of every message box, and the run state the document's start and arm look
// at. Both live on the control's thread.
#pragma once

#include "platform/ui/UiServices.h"

#include <cstdint>
#include <string>

namespace kym {

class COscMng;
class CZuGraphCtl3;

// The manager's run and chart-exchange operations the view calls (the target's acquisition
// state, the memory reader, the trigger, filling the chart's tracks).
class COscRunIntf {
public:
    virtual ~COscRunIntf() = default;
    virtual int GetAcqState() = 0; // 0 unknown, 2 stopped, 3 running, 4 armed and waiting
    virtual bool StartMemRead() = 0;
    virtual int StopMemRead(bool quiet) = 0; // the reader's status
    virtual void DisarmTrigger() = 0;
    virtual void FillTracks(CZuGraphCtl3& chart) = 0;
    virtual double GetTriggerPosition() const = 0; // stored time units
    // The current acquisition's loading mark.
    virtual void SetLoadingMark(bool loading) = 0;
};

// Notification codes; the argument each carries is listed beside it.
enum ViewNotify : int {
    kNotifyMessage = 1,           // const char* message text
    kNotifyNewAcqFailed = 2,      // —
    kNotifyFillTracks = 4,        // COscMng*
    kNotifyShowAcquisition = 5,   // COscMng*
    kNotifyStartWatch = 6,        // COscMng*
    kNotifyStopStartWatch = 7,    // COscMng*
    kNotifyArmWatch = 8,          // COscMng*
    kNotifyStopArmWatch = 9,      // COscMng*
    kNotifyRefill = 10,           // COscMng*
    kNotifyCheckResult = 11,      // const int* check result
    kNotifyVersionMessage = 12,   // —
    kNotifyClearChart = 13,       // COscMng*
    kNotifyLoadChart = 14,        // const char* chart file path
    kNotifyIncompatible = 15,     // —
    kNotifyUpdatingShow = 16,     // COscMng*
    kNotifyUpdatingClose = 17,    // COscMng*
    kNotifySaveChart = 18,        // const char* acquisition file path
    kNotifyStoreTrackSettings = 19, // —
    kNotifyApplyTrackSettings = 20, // —
};

class CKymorisViewIntf {
public:
    virtual ~CKymorisViewIntf() = default;
    virtual void Notify(int code, std::intptr_t argument) = 0;
    // The window that owns the document's message boxes and dialogs.
    virtual WindowHandle OwnerWindow() const = 0;
    // 0 idle, 1 a start run is watched, 2 an arm run is watched.
    virtual int RunState() const = 0;
};

class CKymorisDocIntf {
public:
    virtual ~CKymorisDocIntf() = default;

    virtual void SetView(CKymorisViewIntf* view) = 0;
    virtual COscMng* Manager() = 0;
    // The manager's run operations; null without a manager.
    virtual COscRunIntf* RunOps() = 0;
    virtual std::string DefinitionsFilePath() const = 0;

    virtual int OpenLastDoc() = 0;
    virtual int OpenDefFile(const std::string& path, int flag) = 0;
    // With an empty name or path the operation asks through its dialog. True when it did
    // what was asked (false on cancel or failure, after its message box).
    virtual bool NewAcquisition(const std::string& name) = 0;
    virtual bool LoadAcquisition(const std::string& path) = 0;
    virtual bool SaveAcquisition(const std::string& path) = 0;
    virtual void CloseCurrentAcquisition() = 0;
    virtual void CloseAllAcquisitions() = 0;
    virtual void AcquisitionProperties() = 0;

    virtual void ToggleConnection() = 0;
    virtual bool IsConnected() const = 0;
    virtual void CommSettings() = 0;
    virtual void SetTargetDirty() = 0;

    virtual void StartRun() = 0;
    virtual void ArmRun() = 0;
    virtual void ReloadRun(bool arm) = 0;

    // For the version message (code 12).
    struct VersionTexts {
        std::string driveName;
        int driveId1 = 0;
        int driveId2 = 0;
        std::string fileName;
        int fileId1 = 0;
        int fileId2 = 0;
    };
    virtual VersionTexts GetVersionTexts() const = 0;
};

} // namespace kym
