// CKymorisDoc: the oscilloscope control's document. It owns the device link while
// connected and the oscilloscope manager, carries out every user-level operation
// (definitions, acquisitions, connection, identity checks, target update, start and arm),
// shows its own questions and errors through UiServices, and tells its view what to show
// through its DocumentObserver.
// Threading: the control's thread, except LinkLock, DevComm and SendPacket, which the memory
// reader uses too; every call on the link together with its GetSuccess is made under the
// link lock. No exceptions; failures are shown to the user and reported by results.
#pragma once

#include "control/DocumentObserver.h"
#include "control/RunState.h"
#include "target/OscMng.h"

#include "platform/ui/UiServices.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kym {

class CDevComm;

// The most acquisitions repeated captures are kept in, as the new and load commands allow.
inline constexpr int kMaxRepeatAcquisitions = 8;

// The control's side of the document: the observer of its events, the owner of message
// boxes, the run state and the dialogs of the acquisition properties.
class CKymorisDocView : public DocumentObserver {
public:
    // The window that owns the document's message boxes.
    virtual WindowHandle OwnerWindow() const { return {}; }
    // What the view watches (RunState).
    virtual int RunState() const { return kRunIdle; }
    // The window that receives the memory reader's end message.
    virtual MessageWindow* ReaderNotifyWindow() { return nullptr; }
    // The new-acquisition name dialog; nullopt when cancelled.
    virtual std::optional<std::string> AskAcquisitionName(const std::string& proposed) = 0;
    // The acquisition properties sheet on `page` (1: its Signal page); true on OK.
    virtual bool ShowAcquisitionProperties(int page) = 0;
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
    // OpenDefFile's flag bits: 1 remembers the file as "LastDoc"; 2 says the caller has asked
    // about the acquisitions already, so no question is put.
    static constexpr int kOpenRemember = 1;
    static constexpr int kOpenConfirmed = 2;

    // Acquisitions.
    void NewAcquisition(const std::string& name);
    void LoadAcquisition(const std::string& path);
    // True when the acquisition was written; a failure is shown.
    bool SaveAcquisition(const std::string& path);
    void CloseAcquisition();
    void CloseAllAcquisition();
    void AcquisitionProperties();
    // Acquisitions whose captured samples no save has written.
    int UnsavedCount() const { return m_manager ? m_manager->UnsavedCount() : 0; }
    // Asks "N captures are not saved. Save them before closing?" when there are any: Save all
    // saves them (true when every one was saved), Discard answers true, Cancel false.
    bool ConfirmUnsaved();
    // Saves every unsaved acquisition to its file, asking a name for one that has none;
    // false when one was not saved (the rest stay unsaved). The current one stays current.
    bool SaveAllAcquisitions();

    // Connection.
    bool Connect(bool on, const char* config) override;
    // `config`, when not empty, is the configuration a connection is made with; a connection
    // that does not come about leaves the configuration and "DevConfString" as they were.
    void ToggleConnection(const std::string& config = {});
    bool IsConnected() override { return m_link != nullptr; }
    bool IsConnectedConst() const { return m_link != nullptr; }
    void CommSettings();
    const std::string& DevConfig() const { return m_devConfig; }
    // The link of the open connection as its configuration names it ("TCP:127.0.0.1:4000"),
    // empty while not connected.
    std::string ConnectionName() const;
    // The configuration string the next connection uses (a headless caller's choice).
    void SetDevConfig(const std::string& config) { m_devConfig = config; }

    // Runs. StartRun and ArmRun update the target first; ReloadRun reads the last capture again.
    void StartRun();
    void ArmRun();
    void ReloadRun(bool arm);
    // Stops watching the run in hand and disarms the drive (nothing while idle or reading).
    void StopRun();
    // Before a repeated capture that is to be kept: when the current acquisition holds a
    // capture (or came from a file), a new one with the next default name and the same
    // set-up becomes current and is shown. At the eight the commands allow, the oldest
    // other acquisition is dropped first, after a question when its capture is unsaved.
    // False when no room was made (the user said No) or the acquisition could not be made.
    bool NewRepeatAcquisition();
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
    // Calls `event` on the view when there is one.
    template <typename Event> void tell(Event&& event)
    {
        if (m_view)
            event(*m_view);
    }
    // A loaded acquisition whose name another one has already becomes "name (2)", "name (3)", ...
    void nameApart(AcquisitionRecord& acq) const;
    int message(const std::string& text, unsigned type);
    bool writeSessionId();
    bool checkSessionId();
    // The run of StartRun and ArmRun once the run state allowed it.
    void beginRun(bool arm);
    // Connected, or connected now after the user said so; `failure` is the run's own text.
    bool ensureConnected(unsigned failure);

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
