// The control's string table (acquisitions, definitions, target link, control): the texts by
// name, as the resources number them.
#pragma once

namespace kym {

namespace ctlres {
enum : unsigned {
    ControlTypeName = 1,
    PropPageTypeName = 2,
    PropPageCaption = 200,
    AcqSaveFilter = 10001,
    AcqExtension = 10002,
    AcqOpenFilter = 10003,
    NoDevice = 10004,
    PortOpenFailed = 10005,
    PortOpenFailedNoNumber = 10006,
    AcqPropertiesTitle = 10007,
    NewAcqFailed = 10008,
    DefaultAcqName = 10009,
    CloseAllQuestion = 10011,
    CloseQuestion = 10013,
    StartFailed = 10014,
    TriggerSetFailed = 10016,
    ReadCommError = 10018,
    ReadNoData = 10019,
    ReadNoAddress = 10020,
    TimeDiffText = 10023,
    TimeDivText = 10024,
    StateReady = 10025,
    StateTriggered = 10026,
    StateStop = 10027,
    StateError = 10028,
    StateDisable = 10029,
    DataLostQuestion = 10030,
    HardwareVersionError = 10031,
    DeviceNotConnected = 10032,
    HardwareVersionReadError = 10034,
    VersionTable = 10036,
    DefFileOpenFailed = 10037,
    DefFileError = 10038,
    MngInvalidDocument = 10039,
    MngLibraryError = 10040,
    MngInvalidData = 10041,
    MngCommError = 10042,
    MngGenericError = 10043,
    TracksSetFailed = 10044,
    ReloadFailed = 10045,
    LastDefFileMissing = 10047,
    MemIdQuestion = 10048,
    AppIdQuestion = 10049,
    IdReadQuestion = 10050,
    IncompatibleDefinitions = 10051,
    DefFileFilter = 10053,
    NotAcquisitionOrChart = 10054,
    LoadOpenFailed = 10055,
    DropUnsavedQuestion = 10056,
    StateReadyTip = 10057,
    StateTriggeredTip = 10058,
    StateStopTip = 10059,
    StateErrorTip = 10060,
    StateDisableTip = 10061,
    ReferenceSuffix = 10062,
    ReferenceNoSamples = 10063,
    UpdatingTarget = 59394,
};
} // namespace ctlres

// Adds the control's strings to this module's table; safe to call more than once.
void RegisterControlStrings();

} // namespace kym
