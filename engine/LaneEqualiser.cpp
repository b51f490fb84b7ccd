/*
 * Runs the sixteen interleaved lane channels through three cascaded biquads per channel (low, mid,
 * high, in that order), in transposed direct form II, one frame at a time. A scalar loop, a
 * four-wide and an eight-wide routine share that per-frame recipe, and process dispatches on the
 * chosen width. Each routine copies the filter state and running sums into locals, runs the
 * frames, then writes them back, so the next block continues the same filter. setBand changes
 * coefficients only, reset clears state only, and isSettled reads the state to tell when a lane
 * has rung out.
 */
#include "engine/LaneEqualiser.h"

#include <cstring>

namespace tindra
{

namespace
{
    // Frames are interleaved, so successive samples of one channel lie numChannels floats apart.
    constexpr int stride = LaneEqualiser::numChannels;
    using Band = LaneEqualiser::Band;

    /** One channel's three bands, one frame after the other: the reference the vector forms follow. */
    void runChannel (Band* bands, float* frames, int numFrames, int channel, float* squares) noexcept
    {
        auto& lo = bands[0];
        auto& mid = bands[1];
        auto& hi = bands[2];
        const int c = channel;
        // State is held in locals for the loop and stored back at the end; the next call resumes
        // from it.
        float s1a = lo.s1[c], s2a = lo.s2[c], s1b = mid.s1[c], s2b = mid.s2[c], s1c = hi.s1[c], s2c = hi.s2[c];
        float sum = squares[c];

        for (int n = 0; n < numFrames; ++n)
        {
            const float x = frames[n * stride + c];
            // Transposed direct form II: y = b0 x + s1, s1' = b1 x - a1 y + s2, s2' = b2 x - a2 y.
            // Each band's output is the next band's input.
            const float ya = x * lo.b0[c] + s1a;
            s1a = x * lo.b1[c] - ya * lo.a1[c] + s2a;
            s2a = x * lo.b2[c] - ya * lo.a2[c];
            const float yb = ya * mid.b0[c] + s1b;
            s1b = ya * mid.b1[c] - yb * mid.a1[c] + s2b;
            s2b = ya * mid.b2[c] - yb * mid.a2[c];
            const float yc = yb * hi.b0[c] + s1c;
            s1c = yb * hi.b1[c] - yc * hi.a1[c] + s2c;
            s2c = yb * hi.b2[c] - yc * hi.a2[c];
            frames[n * stride + c] = yc;
            // The sums add onto whatever squares already holds; nothing here clears it.
            sum += yc * yc;
        }

        squares[c] = sum;
        lo.s1[c] = s1a;
        lo.s2[c] = s2a;
        mid.s1[c] = s1b;
        mid.s2[c] = s2b;
        hi.s1[c] = s1c;
        hi.s2[c] = s2c;
    }

    // Inlined into their callers, so that they take the caller's instruction set. (The 32-byte
    // vectors never cross a call, so the compiler's note on their calling convention is moot.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
    template <typename V>
    __attribute__ ((always_inline)) inline V load (const float* p) noexcept
    {
        V v;
        // memcpy places no alignment demand on p, which matters because frames + c only steps in
        // whole frames from the caller's pointer.
        std::memcpy (&v, p, sizeof (V));
        return v;
    }

    template <typename V>
    __attribute__ ((always_inline)) inline void store (float* p, const V& v) noexcept
    {
        std::memcpy (p, &v, sizeof (V));
    }

#pragma GCC diagnostic pop

    /** The same for the channels from `first` that one vector of type V holds. Coefficients are
        loaded once; the compiler keeps in registers what fits and reads the rest from memory. */
    template <typename V>
    __attribute__ ((always_inline)) inline void runChannels (Band* bands, float* frames, int numFrames, int first, float* squares) noexcept
    {

        auto& lo = bands[0];
        auto& mid = bands[1];
        auto& hi = bands[2];
        const int c = first;
        // Band keeps each coefficient channel by channel, so one load takes channels c .. c +
        // width - 1 together.
        const V b0a = load<V> (lo.b0 + c), b1a = load<V> (lo.b1 + c), b2a = load<V> (lo.b2 + c), a1a = load<V> (lo.a1 + c), a2a = load<V> (lo.a2 + c);
        const V b0b = load<V> (mid.b0 + c), b1b = load<V> (mid.b1 + c), b2b = load<V> (mid.b2 + c), a1b = load<V> (mid.a1 + c), a2b = load<V> (mid.a2 + c);
        const V b0c = load<V> (hi.b0 + c), b1c = load<V> (hi.b1 + c), b2c = load<V> (hi.b2 + c), a1c = load<V> (hi.a1 + c), a2c = load<V> (hi.a2 + c);
        V s1a = load<V> (lo.s1 + c), s2a = load<V> (lo.s2 + c), s1b = load<V> (mid.s1 + c), s2b = load<V> (mid.s2 + c);
        V s1c = load<V> (hi.s1 + c), s2c = load<V> (hi.s2 + c);
        V sum = load<V> (squares + c);

        float* frame = frames + c;
        for (int n = 0; n < numFrames; ++n, frame += stride)
        {
            const V x = load<V> (frame);
            // Same operations in the same order as runChannel, applied to every channel of the
            // vector at once.
            const V ya = x * b0a + s1a;
            s1a = x * b1a - ya * a1a + s2a;
            s2a = x * b2a - ya * a2a;
            const V yb = ya * b0b + s1b;
            s1b = ya * b1b - yb * a1b + s2b;
            s2b = ya * b2b - yb * a2b;
            const V yc = yb * b0c + s1c;
            s1c = yb * b1c - yc * a1c + s2c;
            s2c = yb * b2c - yc * a2c;
            store<V> (frame, yc);
            sum += yc * yc;
        }

        store<V> (squares + c, sum);
        store<V> (lo.s1 + c, s1a);
        store<V> (lo.s2 + c, s2a);
        store<V> (mid.s1 + c, s1b);
        store<V> (mid.s2 + c, s2b);
        store<V> (hi.s1 + c, s1c);
        store<V> (hi.s2 + c, s2c);
    }

