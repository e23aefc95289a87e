// Sample slots decoded by their target data type, and a channel's points with the trigger
// window unwrapped.
#include "target/SampleDecode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numeric>

namespace kym {
namespace {

TEST(SampleDecode, EachTypeReadsItsBytes) {
    // -2.5f has the bits 0xC0200000; with its halves exchanged it becomes 0x0000C020.
    const uint32_t f = std::bit_cast<uint32_t>(-2.5f);
    const uint32_t swapped = (f << 16) | (f >> 16);
    // A slot is always 32 bits wide. The narrow types get filler in the bytes they must ignore:
    // 0xABCD8001 read as int16 uses 0x8001 and gives -32767.
    struct Row {
        const char* name;
        uint32_t slot;
        int32_t type;
        int32_t bit;
        bool swap;
        double value;
    } rows[] = {
        {"int16 uses bytes 0-1", 0xABCD8001u, 1, 0, false, -32767},
        {"int32", 0xFFFFFFFEu, 2, 0, false, -2},
        {"uint16", 0x1234FFFFu, 3, 0, false, 65535},
        {"uint32", 0xFFFFFFFEu, 4, 0, false, 4294967294.0},
        {"float", f, 5, 0, false, -2.5},
        {"float with swapped halves", swapped, 5, 0, true, -2.5},
        {"swap leaves integers", 0x00010002u, 2, 0, true, 65538},
        {"unknown type is a float", f, 7, 0, false, -2.5},
        {"bit 15 set", 0x00008000u, 6, 15, false, 1},
        {"bit 3 clear", 0x0000FFF7u, 6, 3, false, 0},
        {"bit 16 and above read 0", 0xFFFFFFFFu, 6, 16, false, 0},
        {"int8", 0x000000FFu, 12, 0, false, -1},
        {"uint8", 0xFFFFFF80u, 13, 0, false, 128},
    };
    // Exact comparison works because each expected value can be represented as a double.
    for (const Row& r : rows) EXPECT_EQ(DecodeSlot(r.slot, r.type, r.bit, r.swap), r.value) << r.name;
}

// Each slot holds its own index, so a decoded value tells which slot it was read from.
std::vector<uint32_t> ramp(int n) {
    std::vector<uint32_t> slots(static_cast<std::size_t>(n));
    std::iota(slots.begin(), slots.end(), 0u);
    return slots;
}

TEST(SampleDecode, ChannelPointsUnwrapTheTriggerWindow) {
    const std::vector<uint32_t> slots = ramp(8192);
    ChannelTransform t;
    t.type = 4;
    t.period = 2500;
    std::vector<double> v, tm;
    // first and last are slot numbers in time order, so last may be smaller than first. For 100
    // and 99 the points run from slot 100 to the buffer's end and go on at slot 0.
    struct Row {
        const char* name;
        int first, last;
        double firstValue, lastValue;
    } rows[] = {
        {"end at the last slot: buffer order", 0, 8191, 0, 8191},
        {"end at 99: 100 … 8191, then 0 … 99", 100, 99, 100, 99},
        {"unknown window: buffer order", 0, 8191, 0, 8191},
        {"a first index outside the buffer starts at 0", -4, -5, 0, 8191},
    };
    for (const Row& r : rows) {
        ChannelPoints(slots, r.first, r.last, t, v, tm);
        ASSERT_EQ(v.size(), 8192u) << r.name;
        EXPECT_EQ(v.front(), r.firstValue) << r.name;
        EXPECT_EQ(v.back(), r.lastValue) << r.name;
        EXPECT_EQ(tm.front(), 0.0) << r.name;
        // Time starts at 0 with the window's first point, whichever slot that is, and ends at 8191
        // periods.
        EXPECT_EQ(tm.back(), 8191.0 * 2500) << r.name;
    }
    ChannelPoints(slots, 100, 99, t, v, tm);
    for (std::size_t k = 1; k < v.size(); ++k)
        ASSERT_EQ(tm[k] - tm[k - 1], 2500.0) << "continuous in time at " << k;
    // Slots 100 to 8191 make 8092 points, so point 8091 is the buffer's last slot and point 8092
    // is slot 0.
    EXPECT_EQ(v[8091], 8191);
    EXPECT_EQ(v[8092], 0);
}

TEST(SampleDecode, ChannelPointsScale) {
    // 150 has bit 15 clear and 0x8000 has it set, so the same two slots serve the uint16 rows and
    // the bit row.
    const std::vector<uint32_t> slots = {150, 0x8000};
    std::vector<double> v, tm;
    // Direct scaling multiplies and then adds: 150 * 2 + 50 = 350. Reverse linear subtracts and
    // then divides: (150 - 50) / 2 = 50. If a gain of 0 were used as it stands, the bit row would
    // give 0 for both slots.
    struct Row {
        const char* name;
        ChannelTransform t;
        double first, second;
    } rows[] = {
        {"direct", {3, 0, false, false, 2, 50, 1}, 350, 2 * 32768.0 + 50},
        {"reverse linear", {3, 0, false, true, 2, 50, 1}, 50, (32768.0 - 50) / 2},
        {"gain 0 counts as 1", {3, 0, false, false, 0, 10, 1}, 160, 32778},
        {"a bit signal with gain 0 and offset 0 still shows 1", {6, 15, false, false, 0, 0, 1}, 0, 1},
    };
    for (const Row& r : rows) {
        ChannelPoints(slots, 0, 1, r.t, v, tm);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0], r.first) << r.name;
        EXPECT_EQ(v[1], r.second) << r.name;
    }
}

