// DocumentObserver: what the oscilloscope document tells its view, one typed method per
// event. Events that name the manager hand over the document's manager (the view keeps it for
// the acquisition properties); every method has an empty default, so a headless view (the
// capture) handles only what it cares about.
// Threading: called on the document's thread only.
#pragma once

#include "target/OscMng.h"

#include <cstdint>
#include <string>

namespace kym {

// The texts of the version message: what the drive reports beside what the file expects.
struct VersionTexts {
    std::string driveName;
    int32_t driveId1 = 0;
    int32_t driveId2 = 0;
    std::string fileName;
    int32_t fileId1 = 0;
    int32_t fileId2 = 0;
};

// A run the view watches: started at once, or armed to wait for its trigger.
enum class RunKind { Start, Arm };

class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;

    // A failure to show as an error message box (the link could not be opened).
    virtual void ErrorShown(const std::string& /*text*/) {}
    // "Unable to create a new acquisition".
    virtual void NewAcquisitionFailed() {}
    // Fill the chart's tracks with the current acquisition's samples.
    virtual void TracksToFill(COscMng& /*manager*/) {}
    // Show the current acquisition: its signals become the chart's tracks.
    virtual void AcquisitionShown(COscMng& /*manager*/) {}
    // A new acquisition for the next repeated capture became current, with the signals and
    // set-up of the one before: the capture before may stay on show until the new one is read.
    virtual void RepeatAcquisitionMade(COscMng& /*manager*/) {}
    // Start watching a run of this kind.
    virtual void WatchStarted(COscMng& /*manager*/, RunKind) {}
    // Stop watching the run of this kind and disarm the target.
    virtual void WatchStopped(COscMng& /*manager*/, RunKind) {}
    // Fill the tracks again, apply the saved settings, update (another acquisition became current).
    virtual void AcquisitionRedisplayed(COscMng& /*manager*/) {}
    // The firmware check failed for this reason (never kVerifyOk or kVerifyDifferent).
    virtual void VerifyFailed(VerifyResult) {}
    // The drive's versions differ from the file's.
    virtual void VersionsDiffer(const VersionTexts&) {}
    // Reset the chart and remove its tracks (other definitions were opened).
    virtual void ChartCleared(COscMng& /*manager*/) {}
    // Load the file as a chart file (the acquisition's data file was missing or broken);
    // whether it did.
    virtual bool ChartToLoad(const std::string& /*chartFile*/) { return true; }
    // "Incompatible definitions file": the loaded acquisition belongs to other definitions.
    virtual void DefinitionsIncompatible() {}
    // The target is being brought up to date: show, then close, the updating notice.
    virtual void UpdatingStarted() {}
    virtual void UpdatingEnded() {}
    // An acquisition is being saved to this file: the chart writes its own file beside it.
    virtual void ChartToSave(const std::string& /*acquisitionFile*/) {}
    // Store the chart's track settings into the current acquisition, or apply its saved ones.
    virtual void TrackSettingsToStore() {}
    virtual void TrackSettingsToApply() {}
};

} // namespace kym