    using Four = float __attribute__ ((vector_size (16)));

    void runFours (Band* bands, float* frames, int numFrames, const bool* pairUsed, float* squares) noexcept
    {
        // Group p is channels 4p .. 4p + 3, i.e. lanes 2p and 2p + 1.
        for (int p = 0; p < 4; ++p)
            if (pairUsed[p])
                runChannels<Four> (bands, frames, numFrames, p * 4, squares);
    }

#if defined(__x86_64__) || defined(__i386__)
    #define TINDRA_EQ_HAS_EIGHT 1

    /** Eight channels (four lanes) per instruction; only called where the processor has AVX. */
    __attribute__ ((target ("avx"))) void runEights (Band* bands, float* frames, int numFrames, const bool* pairUsed,
                                                    float* squares) noexcept
    {
        using Eight = float __attribute__ ((vector_size (32)));
        // Each half is eight channels (0-7, then 8-15) and runs if either of its four-channel
        // groups is used, filtering the unused one too.
        for (int half = 0; half < 2; ++half)
            if (pairUsed[half * 2] || pairUsed[half * 2 + 1])
                runChannels<Eight> (bands, frames, numFrames, half * 8, squares);
    }
#endif
} // namespace

LaneEqualiser::Width LaneEqualiser::widest() noexcept
{
#if TINDRA_EQ_HAS_EIGHT
    // The static is initialised once, so the processor is queried only on the first call;
    // __builtin_cpu_init comes first so that __builtin_cpu_supports has data to read.
    static const bool hasAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    if (hasAvx)
        return Width::eight;
#endif
    return Width::four;
}

LaneEqualiser::LaneEqualiser() noexcept
    : fastest (widest())
{
    // All coefficients and state start at zero; setting b0 to 1 then makes every band pass its
    // input unchanged (y = 1 * x + 0).
    std::memset (bands, 0, sizeof (bands));
    for (auto& band : bands)
        for (auto& b0 : band.b0)
            b0 = 1.0f;
}

void LaneEqualiser::setBand (int lane, int band, const BiquadCoeffs& k) noexcept
{
    auto& b = bands[band];
    // A lane owns two adjacent channels, e.g. lane 3 sets channels 6 and 7.
    for (int c = lane * 2; c < lane * 2 + 2; ++c)
    {
        b.b0[c] = k.b0;
        b.b1[c] = k.b1;
        b.b2[c] = k.b2;
        b.a1[c] = k.a1;
        b.a2[c] = k.a2;
    }
}

void LaneEqualiser::reset() noexcept
{
    for (auto& band : bands)
        for (int c = 0; c < numChannels; ++c)
            band.s1[c] = band.s2[c] = 0.0f;
}

// Exact comparison with zero: a lane counts as settled only once every state value has decayed to
// zero.
bool LaneEqualiser::isSettled (int lane) const noexcept
{
    for (const auto& band : bands)
        for (int c = lane * 2; c < lane * 2 + 2; ++c)
            if (band.s1[c] != 0.0f || band.s2[c] != 0.0f)
                return false;
    return true;
}

void LaneEqualiser::process (float* frames, int numFrames, const bool* pairUsed, float* squares, Width width) noexcept
{
    switch (width)
    {
        case Width::plain:
            // c / 4 gives the channel's group, e.g. channel 9 is in group 2.
            for (int c = 0; c < numChannels; ++c)
                if (pairUsed[c / 4])
                    runChannel (bands, frames, numFrames, c, squares);
            break;
        case Width::four:
            runFours (bands, frames, numFrames, pairUsed, squares);
            break;
        case Width::eight:
#if TINDRA_EQ_HAS_EIGHT
            runEights (bands, frames, numFrames, pairUsed, squares);
#else
            // Where the eight-wide routine is not compiled, a request for it runs the four-wide
            // one.
            runFours (bands, frames, numFrames, pairUsed, squares);
#endif
            break;
    }
}

} // namespace tindra
