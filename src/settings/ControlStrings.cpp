/*
 * Holds the texts the control shows, keyed by number, and hands the whole table to the module's
 * resource strings in one call. Rows use either a ctlres name or a bare number, and stand in
 * ascending order of number, which makes a duplicate easy to spot. Several texts are printf
 * formats, so their conversions are a contract with the code that fills them in: changing the
 * count, order or type of a conversion means changing the arguments too. The filter rows are pairs
 * of description and patterns, split by bars and closed by a double bar, the form parseFileFilter
 * reads.
 */
#include "settings/ControlStrings.h"

#include "support/Support.h"

#include <iterator>

namespace kym {
namespace {

// The control's string table: every text the control shows, by its number.
constexpr ResourceString kControlStrings[] = {
    {ctlres::ControlTypeName, "KymorisOCX Control"},
    {ctlres::PropPageTypeName, "KymorisOCX Property Page"},
    {ctlres::PropPageCaption, "General"},
    {ctlres::AcqSaveFilter, "Acquisition files (*.acq)|*.acq|All Files (*.*)|*.*||"},
    {ctlres::AcqExtension, ".acq"},
    {ctlres::AcqOpenFilter, "Acquisition files (*.acq)|*.acq|All Files (*.*)|*.*||"},
    {ctlres::NoDevice, "Communication server failure.\nUnable to create device"},
    {ctlres::PortOpenFailed, "Communication server failure\nopening COM%d port"},
    {ctlres::PortOpenFailedNoNumber, "Communication server failure\nopening COM port"},
    {ctlres::AcqPropertiesTitle, "Acquisition properties"},
    {ctlres::NewAcqFailed, "Unable to create a new acquisition"},
    {ctlres::DefaultAcqName, "Acquisition%d"},
    {ctlres::CloseAllQuestion, "This command erase all acquisitions data\nClose all acquisitions ?"},
    {ctlres::CloseQuestion, "This command close the current acquisition\nClose ?"},
    {ctlres::StartFailed, "Unable to start acquisition"},
    {ctlres::TriggerSetFailed, "Error on set trigger data"},
    {ctlres::ReadCommError, "Comunication error"},
    {ctlres::ReadNoData, "Error data pointer"},
    {ctlres::ReadNoAddress, "Error device memory address"},
    {ctlres::TimeDiffText, "Time diff: %.02f ms"},
    {ctlres::TimeDivText, "Time/div : %.02f ms"},
    {ctlres::StateReady, "Ready"},
    {ctlres::StateTriggered, "Triggered"},
    {ctlres::StateStop, "Stop"},
    {ctlres::StateError, "Error"},
    {ctlres::StateDisable, "Disable"},
    {ctlres::DataLostQuestion, "All acquisitions data will be lost.\nContinue anyway ?"},
    {ctlres::HardwareVersionError, "Hardware version error."},
    {ctlres::DeviceNotConnected, "Unable to connect the device."},
    {ctlres::HardwareVersionReadError, "Error reading hardware version."},
    {ctlres::VersionTable, "Parameter version incompatible with drive firmware.\n\n\tDrive version\tFile version\n\nNAME:\t    %s\t\t    %s\nID1:\t    %d\t\t    %d\nID2:\t    %d\t\t    %d\n"},
    {ctlres::DefFileOpenFailed, "Error on open the definitions file\n'%s'"},
    {ctlres::DefFileError, "Error opening definitions file"},
    {ctlres::MngInvalidDocument, "Invalid document"},
    {ctlres::MngLibraryError, "Communication library error"},
    {ctlres::MngInvalidData, "Invallid oscilloscope data"},
    {ctlres::MngCommError, "Communication error"},
    {ctlres::MngGenericError, "Generic oscilloscope manager error"},
    {ctlres::TracksSetFailed, "Unable to set tracks data"},
    {ctlres::ReloadFailed, "Error on reload oscilloscope data"},
    {ctlres::LastDefFileMissing, "Error on open the definition file '%s'\nOpen a valide definition file to start and configure the acquisition"},
    {ctlres::MemIdQuestion, "Communication error or different MemID\nContinue anyway?"},
    {ctlres::AppIdQuestion, "Communication error or different AppID\nContinue anyway?"},
    {ctlres::IdReadQuestion, "Error on read MemID or AppID\nContinue anyway?"},
    {ctlres::IncompatibleDefinitions, "Incompatible definitions file"},
    {ctlres::DefFileFilter, "Oscilloscope def. files (*.osc)|*.osc|All Files (*.*)|*.*||"},
    {ctlres::NotAcquisitionOrChart, "'%s' is neither an acquisition file nor a chart file.\nNothing was loaded."},
    {ctlres::LoadOpenFailed, "'%s' cannot be opened.\nNothing was loaded."},
    {33001, "Open definitions file\nOpen def file"},
    {33002, "Create a new acquisition\nNew acq (Ctrl+N)"},
    {33003, "Load an acquisition file\nLoad acq (Ctrl+L)"},
    {33004, "Save the current acquisition\nSave acq (Ctrl+S)"},
    {33005, "Start the oscilloscope acquisition\nStart acq"},
    {33006, "Connect the target\nConnect"},
    {33007, "Configuration of communication\nComm config"},
    {33008, "Increase the horizontal zoom\nH zoom in (+)"},
    {33009, "Decrease the horizontal zoom\nH zoom out (-)"},
    {33010, "Arm the oscilloscope trigger and wait for acquisition\nArm trigger"},
    {33011, "Split the oscilloscope tracks\nSplitTracks"},
    {33012, "View-Toggle the measure bars\nMeasure bars"},
    {33013, "View-Toggle the acquisition points\nAcq points"},
    {33014, "View all data in the oscilloscope\nView all (Ctrl+A)"},
    {33015, "Set the current acquisition properties\nAcq Properties"},
    {33016, "View the tracks properties\nTracks properties"},
    {33017, "Decrease the vertical zoom\nV zoom out ( Ctrl -)"},
    {33018, "Increase the vertical zoom\nV zoom in (Ctrl +)"},
    {33019, "View-Toggle the grid\nGrid"},
    {33021, "Undo last zoom\nUndo last zoom"},
    {33023, "Center the currently selected track\nCenter track"},
    {33024, "View the data with the user settings\nUser settings"},
    {57607, "Print the current acquisition\nPrint(Ctrl+P)"},
    {59393, "View-Toggle the status bar\nStatus bar"},
    {ctlres::UpdatingTarget, "Updating target configuration"},
};

} // namespace

// The table is local to this file, so its rows reach the rest of the module only through this
// call. The array is passed whole and its size is deduced, so a new row needs no count changed. It
// has static storage, so its texts stay valid after the call returns. When editing a row, keep its
// layout: VersionTable takes six arguments, two strings and then four integers, with the drive's
// value before the file's on each line. The rows from 33001 to 33024, 57607 and 59393 hold a
// longer text, a newline and a short label.
void RegisterControlStrings() { AddResourceStrings(kControlStrings); }

} // namespace kym
