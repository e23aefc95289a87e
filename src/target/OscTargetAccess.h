// OscTargetAccess: the manager's traffic with the target: parameter reads and writes, the
// oscilloscope set-up written from the current acquisition and its configuration read back,
// the scale parameters, and the identity checks. Part of COscMng (which derives from it and
// owns the state it works on); it leaves the manager's error code.
// Control's thread only; every link call is made under the document's link lock.
#pragma once

#include "defs/OscDefRecords.h"
#include "platform/automation/Variant.h"

#include <string_view>

namespace kym {

class COscMng;

class OscTargetAccess {
public:
    OscTargetAccess(const OscTargetAccess&) = delete;
    OscTargetAccess& operator=(const OscTargetAccess&) = delete;

    // Connected: a document that has a device link.
    bool IsConnected() const;

    // Parameter access. Numbers travel as signed 16-bit values; -1 reaches the link and fails.
    // True when read; `dest` then holds the value in the link's variant type.
    bool ReadPar(int ipa, Variant& dest);
    bool WritePar(int ipa, Variant value);
    // The value of a described parameter (a float one read as VT_R4); empty when there is
    // nothing to read or the read failed.
    Variant ReadParRecord(const PAR_REC* rec);

    // Set-up: program the target from the current acquisition, read its configuration back.
    // ReadOscConfig and ApplySignalScales rebuild the channel buffers; a read-out still
    // writing into them is ended first (status 2, with its end message).
    bool SetSignals();
    bool SetTrigger();
    bool ReadOscConfig();
    void ApplySignalScales();

    // Scaling.
    bool ReadScalePar();
    // Raw to engineering and back with scale s and offset o (s 0 counts as 1), by the
    // loaded definitions' transform.
    double ToEngineering(double raw, double s, double o) const;
    double ToRaw(double eng, double s, double o) const;
    static double RawToEngineering(double raw, double s, double o, bool reverseLinear);
    static double EngineeringToRaw(double eng, double s, double o, bool reverseLinear);

    // Identity checks (VerifyResult codes).
    int VerifyParVers();
    int CheckMemAppId();

protected:
    explicit OscTargetAccess(COscMng& mng) : m_mng(mng) {}
    ~OscTargetAccess() = default;

private:
    bool failWith(int code);

    COscMng& m_mng;
};

} // namespace kym
