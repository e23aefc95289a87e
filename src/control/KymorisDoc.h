// CKymorisDoc: the oscilloscope control's document. It owns the device link while
// connected and the oscilloscope manager, carries out every user-level operation
// (definitions, acquisitions, connection, identity checks, target update, start and arm),
// shows its own questions and errors through UiServices, and tells its view what to show
// through CKymorisDocView::Notify.
// Threading: the control's thread, except LinkLock, DevComm and SendPacket, which the memory
// reader uses too; every call on the link together with its GetSuccess is made under the
// link lock. No exceptions; failures are shown to the user and reported by results.
#pragma once

#include "target/OscMng.h"

#include "platform/ui/UiServices.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kym {

class CDevComm;

// Codes of CKymorisDocView::Notify.
enum DocNotify : int {
    kNotifyMessage = 1,        // text: an error message box
    kNotifyNewAcqFailed = 2,   // "Unable to create a new acquisition"
    kNotifyFillTracks = 4,     // manager: fill the chart's tracks with the acquisition's samples
    kNotifyShowAcq = 5,        // manager: show the current acquisition
    kNotifyWatchStart = 6,     // manager: start watching a start run
    kNotifyStopStart = 7,      // manager: stop watching a start run and disarm
    kNotifyWatchArm = 8,       // manager: start watching an arm run
    kNotifyStopArm = 9,        // manager: stop watching an arm run and disarm
    kNotifyRedisplay = 10,     // manager: fill, apply saved settings, update
    kNotifyVerifyFailed = 11,  // value: the VerifyParVers result
    kNotifyVersionTable = 12,  // the drive and file versions (VersionTexts)
    kNotifyClearChart = 13,    // manager: chart Reset and RemoveAllTracks
    kNotifyLoadChart = 14,     // text: load this chart file
    kNotifyIncompatible = 15,  // "Incompatible definitions file"
    kNotifyUpdatingShow = 16,  // manager: show the updating notice
    kNotifyUpdatingClose = 17, // manager: close the updating notice
    kNotifySaveChart = 18,     // text: the acquisition file; the chart saves its file beside it
    kNotifyStoreTracks = 19,   // store the chart's track settings into the acquisition
    kNotifyApplyTracks = 20,   // apply the acquisition's saved track settings
};

struct DocNotifyArgument {
    COscMng* manager = nullptr;
    std::string text;
    int value = 0;
};

// The control's side of the document: the target of Notify, the owner of message boxes,
// the run state and the dialogs of the acquisition properties.
class CKymorisDocView {
public:
    virtual ~CKymorisDocView() = default;
    virtual void Notify(int code, const DocNotifyArgument& argument) = 0;
    // Loads argument.text into the chart as a chart file (notification 14); whether it did.
    virtual bool LoadChartFile(const DocNotifyArgument& argument)
    {
        Notify(kNotifyLoadChart, argument);
        return true;
    }
    // The window that owns the document's message boxes.
    virtual WindowHandle OwnerWindow() const { return {}; }
    // 0 idle, 1 a start run is being watched, 2 an arm run.
    virtual int RunState() const { return 0; }
    // The window that receives the memory reader's end message.
    virtual MessageWindow* ReaderNotifyWindow() { return nullptr; }
    // The new-acquisition name dialog; nullopt when cancelled.
    virtual std::optional<std::string> AskAcquisitionName(const std::string& proposed) = 0;
    // The acquisition properties sheet on `page` (1: its Signal page); true on OK.
    virtual bool ShowAcquisitionProperties(int page) = 0;
};

// The texts of the version message (Notify 12).
struct VersionTexts {
    std::string driveName;
    int32_t driveId1 = 0;
    int32_t driveId2 = 0;
    std::string fileName;
    int32_t fileId1 = 0;
    int32_t fileId2 = 0;
};

class CKymorisDoc : public COscDocIntf {
public:
    CKymorisDoc();
    ~CKymorisDoc() override;
    CKymorisDoc(const CKymorisDoc&) = delete;
    CKymorisDoc& operator=(const CKymorisDoc&) = delete;

