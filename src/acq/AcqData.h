// One acquisition: its set-up, sampled signals, raw channel buffers, saved chart views and
// the pair of files (".acq" settings, ".osd" data) it was loaded from or saved to.
// Not thread-safe: an acquisition belongs to the control's thread, except that the memory
// reader fills its channel buffers while the manager keeps everything else still.
// Nothing here throws; failures come back as false, none or a result code.
#pragma once

#include "acq/OscSetup.h"
#include "defs/OscDefRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

// One oscilloscope channel: what the target reports about it and its raw 4-byte slots.
struct ChannelBuffer {
    uint16_t scopeParam = 0;
    uint16_t dataSize = 0;
    int32_t dataType = 0;
    int32_t bitPos = 0;
    uint32_t memAddress = 0;
    uint32_t dataAddress = 0;
    std::vector<uint32_t> samples;
    double scale = 0.0;
    double offset = 0.0;
};

// The chart view last shown for an acquisition.
struct AcqViewState {
    bool valid = false;
    int32_t startIndex = 0;
    double viewRange = 0.0;
    double timeDiv = 0.0;
    bool grid = false;
    bool points = false;
    int32_t measureBar = 0;
    bool triggerBar = false;
};

inline constexpr std::size_t kSignalViewNameSize = 80;

// Saved track settings of one signal, found by the signal's name.
struct SignalView {
    char name[kSignalViewNameSize] = {};
    bool valid = false;
    uint32_t color = 0; // 0x00BBGGRR
    double min = 0.0;
    double max = 0.0;
    int32_t show = 0;
    int32_t digital = 0;
    // The range was fitted to the samples, not set by the user or read from a file: the
    // next capture fits it again.
    bool rangeFitted = false;

    void SetName(std::string_view text); // cut to 79 characters
    std::string_view Name() const;
};

// The name held in a signal record, up to its first zero or the end of its field.
std::string_view SignalName(const SIGN_REC& rec);

// What an acquisition needs from the manager that owns it: the signals of the loaded
// definitions. The oscilloscope manager implements it.
class AcqOwner {
public:
    virtual ~AcqOwner() = default;
    virtual int AvailableSignalCount() const = 0;               // all signal records
    virtual const SIGN_REC* AvailableSignal(int i) const = 0;   // none for trigger-only ones
    virtual int AvailableTriggerSignalCount() const = 0;
    virtual const SIGN_REC* AvailableTriggerSignal(int i) const = 0;
    virtual const SIGN_REC* FindDefinedSignal(std::string_view name) const = 0; // any use, exact name
    virtual int MaxSignals() const = 0;
};

// Results of AcquisitionRecord::Load.
enum AcqLoadResult : int {
    kAcqLoaded = 0,
    kAcqNothingDone = 1,
    kAcqDataFileError = 2,
    kAcqDataFileMissing = 3,
};

class AcquisitionRecord {
public:
    explicit AcquisitionRecord(std::string_view definitionsPath);
    virtual ~AcquisitionRecord();
    AcquisitionRecord(const AcquisitionRecord&) = delete;
    AcquisitionRecord& operator=(const AcquisitionRecord&) = delete;

    // Identity.
    const std::string& Name() const { return m_name; }
    void SetName(std::string_view text) { m_name = text; }
    int32_t UserData() const { return m_userData; }
    void SetUserData(int32_t value) { m_userData = value; }
    int32_t Type() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    const std::string& AcqFile() const { return m_acqFile; }
    const std::string& DataFile() const { return m_dataFile; }
    const std::string& DefinitionsName() const { return m_defsName; }
    bool SameDefinitions() const { return m_sameDefinitions; }
    bool IsLoading() const { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }
    // Captured samples that no save has written yet; a save clears it.
    bool IsUnsaved() const { return m_unsaved; }
    void SetUnsaved(bool unsaved) { m_unsaved = unsaved; }
    AcqOwner* Manager() const { return m_manager; }
    void SetManager(AcqOwner* manager) { m_manager = manager; }

