// Which string-table text the control shows for a failed firmware check and for a read-out
// that ended badly; shared by the control's view and the headless capture.
#pragma once

#include "settings/ControlStrings.h"
#include "target/OscMemReader.h"
#include "target/OscMng.h"

namespace kym {

inline unsigned VerifyFailureText(VerifyResult result)
{
    switch (result) {
    case kVerifyNameFailed:
    case kVerifyVer1Failed:
    case kVerifyVer2Failed: return ctlres::HardwareVersionReadError;
    case kVerifyNotConnected: return ctlres::DeviceNotConnected;
    case kVerifyNoDefinitions: return ctlres::DefFileError;
    default: return ctlres::HardwareVersionError;
    }
}

// 0 when the end shows no message (done, or cancelled before a packet).
inline unsigned ReaderFailureText(COscMemReader::Status status)
{
    switch (status) {
    case COscMemReader::kStatusCancelledRepeat: return ctlres::ReadCommError;
    case COscMemReader::kStatusNoData: return ctlres::ReadNoData;
    case COscMemReader::kStatusNoAddress: return ctlres::ReadNoAddress;
    default: return 0;
    }
}

} // namespace kym
