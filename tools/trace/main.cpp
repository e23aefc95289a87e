// kymoris-trace: prints the control's trace ring from the oldest record to the newest and,
// with --follow, keeps printing records as the control writes them.
#include "settings/TraceLog.h"
#include "platform/sys/SysServices.h"
#include "ToolCli.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Written by the signal handler and polled by the follow loop in run, so an interrupt ends the
// loop after the current pass and the program still leaves through main.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: kymoris-trace [--follow] [--name NAME]\n"
                 "  Prints the trace records of a running or finished Kymoris control.\n"
                 "  --follow     keep printing new records until interrupted\n"
                 "  --name NAME  trace block name (default %s)\n"
                 "  --help, --version\n",
                 kym::kTraceBlockName);
}

// Non-owning view of the mapped block; the SharedMemory in run has to outlive it.
struct View {
    const unsigned char* base = nullptr;
    std::size_t size = 0;

    // Works on a copy because the control may change the block at any moment. There is no bounds
    // check here, so run compares the size with kTraceBlockSlack before the first call.
    kym::TraceHeader header() const {
        kym::TraceHeader h;
        std::memcpy(&h, base, sizeof h);
        return h;
    }
    // Returns false and leaves r unset when the record would reach past the block. The last text
    // byte is forced to zero because printRecord hands the text to %s.
    bool record(uint32_t i, kym::TraceRecord& r) const {
        std::size_t off = kym::kTraceHeaderSize + std::size_t{kym::kTraceRecordSize} * i;
        if (off + sizeof r > size) return false;
        std::memcpy(&r, base + off, sizeof r);
        r.text[sizeof r.text - 1] = '\0';
        return true;
    }
};

void printRecord(const kym::TraceRecord& r) {
    std::printf("%10u  %08X  %s\n", r.stamp, r.level, r.text);
}

// `count` records of the ring from index `from` on, wrapping at n; unwritten records
// (level 0) are skipped.
void printRecords(const View& v, uint32_t from, uint32_t count, uint32_t n) {
    for (uint32_t k = 0; k < count; ++k) {
        // With n = 8, from = 6 and count = 4 this visits 6, 7, 0, 1.
        kym::TraceRecord r;
        if (v.record((from + k) % n, r) && r.level != 0) printRecord(r);
    }
}

int run(int argc, char** argv) {
    bool follow = false;
    std::string name = kym::kTraceBlockName;
    kym::tool::CommandLine cli("kymoris-trace", usage);
    cli.app().add_flag("-f,--follow", follow);
    cli.app().add_option("--name", name);
    if (const int rc = cli.parse(argc, argv); rc >= 0)
        return rc;

    kym::SharedMemory block;
    if (!block.openExisting(kym::TraceShmName(name.c_str()))) {
        std::fprintf(stderr,
                     "kymoris-trace: no trace block \"%s\" exists (%s).\n"
                     "Tracing is on when the \"Trace\" section of the settings file sets Tracemask and Tracesize.\n",
                     name.c_str(), block.error().c_str());
        return 1;
    }
    View v{static_cast<const unsigned char*>(block.data()), block.size()};
    if (v.size < kym::kTraceBlockSlack) {
        std::fprintf(stderr, "kymoris-trace: block \"%s\" is too small to be a trace block\n", name.c_str());
        return 1;
    }
    kym::TraceHeader h = v.header();
    uint32_t n = h.size;
    // Zero has to be refused because n is the divisor of every later index calculation. The
    // product is formed in 64 bits so that a huge count cannot wrap and pass the test.
    if (n == 0 || kym::kTraceBlockSlack + uint64_t{kym::kTraceRecordSize} * n > v.size) {
        std::fprintf(stderr, "kymoris-trace: block \"%s\" has an invalid record count %u\n", name.c_str(), n);
        return 1;
    }
    // The slot to be written next holds the oldest record once the ring has wrapped. Before that,
    // the slots from here to the end are still unwritten and get skipped, so output starts at
    // record 0.
    uint32_t next = h.nextIndex < n ? h.nextIndex : 0;
    printRecords(v, next, n, n); // the whole ring, oldest first
    // Following is pointless once the output cannot be written; the caller says why.
    if (std::fflush(stdout) != 0 || !follow) return 0;

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    // These come from the header read before the ring was printed, so records added during
    // printing show up in the first pass.
    uint32_t lastIndex = next;
    uint32_t lastCount = h.count;
    uint32_t lastPid = h.processId;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        h = v.header();
        // n was checked against the mapped size only once, so a different record count ends
        // following.
        if (h.size != n) break;
        if (h.processId != lastPid) {
            // A new control process zeroed the block and starts again from record 0.
            std::printf("-- trace restarted by process %u --\n", h.processId);
            lastIndex = 0;
            lastCount = 0;
            lastPid = h.processId;
        }
        uint32_t now = h.nextIndex < n ? h.nextIndex : 0;
        // A full lap brings the index back to the same slot, so only the count reveals it.
        // Unsigned subtraction stays correct when the count wraps.
        if (h.count - lastCount >= n)
            std::printf("-- %u or more records were overwritten before they could be read --\n",
                        h.count - lastCount - (n - 1));
        if (now != lastIndex) {
            // Adding n first keeps the difference from going below zero: with n = 8, lastIndex = 6
            // and now = 1 it gives 3, for records 6, 7 and 0.
            printRecords(v, lastIndex, (now + n - lastIndex) % n, n);
            if (std::fflush(stdout) != 0) break;
        }
        lastIndex = now;
        lastCount = h.count;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return kym::tool::finishOutput("kymoris-trace", run(argc, argv));
}
