// What the recording control (a test module registered under the oscilloscope control's
// class id) notes of every dispatch call, and the answers the test prepares. The test
// reaches it through the module's exported "kymRecordingLog".
#pragma once

#include "platform/automation/Dispatch.h"

#include <map>
#include <string>
#include <vector>

namespace kym::test {

struct RecordedCall {
    DISPID id;
    std::uint16_t flags;
    std::vector<std::string> args; // call order, as text
};

struct RecordingLog {
    std::vector<RecordedCall> calls;
    std::map<DISPID, Variant> properties; // plain properties: what a get answers
    std::vector<std::string> acquisitionNames;
    std::map<std::string, std::int32_t> userData;
    bool methodResult = true;
    bool hasWindow = false;

    void reset() { *this = RecordingLog{}; }
    // The calls of one kind (DISPATCH_METHOD, ...) to `id`.
    std::vector<RecordedCall> callsTo(DISPID id, std::uint16_t flags) const
    {
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : calls)
            if (c.id == id && (c.flags & flags)) out.push_back(c);
        return out;
    }
};

using RecordingLogFn = RecordingLog* (*)();

} // namespace kym::test
