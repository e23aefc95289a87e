// OscTargetAccess: parameter access, oscilloscope set-up, scaling and identity checks.
#include "target/OscMng.h"

#include "device/DevComm.h"
#include "settings/TraceLog.h"

#include <cstring>
#include <functional>
#include <string>

namespace kym {

namespace {

// Text of a value for the trace lines. An empty variant or a failed conversion gives an empty
// string, so tracing never turns a successful read or write into a failure.
std::string valueText(const Variant& v) {
    if (v.isEmpty()) return {};
    HRESULT hr = S_OK;
    std::string text = v.toUtf8(&hr);
    return FAILED(hr) ? std::string() : text;
}

// Builds the per-channel command names, which count from 1: numbered("OSC_SCOPE", 3) gives
// OSC_SCOPE3. Callers with zero-based indices add the 1 themselves.
std::string numbered(const char* name, int n) { return name + std::to_string(n); }

// `v` changed in place to `vt`; false when the value does not fit that type.
bool changeTo(Variant& v, VARTYPE vt) { return SUCCEEDED(v.changeType(vt)); }

// The name may fill its array without a terminating zero, so the length is capped at the array
// size. The view points into the record and must not outlive it.
std::string_view fieldText(const char* field, std::size_t size) { return {field, strnlen(field, size)}; }

} // namespace

// The link is fetched after the lock is taken. No link gives false, and only a return of exactly 1
// counts as success.
bool COscDocIntf::SendPacket(short cmd, const void* req, long reqLen, void* reply, long replyLen) {
    std::lock_guard lock(LinkLock());
    CDevComm* link = DevComm();
    return link && link->Packet(cmd, req, reqLen, reply, replyLen) == 1;
}

// For callers that need only the result code; the identity read from the target is dropped.
int COscDocIntf::CheckParVersions(int nameIpa, int ver1Ipa, int ver2Ipa, uint32_t expName, int32_t expVer1,
                                  int32_t expVer2) {
    FirmwareIdentity got;
    return ReadFirmwareIdentity(*this, nameIpa, ver1Ipa, ver2Ipa, FirmwareIdentity{expName, expVer1, expVer2}, got);
}

// One lock spans the three reads, so no other holder of the link lock can slip a call in between a
// read and its GetSuccess. The code returned names the read that failed; `got` then holds the
// values read before it, and the rest stay as the caller passed them.
int ReadFirmwareIdentity(COscDocIntf& doc, int nameIpa, int ver1Ipa, int ver2Ipa, const FirmwareIdentity& expected,
                         FirmwareIdentity& got) {
    std::lock_guard lock(doc.LinkLock());
    CDevComm* link = doc.DevComm();
    if (!link) return kVerifyNameFailed;
    // Each value is kept only when its read succeeded.
    const uint32_t name = uint32_t(link->GetParDWord(short(nameIpa), 0));
    if (!link->GetSuccess()) return kVerifyNameFailed;
    got.name = name;
    const int32_t ver1 = link->GetParInt(short(ver1Ipa), 0);
    if (!link->GetSuccess()) return kVerifyVer1Failed;
    got.ver1 = ver1;
    const int32_t ver2 = link->GetParInt(short(ver2Ipa), 0);
    if (!link->GetSuccess()) return kVerifyVer2Failed;
    got.ver2 = ver2;
    // Compared only after all three reads, so on kVerifyDifferent the caller finds the target's
    // complete identity in `got`.
    const bool same = got.name == expected.name && got.ver1 == expected.ver1 && got.ver2 == expected.ver2;
    return same ? kVerifyOk : kVerifyDifferent;
}

// Returns false so that an error path can record its code and leave in one statement.
bool OscTargetAccess::failWith(int code) {
    m_mng.SetErrorCode(code);
    return false;
}

// The link pointer changes only on the control's thread, which is the one asking here.
bool OscTargetAccess::IsConnected() const { return m_mng.Document() && m_mng.Document()->DevComm() != nullptr; }

// `dest` is assigned only after a successful read; on failure the caller's old value stays.
bool OscTargetAccess::ReadPar(int ipa, Variant& dest) {
    if (!IsConnected()) {
        TraceFormat(2, "ERR - Read PAR %d without connection", ipa);
        return false;
    }
    Variant value;
    bool ok = false;
    {
        // The first check ran without the lock, so the link is fetched and tested again under it.
        // GetSuccess is asked in the same scope, before another thread can make a call of its own.
        std::lock_guard lock(m_mng.Document()->LinkLock());
        CDevComm* link = m_mng.Document()->DevComm();
        if (!link) {
            TraceFormat(2, "ERR - Read PAR %d without device", ipa);
            return false;
        }
        value = link->GetPar(short(ipa), 0, 0);
        ok = link->GetSuccess() != 0;
    }
    if (!ok) {
        TraceFormat(2, "ERR - Failed to read PAR %d", ipa);
        return false;
    }
    // Traced after the lock is released, so formatting the text does not hold up a thread waiting
    // for the link.
    TraceFormat(2, "RD PAR %d, val=%s", ipa, valueText(value).c_str());
    dest = std::move(value);
    return true;
}

// True means that the link reported success; the value is not read back here. A caller that wants
// that does its own ReadPar, as startRun does.
bool OscTargetAccess::WritePar(int ipa, Variant value) {
    if (!IsConnected()) {
        TraceFormat(2, "ERR - Write PAR %d without connection", ipa);
        return false;
    }
    bool ok = false;
    {
        std::lock_guard lock(m_mng.Document()->LinkLock());
        CDevComm* link = m_mng.Document()->DevComm();
        if (!link) {
            TraceFormat(2, "ERR - Write PAR %d without device", ipa);
            return false;
        }
        link->SetPar(short(ipa), value, 0, 0);
        ok = link->GetSuccess() != 0;
    }
    if (!ok) {
        TraceFormat(2, "ERR - Failed to write PAR %d", ipa);
        return false;
    }
    TraceFormat(2, "WR PAR %d, val=%s", ipa, valueText(value).c_str());
    return true;
}

// A failure is reported only through the empty result, which ReadScalePar tests with isEmpty.
Variant OscTargetAccess::ReadParRecord(const PAR_REC* rec) {
    if (!rec || !IsConnected()) return {};
    Variant value;
    bool ok = false;
    {
        std::lock_guard lock(m_mng.Document()->LinkLock());
        CDevComm* link = m_mng.Document()->DevComm();
        if (!link) return {};
        if (rec->typeTarg == kTypeFloat)
            value = Variant(link->GetParFloat(short(rec->ipa), 0));
        else
            value = link->GetPar(short(rec->ipa), 0, 0);
        ok = link->GetSuccess() != 0;
    }
    // Whatever the link returned for a failed read is dropped here, so callers cannot take it for
    // a value.
    if (!ok) {
        TraceFormat(1, "ERR - Failed to read PAR %d", rec->ipa);
        value.clear();
    }
    TraceFormat(2, "RD PAR %d, val=%s", rec->ipa, valueText(value).c_str());
    return value;
}

// Clears the channels, assigns the signals, then writes rate and sample count. The first failed
// write ends it, and the writes made before it remain in the target.
bool OscTargetAccess::SetSignals() {
    if (!m_mng.Document()) return failWith(COscMng::kErrNoDocument);
    if (!m_mng.CurrentAcquisition()) return failWith(COscMng::kErrNoAcquisition);
    // All channels are cleared first; otherwise a set-up with fewer signals than the last would
    // leave old selections on the upper channels.
    for (int c = 1; c <= kOscChannels; ++c)
        if (!WritePar(m_mng.LookupSysCommand(numbered("OSC_SCOPE", c)), Variant(int16_t(0))))
            return failWith(COscMng::kErrCommunication);

    // Counts only the signals given by address (negative idx), so the parameter slots fill without
    // gaps while OSC_SCOPE follows the list position. With idx 5, -1, 7, -2 the second signal uses
    // OSC_DATAPARAM1 and OSC_SCOPE2, the fourth OSC_DATAPARAM2 and OSC_SCOPE4.
    int k = 0;
    for (int i = 0; i < m_mng.CurrentAcquisition()->SignalCount(); ++i) {
        const SIGN_REC* s = m_mng.CurrentAcquisition()->Signal(i);
        // An empty entry leaves its channel at the 0 written above, and later signals keep their
        // own channel numbers.
        if (!s) continue;
        const std::string name(SignalName(*s));
        bool ok = true;
        if (s->idx < 0) {
            ++k;
            // The address travels as the unsigned word it is: as a signed value changed to
            // VT_UI4, an address from 0x80000000 on would not fit.
            ok = WritePar(m_mng.LookupSysCommand(numbered("OSC_DATAPARAM", k)), Variant(uint32_t(s->address))) &&
                 WritePar(m_mng.LookupSysCommand(numbered("OSC_TYPEPARAM", k)), Variant(int16_t(s->type)));
        }
        // Address and type go out before the channel selects the signal; if either write failed,
        // the selection is not written.
        ok = ok && WritePar(m_mng.LookupSysCommand(numbered("OSC_SCOPE", i + 1)), Variant(int16_t(s->idx)));
        if (!ok) {
            TraceFormat(2, "ERR - Can't set signal: %s", name.c_str());
            return failWith(COscMng::kErrCommunication);
        }
        TraceFormat(2, "Set signal: %s, ID=%d, ADDR=%08X", name.c_str(), int(s->idx), unsigned(s->address));
    }

    const OscSetup& setup = m_mng.CurrentAcquisition()->Setup();
    if (!WritePar(m_mng.LookupSysCommand(syscmd::OSC_RATE), Variant(uint16_t(setup.rate)))) {
        TraceFormat(2, "ERR - Can't set acq rate");
        return failWith(COscMng::kErrCommunication);
    }
    TraceFormat(2, "Set acq. rate: %d", int(setup.rate));
    if (!WritePar(m_mng.LookupSysCommand(syscmd::OSC_SAMPLE), Variant(uint16_t(setup.samples)))) {
        TraceFormat(2, "ERR - Can't set samples number");
        return failWith(COscMng::kErrCommunication);
    }
    TraceFormat(2, "Set samples number: %d", int(setup.samples));
    m_mng.SetErrorCode(COscMng::kErrNone);
    return true;
}

bool OscTargetAccess::SetTrigger() {
    if (!m_mng.Document()) return failWith(COscMng::kErrNoDocument);
    if (!m_mng.CurrentAcquisition()) return failWith(COscMng::kErrNoAcquisition);
    OscSetup& setup = m_mng.CurrentAcquisition()->Setup();
    const auto fail = [this] { return failWith(COscMng::kErrCommunication); };
    // Without a trigger signal this 0 is the final setting, and the call still succeeds.
    if (!WritePar(m_mng.LookupSysCommand(syscmd::OSC_SCOPE_TRG_SRC), Variant(int16_t(0)))) return fail();

    if (const SIGN_REC* trg = m_mng.CurrentAcquisition()->TriggerSignal()) {
        // A trigger given by address also needs its address, type and bit position written; for
        // others the index alone is enough.
        if (trg->idx < 0) {
            if (!WritePar(m_mng.LookupSysCommand(syscmd::OSC_TRGPARAM), Variant(uint32_t(trg->address))) ||
                !WritePar(m_mng.LookupSysCommand(syscmd::OSC_TYPETRG), Variant(int16_t(trg->type))) ||
                !WritePar(m_mng.LookupSysCommand(syscmd::OSC_TRGBIT), Variant(int16_t(trg->bitPos))))
                return fail();
        }
        if (!WritePar(m_mng.LookupSysCommand(syscmd::OSC_SCOPE_TRG_SRC), Variant(int16_t(trg->idx)))) return fail();

        // The lookup can replace this default with the command's own type. The level is converted
        // to that type before it is written, and a level that does not fit is reported as
        // kErrCommunication although it was not sent.
        uint16_t vt = kVtI4;
        const int levelIpa = m_mng.LookupSysCommand(syscmd::OSC_SCOPE_TRG_LEV, &vt);
        Variant level(setup.trgLevel);
        if (!changeTo(level, vt) || !WritePar(levelIpa, std::move(level))) return fail();

        // An offset outside -32768 to 32767 fails here: 40000 is refused, not wrapped to -25536.
        Variant offset(int32_t(setup.trgOffset));
        if (!changeTo(offset, VT_I2) || !WritePar(m_mng.LookupSysCommand(syscmd::OSC_SCOPE_TRG_OFFS), std::move(offset)) ||
            !WritePar(m_mng.LookupSysCommand(syscmd::OSC_SCOPE_TRG_SLOPE), Variant(uint16_t(setup.trgSlope))))
            return fail();
    }
    // The old window belonged to the previous trigger. Marking it unknown makes ReadTriggerIndices
    // ask the target again.
    setup.trgStartIdx = setup.trgEndIdx = kTrgIndexUnknown;
    m_mng.SetErrorCode(COscMng::kErrNone);
    return true;
}

// Rebuilds the set-up from the target's own values. After a failed read the set-up is a mix:
// fields already read hold target values, the others what Reset left.
bool OscTargetAccess::ReadOscConfig() {
    if (!IsConnected()) return false;
    if (!m_mng.CurrentAcquisition()) return failWith(COscMng::kErrNoAcquisition);
    // Returns only when the reader's thread has ended, so it has to come before Reset and
    // RebuildChannels.
    m_mng.StopReaderOf(m_mng.CurrentAcquisition());
    OscSetup& s = m_mng.CurrentAcquisition()->Setup();
    s.Reset();
    m_mng.CurrentAcquisition()->RebuildChannels();

    // Ties a command to the type its value is converted to and to the place it is stored. `store`
    // reads the variant member that belongs to `vt`, so the two must be changed together.
    struct Field {
        std::string name;
        VARTYPE vt;
        std::function<void(const Variant&)> store;
    };
    // The lambdas capture `c` by value because they run after the loops have ended; `s` is held by
    // reference and outlives the list.
    std::vector<Field> fields;
    for (int c = 0; c < kOscChannels; ++c)
        fields.push_back({numbered("OSC_SCOPE", c + 1), VT_UI2, [&s, c](const Variant& v) { s.scope[c] = v.uiVal; }});
    fields.push_back({syscmd::OSC_RATE, VT_UI2, [&s](const Variant& v) { s.rate = v.uiVal; }});
    fields.push_back({syscmd::OSC_NUMCH, VT_UI2, [&s](const Variant& v) { s.numCh = v.uiVal; }});
    for (int c = 0; c < kOscChannels; ++c) {
        const int n = c + 1;
        fields.push_back({numbered("OSC_DIMD_CH", n), VT_UI2, [&s, c](const Variant& v) { s.chDim[c] = v.uiVal; }});
        fields.push_back({numbered("OSC_TYPED_CH", n), VT_I2, [&s, c](const Variant& v) { s.chType[c] = v.iVal; }});
        fields.push_back({numbered("OSC_ADDRM_CH", n), VT_UI4, [&s, c](const Variant& v) { s.chAddrM[c] = v.ulVal; }});
        fields.push_back({numbered("OSC_ADDRD_CH", n), VT_UI4, [&s, c](const Variant& v) { s.chAddrD[c] = v.ulVal; }});
    }
    fields.push_back({syscmd::OSC_SCOPE_TRG_SRC, VT_UI2, [&s](const Variant& v) { s.trgSource = v.uiVal; }});
    fields.push_back({syscmd::OSC_SCOPE_TRG_LEV, VT_R4, [&s](const Variant& v) { s.trgLevel = v.fltVal; }});
    fields.push_back({syscmd::OSC_SCOPE_TRG_SLOPE, VT_UI2, [&s](const Variant& v) { s.trgSlope = v.uiVal; }});
    fields.push_back({syscmd::OSC_SCOPE_TRG_OFFS, VT_I2, [&s](const Variant& v) { s.trgOffset = v.iVal; }});
    fields.push_back({syscmd::OSC_DIMBUFFERMAX, VT_UI2, [&s](const Variant& v) { s.dimBufferMax = v.uiVal; }});
    fields.push_back({syscmd::OSC_SAMPLE, VT_UI2, [&s](const Variant& v) { s.samples = v.uiVal; }});

    for (const Field& f : fields) {
        Variant v;
        if (!ReadPar(m_mng.LookupSysCommand(f.name), v) || !changeTo(v, f.vt)) return failWith(COscMng::kErrCommunication);
        f.store(v);
    }
    // Optional, unlike the fields above: if this read fails, minSampleTime keeps its Reset value
    // and the call still succeeds.
    Variant minTime;
    if (ReadPar(m_mng.LookupSysCommand(syscmd::OSC_MINSAMPLESTIME), minTime) && changeTo(minTime, VT_UI4)) {
        s.minSampleTime = minTime.ulVal;
        m_mng.SetErrorCode(COscMng::kErrNone);
    }
    // Comes last because it finds the signals through s.scope, which the loop has just filled.
    ApplySignalScales();
    return true;
}

// Copies scale, offset and bit position from the definitions into the set-up. A selected channel
// whose signal the definitions lack keeps its present values.
void OscTargetAccess::ApplySignalScales() {
    if (!m_mng.CurrentAcquisition()) return;
    OscSetup& s = m_mng.CurrentAcquisition()->Setup();
    for (int c = 0; c < kOscChannels; ++c) {
        // 0 marks a channel without a signal, the same value SetSignals writes to clear one.
        if (s.scope[c] == 0) continue;
        // The index is stored unsigned and turned back to signed for the lookup: 65535 becomes -1.
        if (const SIGN_REC* sig = m_mng.Definitions().GetSignRecByIdx(int16_t(s.scope[c]))) {
            s.gain[c] = sig->scale;
            s.offset[c] = sig->offset;
            s.bitPos[c] = uint16_t(sig->bitPos);
        }
    }
    // Coming from ReadOscConfig the reader has already ended and this does nothing; it matters for
    // direct calls.
    m_mng.StopReaderOf(m_mng.CurrentAcquisition());
    m_mng.CurrentAcquisition()->RebuildChannels();
}

double OscTargetAccess::ToEngineering(double raw, double s, double o) const {
    return RawToEngineering(raw, s, o, m_mng.IsReverseLinear());
}

double OscTargetAccess::ToRaw(double eng, double s, double o) const {
    return EngineeringToRaw(eng, s, o, m_mng.IsReverseLinear());
}

// With raw 100, s 0.5 and o 10 the normal form gives 100 * 0.5 + 10 = 60, the reverse form (100 -
// 10) / 0.5 = 180.
double OscTargetAccess::RawToEngineering(double raw, double s, double o, bool reverseLinear) {
    if (s == 0.0) s = 1.0;
    return reverseLinear ? (raw - o) / s : raw * s + o;
}

// Undoes RawToEngineering: 60 gives (60 - 10) / 0.5 = 100, and reversed 180 gives 180 * 0.5 + 10 =
// 100. Both functions must treat s 0 alike, or the round trip would no longer match.
double OscTargetAccess::EngineeringToRaw(double eng, double s, double o, bool reverseLinear) {
    if (s == 0.0) s = 1.0;
    return reverseLinear ? eng * s + o : (eng - o) / s;
}

// Updates the signal records in the definitions only. The current set-up holds copies, which
// change when ApplySignalScales runs next. An empty reference list counts as success.
bool OscTargetAccess::ReadScalePar() {
    if (!m_mng.Document()) return false;
    TraceFormat(2, "ReadScalePar: starting");
    if (!m_mng.HasDefinitions()) {
        TraceFormat(2, "ASS - ReadScalePar: aborted because of no database");
        return false;
    }
    if (!IsConnected()) {
        TraceFormat(2, "ASS - ReadScalePar: aborted because of missing connection");
        return false;
    }
    if (m_mng.Definitions().ScaleRefs().empty()) {
        TraceFormat(2, "ReadScalePar: end with NOP because of empty list");
        return true;
    }
    bool ok = true;
    // Reads one referenced parameter into `field`; a parameter the definitions lack is
    // not read and is no failure.
    const auto refresh = [&](int32_t ipa, double& field, bool zeroIsOne) {
        const PAR_REC* par = m_mng.Definitions().GetParRec(ipa);
        if (!par) return;
        Variant v = ReadParRecord(par);
        // Starts as a failure, so an empty variant from a failed read takes the same path as a
        // value that cannot be converted.
        HRESULT hr = E_FAIL;
        const double d = v.isEmpty() ? 0.0 : v.toDouble(&hr);
        // The field keeps its old value and the remaining references are still read; only the
        // final result turns false.
        if (FAILED(hr)) {
            ok = false;
            return;
        }
        // A scale read as 0 is stored as 1, while an offset of 0 is valid and stays 0.
        field = (zeroIsOne && d == 0.0) ? 1.0 : d;
    };
    for (const ScaleRef& ref : m_mng.Definitions().ScaleRefs()) {
        SIGN_REC* sig = m_mng.Definitions().GetSignRecByName(fieldText(ref.name, sizeof ref.name));
        if (!sig) continue;
        refresh(ref.scaleParam, sig->scale, true);
        refresh(ref.offsetParam, sig->offset, false);
    }
    TraceFormat(2, "ReadScalePar: completed");
    return ok;
}

// Connects if needed, then compares the target's firmware name and versions with the definitions.
// The codes for no document, no connection and no definitions are settled in that order.
int OscTargetAccess::VerifyParVers() {
    if (!m_mng.Document()) return kVerifyNoDocument;
    if (!IsConnected()) {
        // The outcome is judged by IsConnected afterwards, not by what Connect returns.
        m_mng.Document()->Connect(true, nullptr);
        if (!IsConnected()) return kVerifyNotConnected;
    }
    if (!m_mng.HasDefinitions()) return kVerifyNoDefinitions;
    const VER_REC* ver = m_mng.Definitions().GetVerRec();
    // Definitions without a version record give nothing to compare, so the check passes.
    if (!ver) return kVerifyOk;
    Variant minTime;
    // Refreshes the minimum sample time along the way; a failure here does not affect the result.
    if (ReadPar(m_mng.LookupSysCommand(syscmd::OSC_MINSAMPLESTIME), minTime) && m_mng.CurrentAcquisition() && changeTo(minTime, VT_UI4))
        m_mng.CurrentAcquisition()->Setup().minSampleTime = minTime.ulVal;
    const SYS_REC* name = m_mng.Definitions().GetSysRec(syscmd::FWNAME);
    const SYS_REC* ver1 = m_mng.Definitions().GetSysRec(syscmd::FWVER1);
    const SYS_REC* ver2 = m_mng.Definitions().GetSysRec(syscmd::FWVER2);
    // If any of the three commands is undefined, the check passes without reading the identity.
    if (!name || !ver1 || !ver2) return kVerifyOk;
    uint32_t expName = 0;
    // Packs the four characters with the first in the lowest byte: "ABCD" becomes 0x44434241. The
    // cast to uint8_t keeps a character from 0x80 up from being sign-extended over the higher
    // bytes.
    for (int k = 0; k < 4; ++k) expName |= uint32_t(uint8_t(ver->name[k])) << (8 * k);
    return m_mng.Document()->CheckParVersions(name->ipa, ver1->ipa, ver2->ipa, expName, ver->vers1, ver->vers2);
}

// The memory identity goes first and its difference wins; the application identity is read only
// when the first check gave 0.
int OscTargetAccess::CheckMemAppId() {
    if (!m_mng.HasDefinitions()) return kVerifyNoDefinitions;
    const auto check = [this](const char* command, int differs) {
        const SYS_REC* rec = m_mng.Definitions().GetSysRec(command);
        // A missing command, an expected value of 0 or a parameter number of -1 means there is
        // nothing to compare, which counts as a match.
        if (!rec || rec->val == 0 || rec->ipa == -1) return 0;
        Variant v;
        // A failed read counts as a difference, so 0 is not returned for an expected value that
        // could not be checked.
        if (!ReadPar(rec->ipa, v)) return differs;
        HRESULT hr = S_OK;
        const double d = v.toDouble(&hr);
        // Compared as real numbers, so the integer type the link delivers does not matter. A value
        // that cannot be converted counts as different.
        return SUCCEEDED(hr) && d == rec->val ? 0 : differs;
    };
    const int mem = check(syscmd::MEMID, kIdMemIdDiffers);
    return mem != 0 ? mem : check(syscmd::APPID, kIdAppIdDiffers);
}

} // namespace kym
