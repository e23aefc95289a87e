// The oscilloscope manager: one document's definitions file, its list of acquisitions with
// the current one, the signal choice of the current acquisition, the values behind the
// control's properties and the error code of the last target operation. Its other seams
// are classes of their own that it derives from: OscTargetAccess (parameters, set-up,
// scaling, identity checks), OscRun (run and read-out) and OscChartExchange.
// Belongs to the control's thread; only the memory reader (started by StartMemRead) works
// beside it, and it is stopped before any acquisition goes away. Nothing here throws.
#pragma once

#include "acq/AcqData.h"
#include "defs/OscDefFile.h"
#include "platform/automation/Variant.h"
#include "platform/ui/MessageWindow.h"
#include "target/OscChartExchange.h"
#include "target/OscRun.h"
#include "target/OscTargetAccess.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

class CDevComm;
class CDlgAcqProgress;
class COscMemReader;
class CTrack3;
class CZuGraphCtl3;

// The firmware identity a target reports (FWNAME as four characters, lowest first).
struct FirmwareIdentity {
    uint32_t name = 0;
    int32_t ver1 = 0;
    int32_t ver2 = 0;
};

// What the manager needs of the document that owns it: the definitions path, the device
// link with the link lock, the version read of the identity check, and the window that
// hears the end of a read-out. The document implements it.
// Threading: LinkLock() and, under it, DevComm() and SendPacket() are used by the control's
// thread and by the memory reader; everything else by the control's thread only.
class COscDocIntf {
public:
    virtual ~COscDocIntf() = default;
    // Full path of the definitions file the document has opened; empty when none.
    virtual std::string DefinitionsPath() const = 0;

    // The re-entrant lock held around every call on the link together with its
    // GetSuccess. A document without a link of its own needs no lock of its own.
    virtual std::recursive_mutex& LinkLock() { return m_defaultLinkLock; }
    // The open link, null while disconnected; set and cleared under LinkLock().
    virtual CDevComm* DevComm() { return nullptr; }
    virtual bool IsConnected() { return DevComm() != nullptr; }
    // Opens (on) or closes the link; VerifyParVers asks for a connection when there is none.
    virtual bool Connect(bool /*on*/, const char* /*config*/) { return false; }
    // One memory-read packet through the link, under the lock: true when a link is
    // present and it reported 1. The reader thread calls it.
    virtual bool SendPacket(short cmd, const void* req, long reqLen, void* reply, long replyLen);
    // Reads the target's firmware name and versions under the link lock and compares them
    // with the expected ones: 0 equal, 1 different, 2, 3, 4 the read of the name, version 1
    // or version 2 failed. The document keeps what was read for its version message
    // (ReadFirmwareIdentity does the reading).
    virtual int CheckParVersions(int nameIpa, int ver1Ipa, int ver2Ipa, uint32_t expName, int32_t expVer1,
                                 int32_t expVer2);
    // The control's window, which receives 0x0401 when a read-out ends; null for none.
    virtual MessageWindow* NotifyWindow() { return nullptr; }

private:
    std::recursive_mutex m_defaultLinkLock;
};

// The reads of CheckParVersions: FWNAME as a 32-bit word, FWVER1 and FWVER2 as signed
// 16-bit values, each call with its GetSuccess under the document's link lock. `got`
// receives what was read up to the first failure; the result is CheckParVersions'.
int ReadFirmwareIdentity(COscDocIntf& doc, int nameIpa, int ver1Ipa, int ver2Ipa, const FirmwareIdentity& expected,
                         FirmwareIdentity& got);

// Target acquisition states of GetAcqState.
enum AcqState : int {
    kAcqStateUnknown = 0, // not connected or the state could not be read
    kAcqStateStopped = 2,
    kAcqStateAcquiring = 3,
    kAcqStateArmed = 4,
};

// Results of the identity checks.
enum VerifyResult : int {
    kVerifyOk = 0,
    kVerifyDifferent = 1,
    kVerifyNameFailed = 2,
    kVerifyVer1Failed = 3,
    kVerifyVer2Failed = 4,
    kVerifyNoDocument = 5,
    kVerifyNotConnected = 6,
    kVerifyNoDefinitions = 7,
    kIdMemIdDiffers = 10,
    kIdAppIdDiffers = 11,
};

class COscMng : public AcqOwner, public OscTargetAccess, public OscRun, public OscChartExchange {
public:
    enum ErrorCode : int {
        kErrNone = 0,
        kErrNoDocument = 1,
        kErrLibrary = 2,
        kErrNoAcquisition = 3,
        kErrCommunication = 4,
    };
    static constexpr uint16_t kMemReadCommand = 512;
    static constexpr int kSignalLimit = 4;

