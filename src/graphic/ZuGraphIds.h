// The chart control's identity and member numbers as its containers call it: the class id
// it is created by and the DISPIDs of IZuGraphCtl3, ITrack3, ITrackCollection3 and the
// event interface. These bind both sides; the wrappers use nothing else of the chart.
#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/Guid.h"

namespace kym::zugraph {

// Create passes this id to CoCreateInstance. It must equal the id the chart is registered under,
// or no chart can be created.
inline constexpr Guid CLSID_ZuGraphCtl3 = Guid::make("{E41965B0-3BDC-4F58-8549-E2CE4045E322}");
// Connection points are looked up by interface id, so this one names the events and not the chart
// class.
inline constexpr Guid IID_IZuGraphEvents = Guid::make("{74FF1EDB-CB0C-4E1F-8C53-79FFE1B1E633}");

// IZuGraphCtl3. There is no member 15.
enum GraphDispid : DISPID {
    // Calls bind by number and not by name. Changing a value still compiles but reaches another
    // member: 17 resets the chart, while 18 removes a track.
    kGrid = 1,
    kViewList = 2,
    kTracks = 3,
    kSplitTracks = 4,
    kMeasureBar = 5,
    kViewTimePosBar = 6,
    kAddTrack = 7,
    kDragDropEnable = 8,
    kUpdate = 9,
    kRemoveSelectedTracks = 10,
    kRemoveAllTracks = 11,
    kTrack = 12,
    kSelectedTrack = 13,
    kViewAcquisitions = 14,
    kTimeDiv = 16,
    kReset = 17,
    kRemoveTrack = 18,
    kTracksNo = 19,
    kGraphRange = 20,
    kBackColor = 21,
    kMaxTracksNum = 22,
    kGridColor = 23,
    kGraphColor = 24,
    kAutoscale = 25,
    kViewTrackMarkers = 26,
    kAddUserString = 27,
    kViewUserString = 28,
    kUserStringColor = 29,
    kUserStringText = 30,
    kUserStringPosX = 31,
    kUserStringPosY = 32,
    kRemoveUserString = 33,
    kRemoveAllUserString = 34,
    kTMin = 35,
    kTMax = 36,
    kDimBuffer = 37,
    kPrintGraph = 38,
    kUserStringsNum = 39,
    kAutoArrange = 40,
    kLoad = 41,
    kSave = 42,
    kTimeDiff = 43,
    kTriggerBar = 44,
    kTriggerPos = 45,
    kXScale = 46,
    kViewRange = 47,
    kGraphHDim = 48,
    kGraphVDim = 49,
    kStartViewIndex = 50,
    kUpdateBarPosIndex = 51,
    kUpdateBarPosTime = 52,
    kMapPixelToTime = 53,
    kFirstFreeColor = 54,
    kSavePicture = 55,
    // Takes the same arguments as kSavePicture; CZuGraphCtl3::SavePicture chooses between them.
    kSavePdf = 56,
    kViewAxes = 57,
    kViewLegend = 58,
    kTimeUnit = 59,
    kViewMeasurements = 60,
    kSelectedTrackIndex = 61,
    // Numbering jumps from 61 to 70 here.
    kListHeight = 70,
    kListColumnWidth = 71,
    kSaveMeasurements = 72,
};

// ITrack3.
enum TrackDispid : DISPID {
    // Each interface numbers its members afresh: 1 is the name on a track but the grid on the
    // chart. The enums convert silently to DISPID, so the compiler does not catch an id used on
    // the wrong object.
    kTrackName = 1,
    kTrackUm = 2,
    kTrackMin = 3,
    kTrackMax = 4,
    kTrackOffset = 5,
    // The list goes from 5 to 7; no name is given to 6.
    kTrackColor = 7,
    kTrackDimBuffer = 8,
    kTrackReset = 9,
    // The count comes first, then values and times, either as two reals by reference or as two
    // arrays.
    kTrackAddSamples = 10,
    kTrackSamplesNum = 11,
    kTrackScale = 12,
    kTrackSetRange = 13,
    kTrackUserData = 14,
    kTrackGetSamples = 15,
    kTrackAddSamplesV = 16,
    kTrackGetSamplesV = 17,
    kTrackGraphControl = 18,
    kTrackMaxValue = 19,
    kTrackMinValue = 20,
    kTrackSampleFromTime = 21,
    kTrackDigitalView = 22,
    kTrackNote = 23,
    kTrackShow = 24,
    kTrackTotalTime = 25,
};

// ITrackCollection3. Item is 1-based, Remove 0-based.
enum CollectionDispid : DISPID {
    // Far outside the small numbers below, yet still a positive signed 32-bit DISPID.
    kCollectionCount = 0x60020000,
    // In Automation, DISPID 0 marks an object's default member.
    kCollectionItem = 0,
    kCollectionAddTrack = 1,
    kCollectionRemove = 2,
    kCollectionRemoveAll = 3,
};

// _IZuGraphCtl3Events.
enum EventDispid : DISPID {
    // These run the other way: the chart calls the container's sink with them.
    kEvKeyDown = 2,
    kEvDropText = 3,
    kEvListContextMenu = 4,
    kEvGraphContextMenu = 5,
    kEvTimeRefChange = 6,
    kEvListDblClick = 7,
    kEvMoveZeroTrack = 8,
    kEvMoveMeasureValueBar = 9,
    kEvTrackListSelection = 10,
    kEvMoveMeasureHorzBar = 11,
    kEvRectSelection = 12,
    kEvRButtonUp = 13,
    // CZuGraphEventIntf has no method for this event.
    kEvMouseMove = 14,
};

} // namespace kym::zugraph
