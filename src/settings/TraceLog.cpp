#include "settings/TraceLog.h"

#include "settings/Settings.h"
#include "platform/automation/Boundary.h"
#include "platform/profile/Profile.h"
#include "platform/sys/CNum.h"
#include "platform/sys/SysServices.h"
#include "support/Support.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace kym {

namespace detail {
uint32_t g_traceMask = 0;
}

namespace {

// The process-wide trace state. Written on the control's thread only.
struct TraceState {
    SharedMemory block;
    TraceHeader* header = nullptr;
    TraceRecord* records = nullptr;
    uint32_t capacity = 0; // records this process mapped; the header's N is not trusted
    bool timeMode = false;
    uint32_t sequence = 0;
};

TraceState& state() {
    static TraceState s;
    return s;
}

// The next record to fill and its index, or nullptr when the header's index is not usable.
// Another process may write the header at any time, so the index is read once and bounded
// by the records this process mapped.
TraceRecord* claimRecord(uint32_t level, const void* caller, uint32_t& index) {
    TraceState& s = state();
    if (!s.header) return nullptr;
    index = s.header->nextIndex;
    if (index >= s.capacity) return nullptr;
    TraceRecord* r = &s.records[index];
    r->level = level;
    r->stamp = s.timeMode ? processClockMs() : s.sequence++;
    r->address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(caller));
    return r;
}

void advance(uint32_t index) {
    TraceState& s = state();
    s.header->nextIndex = index + 1 < s.capacity ? index + 1 : 0;
}

void traceProgramError(const char* source, int place) {
    TraceFormat(1, "ERR - Internal error in %s at %d", source, place);
}

// A fault caught at a module boundary; stderr still has it when level 1 is not traced.
void traceBoundaryFault(const char* where, const char* what) {
    if (!TraceFormat(1, "ERR - %s: %s", where, what))
        std::fprintf(stderr, "kymoris: %s failed: %s\n", where, what);
}

} // namespace

std::string TraceShmName(const char* name) {
    // Shared-memory names are machine-wide here; the user id keeps each user's block apart.
    return std::string(name) + "." + std::to_string(::getuid());
}

bool TraceOpen(const char* name, uint32_t records) {
    TraceState& s = state();
    if (s.header || !name) return false;
    uint64_t bytes = uint64_t{kTraceBlockSlack} + uint64_t{kTraceRecordSize} * records;
    if (bytes > kTraceMaxBlock) return false;
    if (!s.block.create(TraceShmName(name), static_cast<std::size_t>(bytes))) return false;
    std::memset(s.block.data(), 0, s.block.size());
    s.header = static_cast<TraceHeader*>(s.block.data());
    s.records = reinterpret_cast<TraceRecord*>(static_cast<char*>(s.block.data()) + kTraceHeaderSize);
    s.capacity = records;
    s.header->size = records;
    return true;
}

uint32_t TraceSetMask(uint32_t mask) {
    TraceState& s = state();
    uint32_t previous = detail::g_traceMask;
    detail::g_traceMask = mask;
    if (s.header) s.header->mask = mask;
    return previous;
}

bool TraceSetClock(bool on) {
    TraceState& s = state();
    bool previous = s.timeMode;
    s.timeMode = on;
    if (s.header) s.header->flags |= 1u;
    return previous;
}

void TraceStart() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TraceState& s = state();
    s.sequence = 0;
    if (s.header) s.header->processId = currentProcessId();
}

namespace detail {

bool traceFormat(uint32_t level, const char* fmt, ...) {
    if ((level & g_traceMask) == 0) return false;
    uint32_t i = 0;
    TraceRecord* r = claimRecord(level, __builtin_return_address(0), i);
    if (!r) return false;
    va_list ap;
    va_start(ap, fmt);
    // A buffer of 248 bytes cuts the text to 247 characters and terminates it.
    if (vcformat(r->text, kTraceFormatCut + 1, fmt, ap) < 0) r->text[0] = '\0';
    va_end(ap);
    advance(i);
    ++state().header->count;
    return true;
}

bool traceText(uint32_t level, const char* text) {
    if ((level & g_traceMask) == 0) return false;
    uint32_t i = 0;
    TraceRecord* r = claimRecord(level, __builtin_return_address(0), i);
    if (!r) return false;
    std::size_t n = text ? strnlen(text, kTraceTextCut) : 0;
    std::memcpy(r->text, text ? text : "", n);
    r->text[n] = '\0';
    advance(i);
    return true;
}

} // namespace detail

void TraceModuleStart() { TraceModuleStartFrom(IniPath()); }

void TraceModuleStartFrom(const std::string& ini, const char* blockName) {
    int mask = GetPrivateProfileInt("Trace", "Tracemask", 0, ini.c_str());
    int size = GetPrivateProfileInt("Trace", "Tracesize", 0, ini.c_str());
    int time = GetPrivateProfileInt("Trace", "Tracetime", 0, ini.c_str());
    if (mask == 0 || size <= 0) return;
    if (!TraceOpen(blockName, static_cast<uint32_t>(size))) return;
    TraceSetMask(static_cast<uint32_t>(mask));
    TraceSetClock(time != 0);
    TraceStart();
    TraceText(1, "KymorisControl startup");
    TraceText(1, "Tracing base level");
    SetProgramErrorSink(traceProgramError);
    setBoundaryFaultHook(traceBoundaryFault);
}

void TraceCloseForTests() {
    TraceState& s = state();
    SetProgramErrorSink(nullptr);
    setBoundaryFaultHook(nullptr);
    detail::g_traceMask = 0;
    s.header = nullptr;
    s.records = nullptr;
    s.capacity = 0;
    s.block.close();
    s.timeMode = false;
    s.sequence = 0;
}

} // namespace kym
