// Any bytes sent to the simulated drive, well-framed or not, are answered or ignored
// without reading outside what was given; every reply is a well-formed frame.
#include "device/DevProtocol.h"
#include "sim/SimServer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace proto = kym::devproto;
    static kym::sim::SimDrive drive;
    kym::sim::SimServer server(drive);
    std::vector<kym::sim::SimReply> out;
    // The input is also replayed as the payload of each function, so the handlers see it.
    server.Feed(data, size, out);
    for (uint8_t func : {proto::kFuncReadPar, proto::kFuncWritePar, proto::kFuncPacket}) {
        proto::Frame f;
        f.func = func;
        f.payload.assign(data, data + std::min<std::size_t>(size, proto::kMaxPayload));
        const auto bytes = proto::EncodeFrame(f);
        server.Feed(bytes.data(), bytes.size(), out);
    }
    for (const auto& r : out) {
        proto::FrameParser p(proto::kSofReply);
        p.feed(r.bytes.data(), r.bytes.size());
        proto::Frame f;
        if (p.next(f) != proto::FrameParser::Event::Frame)
            std::abort();
    }
    return 0;
}
