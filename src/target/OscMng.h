// The oscilloscope manager: one document's definitions file, its list of acquisitions with
// the current one, the signal choice of the current acquisition, the values behind the
// control's properties and the error code of the last target operation.
// Belongs to the control's thread; only the memory reader (attached by the run) works
// beside it, and it is stopped before any acquisition goes away. Nothing here throws.
#pragma once

#include "acq/AcqData.h"
#include "defs/OscDefFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

// What the manager needs of the document that owns it. The document implements it; the
// device link and its lock join here when the target operations are built on it.
class COscDocIntf {
public:
    virtual ~COscDocIntf() = default;
    // Full path of the definitions file the document has opened; empty when none.
    virtual std::string DefinitionsPath() const = 0;
};

// A running memory reader, as the manager holds it (the run creates it).
class COscReaderIntf {
public:
    virtual ~COscReaderIntf() = default;
    // Ends the read-out without reporting to anyone; returns when the thread has ended.
    virtual void StopQuietly() = 0;
};

class COscMng : public AcqOwner {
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

    COscMng() = default;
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
    bool IsArmed() const { return m_armed; }
    void SetArmed(bool armed) { m_armed = armed; }

    // Acquisition list.
    bool NewAcquisition(std::string_view name);
    AcquisitionRecord* CurrentAcquisition() const { return m_current; }
    std::string CurrentAcquisitionName() const;
    bool SelectAcquisition(std::string_view name);
    AcquisitionRecord* FindAcquisition(std::string_view name) const;
    int AcquisitionCount() const { return int(m_acquisitions.size()); }
    AcquisitionRecord* Acquisition(int pos) const;
    void CloseCurrentAcquisition();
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
    bool IsAcquisitionRunning() const { return m_reader != nullptr; }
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

    // The code of the last target operation and its text.
    int GetErrorCode() const { return m_error; }
    void SetErrorCode(int code) { m_error = code; }
    std::string GetErrorText() const;

    // The memory reader of a run. Stopping it is quiet and leaves none attached.
    void AttachReader(std::unique_ptr<COscReaderIntf> reader);
    void StopReaderQuietly();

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
    std::unique_ptr<COscReaderIntf> m_reader;
    int m_error = kErrNone;
    uint16_t m_memReadCommand = kMemReadCommand;
    bool m_reverseLinear = false;
    bool m_swappedFloat = false;
    bool m_armed = false;
    int m_signalLimit = kSignalLimit;
};

} // namespace kym
