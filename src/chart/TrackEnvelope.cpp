/*
 * Keeps summaries of a sample ring in blocks of doubling size, so a wide stretch can be read
 * without visiting each sample. Writes only extend a run of dirty slots; sync() does the work when
 * the summaries are wanted, allocating levels if the ring size changed and rebuilding the blocks
 * over that run. The rebuild goes from the smallest blocks up, because each larger block is made
 * from those beneath it. sync() must succeed before blocks are read, since it also records the
 * ring pointers through which the compact levels find their values.
 */
#include "chart/TrackEnvelope.h"

#include "chart/ChartDefs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace kym {

// Folds the write into one dirty run, held as a start slot and a length that may wrap. No block is
// touched here, so the cost does not grow with count.
void TrackEnvelope::written(std::int32_t newest, std::int32_t count)
{
    if (count <= 0 || m_dim <= 0)
        return;
    if (count >= m_dim) {
        invalidate(m_dim);
        return;
    }
    // With 1000 slots, newest 2 and count 5, from is -2 and becomes 998: the run is 998, 999, 0,
    // 1, 2.
    std::int32_t from = newest - count + 1;
    if (from < 0)
        from += m_dim;
    if (m_dirtyCount == 0) {
        m_dirtyFrom = from;
        m_dirtyCount = count;
        return;
    }
    // Samples arrive in ring order, so the new slots follow the ones not yet caught up
    // with; anything else is taken as a rewrite of the whole ring.
    std::int32_t next = std::int32_t((std::int64_t(m_dirtyFrom) + m_dirtyCount) % m_dim);
    // The length stops at m_dim; a longer run could carry the second rebuild in sync() past the
    // ring's end.
    if (from == next)
        m_dirtyCount = std::int32_t(std::min<std::int64_t>(std::int64_t(m_dirtyCount) + count, m_dim));
    else
        invalidate(m_dim);
}

// Block counts are rounded up so that a short last block still gets an entry. For 1000 slots the
// compact levels get 125, 63 and 32 blocks, the full ones 16, 8, 4, 2 and 1. The entries mean
// nothing until sync() has rebuilt the whole ring.
bool TrackEnvelope::allocate()
{
    m_levels.clear();
    for (auto& c : m_compact)
        c.clear();
    m_usable = false;
    try {
        for (int level = 0; level < kCompactLevels; ++level)
            m_compact[level].resize(size_t((std::int64_t(m_dim) + blockSize(level) - 1) / blockSize(level)));
        for (int level = kCompactLevels;; ++level) {
            const std::int64_t size = std::int64_t(1) << (kBaseShift + level);
            const std::int64_t count = (std::int64_t(m_dim) + size - 1) / size;
            m_levels.emplace_back(size_t(count));
            if (count <= 1)
                break;
        }
    } catch (const std::bad_alloc&) {
        m_levels.clear();
        for (auto& c : m_compact)
            c.clear();
        // m_builtDim keeps its old value, so the next sync() tries again while the ring size
        // differs from it.
        return false;
    }
    m_builtDim = m_dim;
    m_usable = true;
    return true;
}

bool TrackEnvelope::sync(const double* values, const double* times)
{
    if (m_dim <= 0 || !values || !times)
        return false;
    if (m_builtDim != m_dim) {
        if (!allocate())
            return false;
        m_dirtyFrom = 0;
        m_dirtyCount = m_dim;
    }
    // Reached with no levels when an allocation for another size failed and the ring then went
    // back to the size last built.
    if (!m_usable)
        return false;
    m_values = values;
    m_times = times;
    if (m_dirtyCount > 0) {
        const std::int64_t end = std::int64_t(m_dirtyFrom) + m_dirtyCount;
        if (end <= m_dim) {
            rebuild(values, times, m_dirtyFrom, std::int32_t(end));
        } else {
            // A run of 5 from slot 998 in a ring of 1000 ends at 1003, giving [998, 1000) and then
            // [0, 3).
            rebuild(values, times, m_dirtyFrom, m_dim);
            rebuild(values, times, 0, std::int32_t(end - m_dim));
        }
        m_dirtyCount = 0;
    }
    return true;
}

// Slots [from, to) changed: their blocks of level 0 from the samples, then every level
// above from the two blocks under it.
void TrackEnvelope::rebuild(const double* values, const double* times, std::int32_t from, std::int32_t to)
{
    if (from >= to)
        return;
    // Both block numbers are inclusive and halve with each level: slots [998, 1000) touch block
    // 124, then 62, 31 and, at 64 slots, 15.
    std::int32_t lo = from >> kBaseShift;
    std::int32_t hi = (to - 1) >> kBaseShift;
    for (int level = 0; level < kCompactLevels; ++level) {
        for (std::int32_t b = lo; b <= hi; ++b)
            buildCompact(values, times, level, b);
        lo >>= 1;
        hi >>= 1;
    }
    for (std::int32_t b = lo; b <= hi; ++b)
        buildBase(values, times, b);
    for (int level = kCompactLevels + 1; level < levels(); ++level) {
        lo >>= 1;
        hi >>= 1;
        for (std::int32_t b = lo; b <= hi; ++b)
            combine(times, level, b);
    }
}

