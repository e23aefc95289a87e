// TrackEnvelope: the min/max pyramid of a track's ring, so a zoomed-out repaint reads a few
// values per pixel column whatever the number of samples. Level k summarises the ring in
// blocks of 2^(kBaseShift + k) slots by ring index (not by age): the lowest, highest and
// last value, the time of the first slot, and whether a block holds a gap, a NaN or times
// that run backwards, which the painter must walk sample by sample. The first value is
// the ring's own slot at the block's lower edge, where the painter reads on anyway; one
// block of the upper levels fills half a cache line, so a probe of it costs one memory
// access. The lowest levels, where columns of a few dozen samples still find whole blocks,
// keep only where a block's extremes lie and read the values from the ring, which the
// painter walks there anyway: three bytes a block, where full blocks would take the
// pyramid past a sixth of the samples' memory.
// The owner reports which slots it wrote; the pyramid catches up with them when it is
// next read, so adding samples costs O(1) each and a catch-up O(slots written).
// Single-threaded, like its track; nothing throws (a failed allocation leaves it unusable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kym {

class TrackEnvelope {
public:
    static constexpr int kBaseShift = 3; // 8 slots in a block of level 0
    static constexpr int kCompactLevels = 3; // 8, 16 and 32 slots: offsets into the ring

    enum Flag : std::uint8_t {
        kHasGap = 1,     // a gap value: the curve breaks inside
        kHasNaN = 2,     // a NaN, which has no place in the order of values
        kUnordered = 4,  // a time smaller than the one before it (by ring index)
    };

    struct Block {
        double min;            // of the values that are not NaN (+inf when there are none)
        double max;            // (-inf when there are none)
        double last;           // value of the highest ring index
        std::int32_t firstTime; // time of the lowest ring index (times are whole 32-bit numbers)
        std::uint8_t flags;
    };

    // Slots [0, dim) were all rewritten (a reset or a new ring).
    void invalidate(std::int32_t dim)
    {
        m_dim = dim;
        m_dirtyFrom = 0;
        m_dirtyCount = dim;
    }
    // `count` slots were written, the newest at ring index `newest`, wrapping at the ring's end.
    void written(std::int32_t newest, std::int32_t count);

    // Brings the pyramid up to date with the ring; false when there is none (no memory).
    bool sync(const double* values, const double* times);

    int levels() const { return m_levels.empty() ? 0 : int(m_levels.size()) + kCompactLevels; }
    static std::int32_t blockSize(int level) { return std::int32_t(1) << (kBaseShift + level); }
    // Valid until the ring next changes.
    Block block(int level, std::int32_t index) const
    {
        if (level >= kCompactLevels)
            return m_levels[size_t(level - kCompactLevels)][size_t(index)];
        const Compact& c = m_compact[size_t(level)][size_t(index)];
        const std::int32_t s = index << (kBaseShift + level);
        const std::int32_t e = s + blockSize(level) <= m_dim ? s + blockSize(level) : m_dim;
        const bool none = c.minAt == kNone;
        return {none ? kInf : m_values[s + c.minAt], none ? -kInf : m_values[s + c.maxAt], m_values[e - 1],
                std::int32_t(m_times[s]), c.flags};
    }
    // Widens [lowest, highest] to the values of a block that has no flag.
    void extremes(int level, std::int32_t index, double& lowest, double& highest) const
    {
        double lo, hi;
        if (level >= kCompactLevels) {
            const Block& b = m_levels[size_t(level - kCompactLevels)][size_t(index)];
            lo = b.min;
            hi = b.max;
        } else {
            const Compact& c = m_compact[size_t(level)][size_t(index)];
            const double* v = m_values + (std::int64_t(index) << (kBaseShift + level));
            lo = v[c.minAt];
            hi = v[c.maxAt];
        }
        lowest = lo < lowest ? lo : lowest;
        highest = hi > highest ? hi : highest;
    }
    std::uint8_t flags(int level, std::int32_t index) const
    {
        return level >= kCompactLevels ? m_levels[size_t(level - kCompactLevels)][size_t(index)].flags
                                       : m_compact[size_t(level)][size_t(index)].flags;
    }
    void prefetch(int level, std::int32_t index) const
    {
        if (level >= kCompactLevels)
            __builtin_prefetch(&m_levels[size_t(level - kCompactLevels)][size_t(index)]);
        else
            __builtin_prefetch(&m_compact[size_t(level)][size_t(index)]);
    }
    // Whether a block lies wholly inside the ring (the last one of a level may be cut short).
    bool whole(int level, std::int32_t index) const { return (std::int64_t(index) + 1) * blockSize(level) <= m_dim; }

    // Bytes the pyramid holds, for the memory figure.
    std::size_t bytes() const;

private:
    using Level = std::vector<Block>;
    // A block of a lowest level: offsets of its lowest and highest value in the ring.
    struct Compact {
        std::uint8_t minAt;
        std::uint8_t maxAt;
        std::uint8_t flags;
    };
    static constexpr std::uint8_t kNone = 0xff; // no value that is not NaN
    static_assert((1 << (kBaseShift + kCompactLevels - 1)) < kNone, "an offset must fit in a byte");
    static constexpr double kInf = __builtin_inf();

    bool allocate();
    void rebuild(const double* values, const double* times, std::int32_t from, std::int32_t to);
    void buildCompact(const double* values, const double* times, int level, std::int32_t index);
    void buildBase(const double* values, const double* times, std::int32_t index);
    void combine(const double* times, int level, std::int32_t index);

    std::vector<Compact> m_compact[kCompactLevels];
    std::vector<Level> m_levels; // from level kCompactLevels up
    const double* m_values = nullptr; // the ring, as of the last sync
    const double* m_times = nullptr;
    std::int32_t m_dim = 0;      // ring slots summarised
    std::int32_t m_builtDim = -1; // ring size the levels were made for
    std::int32_t m_dirtyFrom = 0; // slots written since the last sync, from here on, wrapping
    std::int32_t m_dirtyCount = 0;
    bool m_usable = false;
};

} // namespace kym
