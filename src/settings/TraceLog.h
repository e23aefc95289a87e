// The control's trace log: a ring of fixed-size text records in the named shared-memory
// block "T_KYMORISOCX", readable by an outside viewer while the control writes.
// Records are written on the control's thread only; the block has no lock. A call whose
// level is outside the mask returns after one comparison; a written record allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kym {

inline constexpr const char* kTraceBlockName = "T_KYMORISOCX";
inline constexpr uint32_t kTraceHeaderSize = 252;   // records start here
inline constexpr uint32_t kTraceRecordSize = 260;
inline constexpr uint32_t kTraceTextSize = 248;
inline constexpr uint32_t kTraceBlockSlack = 256;   // block = 256 + 260 * N bytes
inline constexpr uint64_t kTraceMaxBlock = 0x20000000;
inline constexpr std::size_t kTraceFormatCut = 247;
inline constexpr std::size_t kTraceTextCut = 245;

// Header and record layout, little-endian, as the viewer reads them.
struct TraceHeader {
    uint32_t reserved;   // 0
    uint32_t nextIndex;  // 0 … N − 1
    uint32_t count;      // formatted records written, wraps at 2^32
    uint32_t size;       // N
    uint32_t processId;
    uint32_t mask;
    uint32_t flags;      // bit 0: time mode chosen
    uint8_t zero[224];
};
static_assert(sizeof(TraceHeader) == kTraceHeaderSize);

struct TraceRecord {
    uint32_t stamp;      // process clock in ms, or sequence number
    uint32_t level;
    char text[kTraceTextSize];
    uint32_t address;    // code address of the writing call site
};
static_assert(sizeof(TraceRecord) == kTraceRecordSize);

// The shared-memory object that holds the block of that name for this user.
std::string TraceShmName(const char* name);

bool TraceOpen(const char* name, uint32_t records);
uint32_t TraceSetMask(uint32_t mask);
bool TraceSetClock(bool on);
void TraceStart();

namespace detail {
extern uint32_t g_traceMask; // the process mask; 0 while there is no block
// Not inlined, so that the return address they record is the call site.
__attribute__((noinline, format(printf, 2, 3))) bool traceFormat(uint32_t level, const char* fmt, ...);
__attribute__((noinline)) bool traceText(uint32_t level, const char* text);
} // namespace detail

// TraceFormat(level, format, arguments...) and TraceText(level, text): true when written.
// The mask test happens at the call site; only enabled calls go further.
#define TraceFormat(level, ...)                                                                        \
    ((((level) & ::kym::detail::g_traceMask) != 0) ? ::kym::detail::traceFormat((level), __VA_ARGS__) : false)
#define TraceText(level, text)                                                                         \
    ((((level) & ::kym::detail::g_traceMask) != 0) ? ::kym::detail::traceText((level), (text)) : false)

// Module start: computes IniPath, reads the "Trace" keys and, when both the mask and
// the size are non-zero, opens the block and writes the two start-up lines. From then on
// internal errors and faults caught at a module boundary are traced as "ERR - " lines.
void TraceModuleStart();
// The same with the settings file and block name given (tests, tools).
void TraceModuleStartFrom(const std::string& settingsFile, const char* blockName = kTraceBlockName);

// Closes the block of this process (tests; the control never unmaps it).
void TraceCloseForTests();

} // namespace kym
