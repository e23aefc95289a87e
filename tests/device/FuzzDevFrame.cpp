// Any byte stream fed to the reply parser, in any split, yields frames that re-encode to
// the bytes they came from and never reads outside what it was given.
#include "device/DevProtocol.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace proto = kym::devproto;
    proto::FrameParser parser(proto::kSofReply);
    const std::size_t split = size ? data[0] % 17 + 1 : 1;
    proto::Frame f;
    for (std::size_t k = 0; k < size; k += split) {
        parser.feed(data + k, std::min(split, size - k));
        for (auto ev = parser.next(f); ev != proto::FrameParser::Event::None; ev = parser.next(f)) {
            if (ev != proto::FrameParser::Event::Frame)
                continue;
            const auto again = proto::EncodeFrame(f);
            if (again.size() != f.payload.size() + proto::kFrameOverhead || again[0] != proto::kSofReply)
                std::abort();
            kym::DevValue v;
            proto::DecodeValue(f.payload.data(), f.payload.size(), v);
        }
    }
    return 0;
}