    OscSetup& Setup() { return m_setup; }
    const OscSetup& Setup() const { return m_setup; }

    // Signals, in channel order.
    int SignalCount() const { return int(m_signals.size()); }
    const SIGN_REC* Signal(int i) const;
    // False (nothing added) for none or a name already in the list.
    bool AddSignal(const SIGN_REC* rec);
    // Takes a copy the acquisition owns (marked at byte 195); a duplicate name releases it.
    bool AddOwnedSignal(std::unique_ptr<SIGN_REC> rec);
    bool RemoveSignal(std::string_view name);
    void ClearSignals() { m_signals.clear(); }
    bool HasSignal(const SIGN_REC* rec) const;
    bool IsOwnedSignal(const SIGN_REC* rec) const;
    int AvailableSignalCount() const;
    const SIGN_REC* AvailableSignal(int i) const;
    int AvailableTriggerSignalCount() const;
    const SIGN_REC* AvailableTriggerSignal(int i) const;
    int MaxSignals() const;

    // Trigger.
    void SetTriggerSignal(const SIGN_REC* rec) { m_triggerSignal = rec; }
    void ClearTriggerSignal() { m_triggerSignal = nullptr; }
    const SIGN_REC* TriggerSignal() const { return m_triggerSignal; }
    bool HasTriggerSignal() const { return m_triggerSignal != nullptr; }
    bool IsTriggerSignal(const SIGN_REC* rec) const { return rec != nullptr && rec == m_triggerSignal; }
    int32_t TriggerSignalType() const { return m_triggerSignal ? m_triggerSignal->type : 0; }

    // Views.
    const AcqViewState& View() const { return m_view; }
    bool StoreView(const AcqViewState* state);
    bool ExchangeView(AcqViewState* state);
    bool GetSignalView(std::string_view name, SignalView* out) const;
    // Copies the settings over the first view of that name (its name stays) and marks it valid.
    bool SetSignalView(std::string_view name, const SignalView& view);
    const std::vector<SignalView>& SignalViews() const { return m_signalViews; }

    // Channels.
    int ChannelCount() const { return int(m_channels.size()); }
    ChannelBuffer* Channel(int i);
    const ChannelBuffer* Channel(int i) const;
    void RebuildChannels();

    // Definitions the signals come from.
    void SetDefinitionsName(std::string_view path);
    void MatchDefinitionsName(std::string_view path);

    // The two files (AcqFile.cpp).
    bool Save(const std::string& path);
    int Load(const std::string& path);
    // Where the data file of `acqFile` is opened: its bare name in acqFile's folder.
    // Whether `path` reads as an acquisition file: a "Settings" or "Data" section with keys.
    static bool IsAcquisitionFile(const std::string& path);
    static std::string ResolveDataFile(std::string_view acqFile, std::string_view dataFile);

private:
    SignalView* FindSignalView(std::string_view name);
    const SignalView* FindSignalView(std::string_view name) const;

    OscSetup m_setup;
    std::vector<ChannelBuffer> m_channels;
    std::vector<const SIGN_REC*> m_signals;
    std::vector<std::unique_ptr<SIGN_REC>> m_ownedSignals;
    std::string m_name;
    std::string m_acqFile;
    std::string m_dataFile;
    std::string m_defsName;
    AcqOwner* m_manager = nullptr;
    const SIGN_REC* m_triggerSignal = nullptr;
    int32_t m_userData = 0;
    AcqViewState m_view;
    std::vector<SignalView> m_signalViews;
    bool m_loading = true;
    bool m_unsaved = false;
    int32_t m_type = 0;
    bool m_sameDefinitions = true;
};

// Checks a data file's signature and version: true only for "ZU_OSC" at 0 and "11" at 7.
bool CheckDataFile(const std::string& path);

} // namespace kym