// A block of the lowest level from its samples; one above it from its two halves, which
// reads two values for each extreme instead of every sample again.
void TrackEnvelope::buildCompact(const double* values, const double* times, int level, std::int32_t index)
{
    const std::int32_t s = index << (kBaseShift + level);
    if (level > 0) {
        const std::int32_t half = blockSize(level - 1);
        const Compact& a = m_compact[level - 1][size_t(index) * 2];
        // Both blocks start at slot s, so the first half's offsets hold unchanged, and its summary
        // is the whole answer when the ring ends before the second half.
        Compact c = a;
        if (s + half < m_dim) {
            const Compact& b = m_compact[level - 1][size_t(index) * 2 + 1];
            // The first of equal extremes, as a scan keeps it.
            if (b.minAt != kNone) {
                if (c.minAt == kNone || values[s + half + b.minAt] < values[s + c.minAt])
                    c.minAt = std::uint8_t(half + b.minAt);
                if (c.maxAt == kNone || values[s + half + b.maxAt] > values[s + c.maxAt])
                    c.maxAt = std::uint8_t(half + b.maxAt);
            }
            c.flags |= b.flags;
            // The step between the halves lies inside neither, so their flags cannot show it.
            if (times[s + half] < times[s + half - 1])
                c.flags |= kUnordered;
        }
        m_compact[level][size_t(index)] = c;
        return;
    }
    const std::int32_t e = std::min(m_dim, s + blockSize(level));
    Compact c{kNone, kNone, 0};
    for (std::int32_t i = s; i < e; ++i) {
        const double v = values[i];
        // A NaN stored as an extreme would make every later comparison false and hide the real
        // values.
        if (std::isnan(v)) {
            c.flags |= kHasNaN;
        } else {
            c.flags |= v == kGapValue ? kHasGap : 0;
            // The first of equal extremes, as std::min and std::max keep it.
            if (c.minAt == kNone || v < values[s + c.minAt])
                c.minAt = std::uint8_t(i - s);
            if (c.maxAt == kNone || v > values[s + c.maxAt])
                c.maxAt = std::uint8_t(i - s);
        }
        if (i > s && times[i] < times[i - 1])
            c.flags |= kUnordered;
    }
    m_compact[level][size_t(index)] = c;
}

// A block of the lowest full level, from the two compact blocks under it.
void TrackEnvelope::buildBase(const double* values, const double* times, std::int32_t index)
{
    const std::int32_t s = index << (kBaseShift + kCompactLevels);
    const std::int32_t half = blockSize(kCompactLevels - 1);
    const std::int32_t e = std::min(m_dim, s + 2 * half);
    // A block with nothing but NaN keeps these inverted infinities, which change nothing when
    // combine() merges them.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    std::uint8_t f = 0;
    for (std::int32_t h = 0; h < 2 && s + h * half < m_dim; ++h) {
        const Compact& c = m_compact[kCompactLevels - 1][size_t(index) * 2 + size_t(h)];
        const double* v = values + s + h * half;
        if (c.minAt != kNone) {
            lo = std::min(lo, v[c.minAt]);
            hi = std::max(hi, v[c.maxAt]);
        }
        f |= c.flags;
    }
    if (s + half < m_dim && times[s + half] < times[s + half - 1])
        f |= kUnordered;
    // e is cut to the ring's end, so a short last block still takes its last value from a real
    // slot.
    m_levels[0][size_t(index)] = {lo, hi, values[e - 1], std::int32_t(times[s]), f};
}

void TrackEnvelope::combine(const double* times, int level, std::int32_t index)
{
    const Level& below = m_levels[size_t(level - kCompactLevels - 1)];
    const std::int32_t a = index * 2;
    const std::int32_t b = a + 1;
    Block r = below[size_t(a)];
    // The last block may have no partner: 180 slots make three 64-slot blocks, and the third goes
    // up alone.
    if (size_t(b) < below.size()) {
        const Block& hb = below[size_t(b)];
        r.min = std::min(r.min, hb.min);
        r.max = std::max(r.max, hb.max);
        r.last = hb.last;
        r.flags |= hb.flags;
        const std::int32_t mid = b * blockSize(level - 1);
        if (times[mid] < times[mid - 1])
            r.flags |= kUnordered;
    }
    m_levels[size_t(level - kCompactLevels)][size_t(index)] = r;
}

// Counts capacity rather than size, as that is the memory the vectors really hold.
std::size_t TrackEnvelope::bytes() const
{
    std::size_t n = 0;
    for (const Level& l : m_levels)
        n += l.capacity() * sizeof(Block);
    for (const auto& c : m_compact)
        n += c.capacity() * sizeof(Compact);
    return n;
}

} // namespace kym