    COscMng();
    ~COscMng() override;
    COscMng(const COscMng&) = delete;
    COscMng& operator=(const COscMng&) = delete;

    void SetDocument(COscDocIntf* doc) { m_document = doc; }
    COscDocIntf* Document() const { return m_document; }

    // Definitions.
    bool OpenDefinitions(const std::string& path);
    void CloseDefinitions();
    bool HasDefinitions() const { return m_defs.IsLoaded(); }
    COscDefFile& Definitions() { return m_defs; }
    const COscDefFile& Definitions() const { return m_defs; }
    const SYS_REC* GetSysRec(std::string_view name) const { return m_defs.GetSysRec(name); }
    int GetSignCount() const { return m_defs.GetSignCount(); }
    const SIGN_REC* GetSignRec(int pos) const { return m_defs.GetSignRec(pos); } // none for trigger-only
    const SIGN_REC* GetSampledSignRecByName(std::string_view name) const;
    int GetTrgSignCount() const { return m_defs.GetTrgSignCount(); }
    const SIGN_REC* GetTrgSignRec(int pos) const { return m_defs.GetTrgSignRec(pos); }

    // What OpenDefinitions read from the file.
    uint16_t MemReadCommand() const { return m_memReadCommand; }
    bool IsReverseLinear() const { return m_reverseLinear; }
    bool IsSwappedFloat() const { return m_swappedFloat; }

    // Acquisition list.
    bool NewAcquisition(std::string_view name);
    AcquisitionRecord* CurrentAcquisition() const { return m_current; }
    std::string CurrentAcquisitionName() const;
    bool SelectAcquisition(std::string_view name);
    AcquisitionRecord* FindAcquisition(std::string_view name) const;
    int AcquisitionCount() const { return int(m_acquisitions.size()); }
    // Acquisitions holding captured samples that no save has written.
    int UnsavedCount() const;
    AcquisitionRecord* Acquisition(int pos) const;
    // Makes `acq` current when it is in the list; false otherwise.
    bool MakeCurrent(const AcquisitionRecord* acq);
    void CloseCurrentAcquisition();
    // Deletes `acq` (closing it when it is the current one); false when it is not in the list.
    bool DeleteAcquisition(const AcquisitionRecord* acq);
    void DeleteAllAcquisitions();

    // The current acquisition's signals.
    bool AddSignal(std::string_view name);
    bool RemoveSignal(std::string_view name);
    bool SetTriggerSignal(std::string_view name);
    int SignalCount() const;
    const SIGN_REC* Signal(int i) const;
    const SIGN_REC* TriggerSignal() const;
    bool HasTriggerSignal() const;

    // Values behind the control's properties; 0 and no effect without a current acquisition.
    int GetSamples() const;
    void SetSamples(int samples);
    double GetDuration() const;
    void SetDuration(double ms);
    int GetChannelCount() const;
    double GetTriggerLevel() const;
    void SetTriggerLevel(double level);
    int GetTriggerSlope() const;
    void SetTriggerSlope(int slope);
    double GetTriggerOffset() const;
    void SetTriggerOffset(double samples);
    int GetSignalLimit() const { return m_signalLimit; }

    // The parameter number of a system command and the variant type its writes use.
    int LookupSysCommand(std::string_view name, uint16_t* vt = nullptr) const { return m_defs.LookupSysCommand(name, vt); }

    // The code of the last target operation and its text.
    int GetErrorCode() const { return m_error; }
    void SetErrorCode(int code) { m_error = code; }
    std::string GetErrorText() const;



    // AcqOwner: what acquisitions reach through their manager.
    int AvailableSignalCount() const override { return GetSignCount(); }
    const SIGN_REC* AvailableSignal(int i) const override { return GetSignRec(i); }
    int AvailableTriggerSignalCount() const override { return GetTrgSignCount(); }
    const SIGN_REC* AvailableTriggerSignal(int i) const override { return GetTrgSignRec(i); }
    const SIGN_REC* FindDefinedSignal(std::string_view name) const override { return m_defs.GetSignRecByName(name); }
    int MaxSignals() const override { return m_signalLimit; }

private:
    COscDocIntf* m_document = nullptr;
    COscDefFile m_defs;
    std::vector<std::unique_ptr<AcquisitionRecord>> m_acquisitions;
    AcquisitionRecord* m_current = nullptr;
    int m_error = kErrNone;
    uint16_t m_memReadCommand = kMemReadCommand;
    bool m_reverseLinear = false;
    bool m_swappedFloat = false;
    int m_signalLimit = kSignalLimit;
};

} // namespace kym
