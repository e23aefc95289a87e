#include "settings/ControlStrings.h"

#include "support/Support.h"

#include <iterator>

namespace kym {
namespace {

// The control's string table: every text the control shows, by its number.
constexpr ResourceString kControlStrings[] = {
    {1, "KymorisOCX Control"},
    {2, "KymorisOCX Property Page"},
    {200, "General"},
    {10001, "Acquisition files (*.acq)|*.acq|All Files (*.*)|*.*||"},
    {10002, ".acq"},
    {10003, "Acquisition files (*.acq)|*.acq|All Files (*.*)|*.*||"},
    {10004, "Communication server failure.\nUnable to create device"},
    {10005, "Communication server failure\nopening COM%d port"},
    {10006, "Communication server failure\nopening COM port"},
    {10007, "Acquisition properties"},
    {10008, "Unable to create a new acquisition"},
    {10009, "Acquisition%d"},
    {10011, "This command erase all acquisitions data\nClose all acquisitions ?"},
    {10013, "This command close the current acquisition\nClose ?"},
    {10014, "Unable to start acquisition"},
    {10016, "Error on set trigger data"},
    {10018, "Comunication error"},
    {10019, "Error data pointer"},
    {10020, "Error device memory address"},
    {10023, "Time diff: %.02f ms"},
    {10024, "Time/div : %.02f ms"},
    {10025, "Ready"},
    {10026, "Triggered"},
    {10027, "Stop"},
    {10028, "Error"},
    {10029, "Disable"},
    {10030, "All acquisitions data will be lost.\nContinue anyway ?"},
    {10031, "Hardware version error."},
    {10032, "Unable to connect the device."},
    {10034, "Error reading hardware version."},
    {10036, "Parameter version incompatible with drive firmware.\n\n\tDrive version\tFile version\n\nNAME:\t    %s\t\t    %s\nID1:\t    %d\t\t    %d\nID2:\t    %d\t\t    %d\n"},
    {10037, "Error on open the definitions file\n'%s'"},
    {10038, "Error opening definitions file"},
    {10039, "Invalid document"},
    {10040, "Communication library error"},
    {10041, "Invallid oscilloscope data"},
    {10042, "Communication error"},
    {10043, "Generic oscilloscope manager error"},
    {10044, "Unable to set tracks data"},
    {10045, "Error on reload oscilloscope data"},
    {10047, "Error on open the definition file '%s'\nOpen a valide definition file to start and configure the acquisition"},
    {10048, "Communication error or different MemID\nContinue anyway?"},
    {10049, "Communication error or different AppID\nContinue anyway?"},
    {10050, "Error on read MemID or AppID\nContinue anyway?"},
    {10051, "Incompatible definitions file"},
    {10053, "Oscilloscope def. files (*.osc)|*.osc|All Files (*.*)|*.*||"},
    {10054, "'%s' is neither an acquisition file nor a chart file.\nNothing was loaded."},
    {10055, "'%s' cannot be opened.\nNothing was loaded."},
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
    {59394, "Updating target configuration"},
};

} // namespace

void RegisterControlStrings() { AddResourceStrings(kControlStrings); }

} // namespace kym
