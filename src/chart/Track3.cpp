/*
 * Keeps one track's samples in a ring of values and whole-number times, along with the value
 * window they are shown in, and answers lookups by time. New samples go in the slot after
 * m_writeIndex, wrapping to slot 0 at the end; then the envelope, the data revision and the window
 * are brought up to date, in that order. Lookups and ring-wide extremes pass over whole envelope
 * blocks where these settle the question and read single samples elsewhere. Resetting or resizing
 * drops samples and window together.
 */
#include "chart/Track3.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include <sys/mman.h>

namespace kym {

namespace {

// Times are whole numbers: truncated toward zero to 32 bits. Out-of-range times saturate
// and a NaN reads as 0, so the conversion itself is always defined.
double truncTime(double t)
{
    if (std::isnan(t))
        return 0.0;
    if (t >= 2147483647.0)
        return 2147483647.0;
    if (t <= -2147483648.0)
        return -2147483648.0;
    // The cast drops the fraction on both sides of zero: 12.9 becomes 12 and -12.9 becomes -12.
    return static_cast<double>(static_cast<int32_t>(t));
}

// 5 % of the window on either side, or an absolute 0.05 for a flat window.
double margin(double min, double max)
{
    double span = max - min;
    return span != 0.0 ? 0.05 * span : 0.05;
}

} // namespace

// The vectors are sized from m_dimBuffer, so that member needs its default value and must be
// declared ahead of them: members are initialised in declaration order.
Track3::Track3()
    : m_values(size_t(m_dimBuffer), 0.0), m_times(size_t(m_dimBuffer), 0.0)
{
    m_envelope.invalidate(m_dimBuffer);
    touchData();
}

void Track3::refreshList() const
{
    // A track without an owner has no rows to refresh, so the setters work on it too.
    if (m_owner)
        m_owner->refreshTrackRows();
}

void Track3::putName(std::u16string v) { m_name = std::move(v); refreshList(); }
void Track3::putUm(std::u16string v) { m_um = std::move(v); refreshList(); }
void Track3::putNote(std::u16string v) { m_note = std::move(v); refreshList(); }
void Track3::putColor(OleColor v) { m_color = v; refreshList(); }
void Track3::putOffset(double v) { m_offset = v; refreshList(); }

void Track3::putMin(double v)
{
    m_min = v;
    // Widens the window if the new minimum equals the maximum, so the scale has to be taken
    // afterwards. With a maximum of 5, setting the minimum to 5 gives 4.95 to 5.05 and a scale of
    // 0.1.
    updateRange(0, nullptr, false);
    m_scale = m_max - m_min;
    refreshList();
}

void Track3::putMax(double v)
{
    m_max = v;
    updateRange(0, nullptr, false);
    m_scale = m_max - m_min;
    refreshList();
}

void Track3::putScale(double v)
{
    if (v == m_scale)
        return;
    m_scale = v;
    refreshList();
}

void Track3::putDimBuffer(int32_t v)
{
    // Both buffers are made before either is replaced: when memory runs out the track
    // keeps its old size and samples, and the caller gets the failure.
    const int32_t n = std::clamp(v, int32_t(1), kMaxDimBuffer);
    // Setting the size it already has also empties the track, since adoptBuffers resets the state
    // each time.
    adoptBuffers(n, newRingBuffer(n), newRingBuffer(n));
}

std::vector<double> Track3::newRingBuffer(int32_t n)
{
    std::vector<double> buffer;
    // Reserving gets the memory without writing to it. The resize below writes the zeros, and by
    // then the advice must be in place to affect how those pages are first backed.
    buffer.reserve(size_t(std::max(n, int32_t(0))));
    adviseHugePages(buffer.data(), buffer.capacity() * sizeof(double)); // before the zeros touch it
    buffer.resize(buffer.capacity());
    return buffer;
}

void Track3::adviseHugePages(void* p, size_t n)
{
    const std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    // Rounds inward to whole 2 MiB pages so that neighbouring memory is left out: 5 MiB starting
    // at the 1 MiB mark advises 2 to 6 MiB. A buffer that holds no whole page makes no call. The
    // result is ignored because this is only a hint.
    const std::uintptr_t from = (start + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = (start + n) & ~(huge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Both vectors must hold at least n zeroed elements. The old buffers leave in the parameters and
// are freed with them. The size is stored before the reset, which passes it to the envelope.
void Track3::adoptBuffers(int32_t n, std::vector<double> values, std::vector<double> times) noexcept
{
    m_values.swap(values);
    m_times.swap(times);
    m_dimBuffer = n;
    resetState(); // the new buffers come zero-filled
}

void Track3::putShow(int32_t v)
{
    if (v == m_show)
        return;
    m_show = v;
    if (m_owner)
        m_owner->repaint();
}

void Track3::reset()
{
    m_values.assign(size_t(m_dimBuffer), 0.0);
    m_times.assign(size_t(m_dimBuffer), 0.0);
    resetState();
}

void Track3::resetState()
{
    m_min = m_max = m_minValue = m_maxValue = kUnset;
    m_writeIndex = 0;
    m_wrapped = false;
    // With m_empty set, the next sample goes into slot 0 itself instead of the slot after it.
    m_empty = true;
    m_samplesNum = 0;
    m_offset = 0.0;
    m_scale = 1.0;
    m_envelope.invalidate(m_dimBuffer);
    touchData();
}

void Track3::touchData()
{
    // One counter serves all tracks, so two tracks never share a revision and a frame cached for
    // one can't match another's samples.
    static std::atomic<std::uint64_t> next{0};
    m_dataRevision = ++next;
}

void Track3::addSamples(int32_t num, const double* data, const double* time)
{
    if (num > 0 && data && time) {
        for (int32_t i = 0; i < num; ++i) {
            // m_writeIndex names the newest sample, not the next free slot, so it moves before the
            // write, except for the very first sample. In a ring of 4 with the index at 3, it goes
            // to 4, wraps to 0 and overwrites the oldest sample.
            if (!m_empty)
                ++m_writeIndex;
            m_empty = false;
            if (m_writeIndex >= m_dimBuffer) {
                m_writeIndex = 0;
                m_wrapped = true;
            }
            m_values[size_t(m_writeIndex)] = data[i];
            m_times[size_t(m_writeIndex)] = truncTime(time[i]);
        }
        updateSamplesNum();
        m_envelope.written(m_writeIndex, num);
        touchData();
    }
    // With either array missing, a positive num becomes 0, which rescans the ring. A negative num
    // stays negative and scans nothing.
    updateRange(data && time ? num : std::min(num, int32_t(0)), data, true);
}

void Track3::fitToExtremes()
{
    m_min = m_minValue;
    m_max = m_maxValue;
    // The margin is taken before either bound moves, so both sides get the same amount: extremes 0
    // and 10 give a window of -0.5 to 10.5 and a scale of 11.
    double m = margin(m_min, m_max);
    m_max += m;
    m_min -= m;
    m_scale = m_max - m_min;
}

// Widens the known extremes from a batch (count above 0), from the ring (count 0) or from nothing,
// then refits the window if asked. Extremes never shrink here: a peak keeps counting after its
// sample has been overwritten, until the state is reset.
void Track3::updateRange(int32_t count, const double* data, bool refit)
{
    const double* first = nullptr;
    const double* last = nullptr;
    if (count > 0 && data) {
        first = data;
        last = data + count;
    } else if (count == 0) {
        first = m_values.data();
        last = first + ringSpan();
    }
    bool changed = false;
    double lo = 0.0, hi = 0.0;
    if (count == 0 && ringExtremes(lo, hi)) {
        // The same extremes as the scan below when no value is a NaN or reaches the unset
        // value, which the scan treats by order rather than by size.
        first = last = nullptr;
        if (m_minValue == kUnset || lo < m_minValue) {
            m_minValue = lo;
            changed = true;
        }
        if (m_maxValue == kUnset || hi > m_maxValue) {
            m_maxValue = hi;
            changed = true;
        }
    }
    for (const double* p = first; p != last; ++p) {
        double v = *p;
        if (v < m_minValue || m_minValue == kUnset) {
            m_minValue = v;
            changed = true;
        }
        if (v > m_maxValue || m_maxValue == kUnset) {
            m_maxValue = v;
            changed = true;
        }
    }

    // Without auto fit, only a window with an unset bound is filled, with the bare extremes: a
    // first batch of 2 to 8 gives exactly that. Auto fit refits on each call that allows it and
    // adds the margin, giving 1.7 to 8.3.
    if (refit && (m_autoFit || m_min == kUnset || m_max == kUnset)) {
        m_min = m_minValue;
        m_max = m_maxValue;
        m_scale = m_max - m_min;
        if (m_autoFit)
            fitToExtremes();
    }
    if (m_min == m_max) {
        m_max += 0.05;
        m_min -= 0.05;
        m_scale = m_max - m_min;
    }
    if (changed)
        refreshList();
}

// The extremes of ring slots [0, span) from the envelope: whole blocks where they fit, the
// samples of the last part block one by one. False where the scan must decide.
bool Track3::ringExtremes(double& lo, double& hi)
{
    const TrackEnvelope* e = envelope();
    if (!e)
        return false;
    const int32_t span = ringSpan();
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    int32_t p = 0;
    // Takes the largest aligned block that still fits at p. If the smallest block held 64 samples,
    // a span of 200 would be read as 128, then 64, then 8 single samples. Once no block fits, less
    // than the smallest block is left.
    while (p < span) {
        int level = -1;
        while (level + 1 < e->levels() && p % TrackEnvelope::blockSize(level + 1) == 0 &&
               int64_t(p) + TrackEnvelope::blockSize(level + 1) <= span)
            ++level;
        if (level < 0)
            break;
        const int32_t b = p >> (TrackEnvelope::kBaseShift + level);
        // The scan keeps a NaN that arrives while the extremes are unset and ignores later ones.
        // That depends on order, which a block doesn't record.
        if (e->flags(level, b) & TrackEnvelope::kHasNaN)
            return false;
        const TrackEnvelope::Block& k = e->block(level, b);
        lo = std::min(lo, k.min);
        hi = std::max(hi, k.max);
        p += TrackEnvelope::blockSize(level);
    }
    for (; p < span; ++p) {
        const double v = m_values[size_t(p)];
        if (std::isnan(v))
            return false;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return hi < kUnset;
}

void Track3::setAutoFit(bool flag)
{
    m_autoFit = flag;
    if (!flag)
        return;
    // Switching auto fit off leaves the window as it stands. Switching it on refits at once, and
    // putOffset then refreshes the list.
    fitToExtremes();
    putOffset(0.0);
}

void Track3::setRange(double min, double max)
{
    // An unset maximum is the request for auto fit, and min is then ignored. Otherwise the auto
    // fit flag stays as it was, so while it is on the next addSamples replaces these bounds.
    if (max == kUnset) {
        setAutoFit(true);
        return;
    }
    m_min = min;
    m_max = max;
    m_scale = m_max - m_min;
    refreshList();
}

// Copies in slot order, not time order: once the ring has wrapped, slot 0 need not be the oldest.
// The request is cut to the filled slots, so 10 from slot 95 of 100 copies 5, and the caller isn't
// told how many. Either destination may be null.
void Track3::getSamples(int32_t num, int32_t from, double* data, double* time) const
{
    int32_t n = ringSpan();
    if (num <= 0)
        return;
    from = std::max(from, int32_t(0));
    if (from >= n)
        return;
    size_t count = size_t(std::min(num, n - from));
    if (data)
        std::copy_n(m_values.begin() + from, count, data);
    if (time)
        std::copy_n(m_times.begin() + from, count, time);
}

void Track3::setWriteIndex(int32_t i)
{
    m_writeIndex = std::clamp(i, int32_t(0), m_dimBuffer - 1);
    updateSamplesNum();
    touchData();
}

// Returns the next slot at or below from that the caller must test itself, or to - 1 when
// everything down to to is later than t. Without an envelope it returns from, which leaves a plain
// scan.
int32_t Track3::skipLaterBack(int32_t from, int32_t to, double t) const
{
    const TrackEnvelope* e = envelope();
    if (!e)
        return from;
    int32_t i = from;
    while (i >= to) {
        // The largest whole block ending at i, in time order and later than t throughout:
        // its first time is its earliest. A block passes only if its newer half does.
        int32_t skip = 0;
        for (int level = 0; level < e->levels(); ++level) {
            const int32_t size = TrackEnvelope::blockSize(level);
            if (((i + 1) & (size - 1)) != 0 || i + 1 - size < to)
                break;
            const TrackEnvelope::Block& k = e->block(level, (i + 1 - size) >> (TrackEnvelope::kBaseShift + level));
            // Written as a negated comparison so that a NaN time stops the skipping instead of
            // letting the block pass.
            if ((k.flags & TrackEnvelope::kUnordered) || !(k.firstTime > t))
                break;
            skip = size;
        }
        if (skip == 0)
            return i;
        i -= skip;
    }
    return i;
}

// Passes over blocks in which the scan of nearestSampleTime could not stop, and updates seenBefore
// as that scan would have. limit is exclusive. The returned slot, if below limit, has to be tested
// singly.
int32_t Track3::skipForward(int32_t from, int32_t limit, double t, bool& seenBefore) const
{
    const TrackEnvelope* e = envelope();
    if (!e)
        return from;
    int32_t i = from;
    while (i < limit) {
        int32_t skip = 0;
        bool allBefore = false;
        for (int level = 0; level < e->levels(); ++level) {
            const int32_t size = TrackEnvelope::blockSize(level);
            if ((i & (size - 1)) != 0 || int64_t(i) + size > limit)
                break;
            const TrackEnvelope::Block& k = e->block(level, i >> (TrackEnvelope::kBaseShift + level));
            if (k.flags & TrackEnvelope::kUnordered)
                break;
            const double first = k.firstTime, last = m_times[size_t(i + size - 1)];
            // Strictly before: a block ending exactly at t holds a sample where the scan has to
            // stop.
            const bool before = last < t;            // all seen, none at or after t
            const bool after = !seenBefore && first > t; // none at or before t
            if (!before && !after)
                break;
            skip = size;
            allBefore = before;
        }
        if (skip == 0)
            return i;
        seenBefore = seenBefore || allBefore;
        i += skip;
    }
    return i;
}

// Searches from the newest sample back to slot 0, then, in a wrapped ring, from the last slot down
// to the one after m_writeIndex. The first time at or before t wins; if there is none, the result
// is 0.
double Track3::sampleFromTime(double t) const
{
    int32_t found = -1;
    int32_t next = -1;
    for (int32_t i = m_writeIndex; i >= 0; --i) {
        i = skipLaterBack(i, 0, t);
        if (i < 0)
            break;
        if (m_times[size_t(i)] <= t) {
            found = i;
            next = i == m_writeIndex ? i : i + 1;
            break;
        }
    }
    if (found < 0 && m_wrapped) {
        for (int32_t i = m_dimBuffer - 1; i > m_writeIndex; --i) {
            i = skipLaterBack(i, m_writeIndex + 1, t);
            if (i <= m_writeIndex)
                break;
            if (m_times[size_t(i)] <= t) {
                found = i;
                next = i == m_dimBuffer - 1 ? i : i + 1;
                break;
            }
        }
    }
    if (found < 0)
        return 0.0;
    double vi = m_values[size_t(found)];
    double vn = m_values[size_t(next)];
    double ti = m_times[size_t(found)];
    double tn = m_times[size_t(next)];
    // From halfway to the next sample on, that sample's value counts. With times 10 and 20, t = 14
    // gives the first value and t = 15 the second. At the newest sample both slots are the same,
    // so its value holds for later times.
    if (vn != vi && (tn - ti) * 0.5 <= t - ti)
        return vn;
    return vi;
}

double Track3::totalTime() const
{
    if (m_samplesNum < 2)
        return 0.0;
    if (!m_wrapped)
        return m_times[size_t(m_writeIndex)] - m_times[0];
    // In a wrapped ring the oldest sample follows the newest: with 4 slots and the newest in slot
    // 1, it is slot 2.
    int32_t oldest = m_writeIndex == m_dimBuffer - 1 ? 0 : m_writeIndex + 1;
    return m_times[size_t(m_writeIndex)] - m_times[size_t(oldest)];
}

int32_t Track3::indexOfTime(double t) const
{
    double later = m_times[size_t(m_writeIndex)];
    if (t > later)
        return -1;
    for (int32_t k = m_writeIndex; k >= 0; --k) {
        double tk = m_times[size_t(k)];
        // Between two samples the later slot is returned: with times 10, 20, 30 in slots 0 to 2, t
        // = 20 gives 1 and t = 25 gives 2. In the first round later is the newest time itself, so
        // only an exact match passes and k + 1 can't run past the newest slot.
        if (tk <= t && t <= later)
            return tk == t ? k : k + 1;
        later = tk;
    }
    if (m_wrapped) {
        // later still holds the time of slot 0 here, so a t between the last slot and slot 0 is
        // found as well.
        for (int32_t k = m_dimBuffer - 1; k > m_writeIndex; --k) {
            double tk = m_times[size_t(k)];
            if (tk <= t && t <= later)
                return k;
            later = tk;
        }
    }
    return -1;
}

double Track3::nearestSampleTime(double t) const
{
    // The last slot is left out of the scan, so a t beyond all samples ends there and is compared
    // with the last two.
    int32_t last = ringSpan() - 1;
    int32_t i = 0;
    bool seenBefore = false;
    for (; i < last; ++i) {
        i = skipForward(i, last, t, seenBefore);
        if (i >= last)
            break;
        double ti = m_times[size_t(i)];
        if (ti <= t)
            seenBefore = true;
        if (seenBefore && ti >= t)
            break;
    }
    // A time before every sample snaps to the first one (the scan alone would answer the
    // time before the last sample).
    if (!seenBefore && m_times[size_t(i)] > t)
        return m_times[0];
    double a = m_times[size_t(std::max(i - 1, int32_t(0)))];
    double b = m_times[size_t(i)];
    // A tie goes to the later sample: between 10 and 20, t = 14 snaps to 10 and t = 15 to 20.
    return a + (b - a) * 0.5 > t ? a : b;
}

} // namespace kym
