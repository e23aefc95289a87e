/*
 * Pins down the byte format of the drive protocol and how its parser recovers from damage. The
 * first tests check the checksum, the frame layout and the value encoding against fixed bytes and
 * round trips. The parser test builds on them: replyFrame encodes sound frames, the test damages
 * or joins them, and parseAll feeds the bytes in pieces and collects the events. No link or device
 * takes part.
 */
#include "device/DevProtocol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace proto = kym::devproto;
using kym::DevValue;

TEST(DevProtocol, Crc16MatchesTheCheckValue) {
    const char* text = "123456789";
    // 0x4B37 is the published check value of CRC-16/MODBUS for these nine digits.
    EXPECT_EQ(proto::Crc16(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), 0x4B37);
}

TEST(DevProtocol, FrameLayoutIsHeaderPayloadCrc) {
    proto::Frame f;
    f.sof = proto::kSofRequest;
    f.node = 7;
    f.seq = 42;
    f.func = proto::kFuncReadPar;
    f.payload = proto::ReadParRequest(21011); // 0x5213
    const auto bytes = proto::EncodeFrame(f);
    // Six header bytes, two of payload and two of CRC. The length and the CRC go low byte first,
    // and the CRC covers everything before it, start byte included.
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[1], 7);
    EXPECT_EQ(bytes[2], 42);
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[6], 0x13);
    EXPECT_EQ(bytes[7], 0x52);
    const uint16_t crc = proto::Crc16(bytes.data(), 8);
    EXPECT_EQ(bytes[8], crc & 0xFF);
    EXPECT_EQ(bytes[9], crc >> 8);
}

TEST(DevProtocol, ValuesRoundTripWithTheirTypes) {
    // Mostly limits and signs, where a wrong width or a lost sign would change the value.
    const DevValue cases[] = {
        DevValue::I1(-128),  DevValue::UI1(255),        DevValue::I2(-32768),   DevValue::UI2(65535),
        DevValue::I4(-2),    DevValue::UI4(0xFFFFFFFFu), DevValue::R4(-2.5f),    DevValue::R8(1e300),
        DevValue::Bool(true), DevValue::Bool(false),
    };
    for (const auto& v : cases) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(proto::EncodeValue(v, bytes)) << v.vt;
        // One tag byte comes before the data, so an I2 takes three bytes.
        EXPECT_EQ(bytes.size(), 1 + kym::DevVarWireSize(v.vt));
        DevValue back;
        std::size_t used = 0;
        ASSERT_TRUE(proto::DecodeValue(bytes.data(), bytes.size(), back, &used)) << v.vt;
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(back, v) << kym::DevVarTypeName(v.vt);
        EXPECT_FALSE(proto::DecodeValue(bytes.data(), bytes.size() - 1, back)) << "short value accepted";
    }
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(proto::EncodeValue(DevValue{}, bytes));
    // There are enough bytes after this tag, so the refusal is due to the tag itself.
    const uint8_t badTag[] = {0x07, 0, 0, 0, 0};
    DevValue v;
    EXPECT_FALSE(proto::DecodeValue(badTag, sizeof badTag, v));
}

namespace {

std::vector<uint8_t> replyFrame(uint8_t seq, std::vector<uint8_t> payload) {
    proto::Frame f;
    f.sof = proto::kSofReply;
    f.seq = seq;
    f.func = proto::kFuncReadPar;
    f.payload = std::move(payload);
    return proto::EncodeFrame(f);
}

// Feeds the bytes in chunks and drains the parser after each one until it reports None, since one
// chunk can complete several frames. The frame is read only after a Frame event.
std::vector<proto::FrameParser::Event> parseAll(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* seqs,
                                                std::size_t chunk) {
    proto::FrameParser p(proto::kSofReply);
    std::vector<proto::FrameParser::Event> events;
    proto::Frame f;
    for (std::size_t k = 0; k < bytes.size(); k += chunk) {
        p.feed(bytes.data() + k, std::min(chunk, bytes.size() - k));
        for (auto ev = p.next(f); ev != proto::FrameParser::Event::None; ev = p.next(f)) {
            events.push_back(ev);
            if (ev == proto::FrameParser::Event::Frame)
                seqs->push_back(f.seq);
        }
    }
    return events;
}

} // namespace

TEST(DevProtocol, ParserFindsFramesBehindNoiseAndDamage) {
    using Ev = proto::FrameParser::Event;
    auto good1 = replyFrame(1, {4, 1, 0, 0, 0});
    auto good2 = replyFrame(2, {});
    auto damaged = replyFrame(3, {1, 2, 3});
    // Index 7 is the second payload byte, behind the six header bytes. The length stays right, so
    // the parser can tell where the damaged frame ends.
    damaged[7] ^= 0xFF;
    // A parser that believed this length would wait for 65535 bytes and swallow the good frame
    // behind it. The header must be skipped without an event.
    auto oversize = std::vector<uint8_t>{proto::kSofReply, 0, 9, 1, 0xFF, 0xFF}; // length 65535

    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<Ev> events;
        std::vector<uint8_t> seqs;
        bool exactEvents; // noise may add CRC failures of its own; then only the frames count
    };
    const auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Row rows[] = {
        {"two frames back to back", cat({good1, good2}), {Ev::Frame, Ev::Frame}, {1, 2}, true},
        {"noise with start bytes first", cat({{0x00, 0x5A, 0x13, 0xFF}, good1}), {Ev::BadCrc, Ev::Frame}, {1}, false},
        {"damaged frame then good one", cat({damaged, good2}), {Ev::BadCrc, Ev::Frame}, {2}, true},
        {"impossible length skipped", cat({oversize, good2}), {Ev::Frame}, {2}, true},
        {"truncated frame waits", std::vector<uint8_t>(good1.begin(), good1.end() - 1), {}, {}, true},
    };
    for (const auto& row : rows) {
        // One byte at a time splits frames at every position, three cuts across field borders, and
        // 4096 delivers it all at once. The results must not depend on the cut.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
            std::vector<uint8_t> seqs;
            const auto events = parseAll(row.bytes, &seqs, chunk);
            EXPECT_EQ(seqs, row.seqs) << row.name << " chunk " << chunk;
            if (row.exactEvents) {
                EXPECT_EQ(events, row.events) << row.name << " chunk " << chunk;
            }
        }
    }
}
