// OscRun: the manager's run: start or arm, the target's acquisition state, the memory
// read-out with its progress dialog, and the captured window around the trigger. Part of
// COscMng (which derives from it); it owns the reader and the progress dialog.
// Control's thread; the reader it starts works beside it until StopMemRead.
#pragma once

#include <memory>
#include <string>

namespace kym {

class AcquisitionRecord;
class CDlgAcqProgress;
class COscMemReader;
class COscMng;

class OscRun {
public:
    OscRun(const OscRun&) = delete;
    OscRun& operator=(const OscRun&) = delete;

    bool ArmTrigger();
    void DisarmTrigger();
    bool ForceTrigger();
    bool WatchAcquisition(bool armed);
    int GetAcqState(); // AcqState
    bool IsArmed() const { return m_armed; }
    void SetArmed(bool armed) { m_armed = armed; }

    // True when a reader runs (newly started or already running).
    bool StartMemRead();
    // The reader's status (COscMemReader::Status); 2 when there was no reader. Quiet: no
    // completion message reaches the control.
    int StopMemRead(bool quiet);
    void StopReaderQuietly() { StopMemRead(true); }
    // Ends a read-out that writes into the buffers of `acq` before they are released.
    void StopReaderOf(const AcquisitionRecord* acq);
    bool IsAcquisitionRunning() const { return m_reader != nullptr; }
    const COscMemReader* MemReader() const { return m_reader.get(); }
    // Why the last read-out ended when StopMemRead gave kStatusLinkLost (the link's text).
    const std::string& ReadErrorText() const { return m_readError; }
    CDlgAcqProgress* ProgressDialog() const { return m_progress.get(); }

    // First and last sample index of the captured window; true when they are known.
    bool ReadTriggerIndices(int& first, int& last);
    // (rate + 1) × minSampleTime × trgOffset in 0.1 µs; 0 without acquisition.
    double GetTriggerPosition() const;

protected:
    explicit OscRun(COscMng& mng);
    ~OscRun();

private:
    void resetTriggerWindow();
    bool startRun(const char* command, bool armed);

    COscMng& m_mng;
    std::unique_ptr<COscMemReader> m_reader;
    std::string m_readError;
    std::unique_ptr<CDlgAcqProgress> m_progress;
    bool m_armed = false;
};

} // namespace kym