// The widened loops give, point for point, what one slot decoded and scaled gives: every
// type, swapped floats, bit positions inside and outside the low half, both transforms,
// and runs whose lengths leave a remainder after the vector steps.
TEST(SampleDecode, ChannelValuesMatchEachSlotDecoded) {
    // An odd length, so steps of 2, 4 or 8 slots leave a remainder.
    std::vector<uint32_t> slots(1031);
    // The unsigned product wraps modulo 2^32, which gives the same mixed bit patterns on every
    // run.
    uint32_t x = 7;
    for (uint32_t& s : slots) s = x = x * 1664525u + 1013904223u;
    // Floats at the edges: NaN, infinities, a denormal, both zeros, the largest finite.
    const uint32_t edges[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x00000001u, 0x80000000u, 0u, 0x7F7FFFFFu};
    // The edge values go to slots 0 to 6 and their half-swapped forms to slots 8 to 14, so the
    // swapped float rows meet them as well.
    for (std::size_t k = 0; k < std::size(edges); ++k) {
        slots[k] = edges[k];
        slots[k + 8] = (edges[k] << 16) | (edges[k] >> 16);
    }
    struct Row {
        const char* name;
        int32_t type, bit;
        bool swap;
    } rows[] = {
        {"int16", 1, 0, false},  {"int32", 2, 0, false},       {"uint16", 3, 0, false},
        {"uint32", 4, 0, false}, {"float", 5, 0, false},       {"swapped float", 5, 0, true},
        {"bit 0", 6, 0, false},  {"bit 13", 6, 13, false},     {"bit 16", 6, 16, false},
        {"bit -1", 6, -1, false}, {"int8", 12, 0, false},      {"uint8", 13, 0, false},
        {"unknown type", 9, 0, true},
    };
    struct Scale {
        bool reverse;
        double gain, offset;
    } scales[] = {{false, 0.1, -1.5}, {true, 0.1, -1.5}, {false, 0, 0}, {true, -3, 1e6}};
    // Comparing bits tells 0.0 from -0.0, which == would not. NaN needs its own case because its
    // bits may differ between two correct results.
    auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b)); };
    std::vector<double> v;
    for (const Row& r : rows)
        for (const Scale& sc : scales)
            for (const auto& [first, last] : {std::pair{0, 1030}, std::pair{517, 516}, std::pair{1, 1}}) {
                const ChannelTransform t{r.type, r.bit, r.swap, sc.reverse, sc.gain, sc.offset, 1};
                const std::size_t n = ChannelValues(slots, first, last, t, v);
                // The window 517 to 516 covers the ring once: 514 slots up to the end plus 517
                // from the start. With first equal to last at 1, the run goes round the whole ring
                // and ends on slot 1 again, hence 1032.
                ASSERT_EQ(n, first == 0 ? 1031u : first == 517 ? 1031u : 1032u) << r.name;
                const double g = sc.gain == 0 ? 1 : sc.gain;
                for (std::size_t k = 0; k < n; ++k) {
                    const std::size_t slot = (std::size_t(first) + k) % 1031;
                    const double raw = DecodeSlot(slots[slot], r.type, r.bit, r.swap);
                    // The order of operations matters, as results are compared bit for bit:
                    // dividing by g and multiplying by 1 / g can round differently.
                    const double want = sc.reverse ? (raw - sc.offset) / g : raw * g + sc.offset;
                    ASSERT_TRUE(same(v[k], want)) << r.name << " reverse " << sc.reverse << " point " << k << ": " << v[k]
                                                  << " != " << want;
                }
            }
}

TEST(SampleDecode, PointTimesAreIndexTimesPeriod) {
    // Starts with stale values, so a point left unwritten shows up as 42.
    std::vector<double> tm(3, 42.0);
    // The sizes grow and then shrink again, so the reused vector must be cut back as well as
    // extended.
    for (const std::size_t n : {0u, 1u, 5u, 8192u, 3u}) {
        PointTimes(n, 0.7, tm);
        ASSERT_EQ(tm.size(), n);
        // 0.7 has no exact binary form. Adding it up step by step would drift away from k * 0.7
        // and fail this exact comparison.
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(tm[k], double(k) * 0.7) << "point " << k << " of " << n;
    }
}

} // namespace
} // namespace kym