    // Set by the control when its window exists; not owned.
    void SetView(CKymorisDocView* view) { m_view = view; }
    CKymorisDocView* View() const { return m_view; }
    COscMng* Manager() const { return m_manager.get(); }

    // Definitions.
    virtual int OpenLastDoc();
    virtual int OpenDefFile(const std::string& path, int flag);
    const std::string& DefFilePath() const { return m_defFilePath; }

    // Acquisitions.
    void NewAcquisition(const std::string& name);
    void LoadAcquisition(const std::string& path);
    // True when the acquisition was written; a failure is shown.
    bool SaveAcquisition(const std::string& path);
    void CloseAcquisition();
    void CloseAllAcquisition();
    void AcquisitionProperties();

    // Connection.
    bool Connect(bool on, const char* config) override;
    // `config`, when not empty, is the configuration a connection is made with; a connection
    // that does not come about leaves the configuration and "DevConfString" as they were.
    void ToggleConnection(const std::string& config = {});
    bool IsConnected() override { return m_link != nullptr; }
    void CommSettings();
    const std::string& DevConfig() const { return m_devConfig; }
    // The configuration string the next connection uses (a headless caller's choice).
    void SetDevConfig(const std::string& config) { m_devConfig = config; }

    // Runs. StartRun and ArmRun update the target first; ReloadRun reads the last capture again.
    void StartRun();
    void ArmRun();
    void ReloadRun(bool arm);
    bool UpdateTarget();

    // Identity: the MemID / AppID check with its question, when one is pending; false when
    // the user chose not to go on.
    bool CheckIdsIfPending();
    VersionTexts GetVersionTexts() const;

    // The parameter number of a system command and the variant type its writes use.
    int LookupSysCommand(std::string_view name, uint16_t* vt = nullptr) const;

    // State flags, for the control and tests.
    bool IsVerifyPending() const { return m_verifyPending; }
    bool IsTargetDirty() const { return m_targetDirty; }
    void SetTargetDirty() { m_targetDirty = true; }
    bool IsCheckIdsPending() const { return m_checkIdsPending; }
    uint32_t SessionId() const { return m_sessionId; }
    void SetSessionId(uint32_t id) { m_sessionId = id; }
    uint32_t AcqCounter() const { return m_acqCounter; }
    int NewAcqPending() const { return m_newAcqPending; }

    // COscDocIntf
    std::string DefinitionsPath() const override { return m_defFilePath; }
    std::recursive_mutex& LinkLock() override { return m_linkLock; }
    CDevComm* DevComm() override { return m_link.get(); }
    bool SendPacket(short cmd, const void* req, long reqLen, void* reply, long replyLen) override;
    int CheckParVersions(int nameIpa, int ver1Ipa, int ver2Ipa, uint32_t expName, int32_t expVer1,
                         int32_t expVer2) override;
    MessageWindow* NotifyWindow() override { return m_view ? m_view->ReaderNotifyWindow() : nullptr; }

private:
    void notify(int code, DocNotifyArgument argument = {});
    // A loaded acquisition whose name another one has already becomes "name (2)", "name (3)", ...
    void nameApart(AcquisitionRecord& acq) const;
    void notifyManager(int code) { notify(code, {m_manager.get(), {}, 0}); }
    int message(const std::string& text, unsigned type);
    bool writeSessionId();
    bool checkSessionId();
    // The run of StartRun and ArmRun once the run state allowed it.
    void beginRun(bool arm);

    bool m_verifyPending = false;
    std::recursive_mutex m_linkLock;
    std::string m_devConfig;
    std::string m_defFilePath;
    std::unique_ptr<COscMng> m_manager;
    std::unique_ptr<CDevComm> m_link;
    uint32_t m_acqCounter = 0;
    int32_t m_newAcqPending = 0;
    bool m_targetDirty = true;
    bool m_checkIdsPending = true;
    CKymorisDocView* m_view = nullptr;
    uint32_t m_sessionId = 0;
    uint32_t m_fwName = 0;
    int32_t m_fwVer1 = 0;
    int32_t m_fwVer2 = 0;
};

} // namespace kym
