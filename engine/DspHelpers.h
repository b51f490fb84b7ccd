#pragma once

#include <atomic>
#include <cmath>

namespace tindra
{

/** Level curve of the lane faders: 0.7 gives 0.7, 1.0 gives 2.0. */
float laneVolumeGain (float v) noexcept;

/** Level curve of the master fader: squared below 1, linear above. */
float masterVolumeGain (float v) noexcept;

/** The Catmull-Rom cubic through p1 and p2 at fraction t; works element-wise on vectors too. */
template <typename T, typename F>
inline T catmullRomCubic (T p0, T p1, T p2, T p3, F t) noexcept
{
    return (((1.5f * (p1 - p2) + 0.5f * (p3 - p0)) * t + (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)) * t
            + 0.5f * (p2 - p0))
        * t
        + p1;
}

/** Four-point cubic interpolation of a source at a fractional position,
    clamping the neighbours to the source's ends. */
inline float catmullRom (const float* source, int length, double x) noexcept
{
    const int i = (int) x;
    const float t = (float) (x - (double) i);
    return catmullRomCubic (source[i > 0 ? i - 1 : 0], source[i],
                            source[i + 1 < length ? i + 1 : length - 1],
                            source[i + 2 < length ? i + 2 : length - 1], t);
}

/** Four floats, and four ints, as the compiler's vector extension (SSE2 registers on x86-64). */
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = int __attribute__ ((vector_size (16)));

/** log2 of four positive, finite, normal floats, within a few units in the last place of the
    library's log2f. The level detector of the compressor takes four samples at a time through it. */
inline Float4 log2Of (Float4 x) noexcept
{
    const Int4 bits = (Int4) x;
    Int4 exponent = ((bits >> 23) & 0xff) - 127;
    Float4 m = (Float4) ((bits & 0x007fffff) | 0x3f800000); // the mantissa, 1 .. 2

    // Centre the mantissa on 1 (sqrt 0.5 .. sqrt 2), where the series below is most precise.
    const Int4 high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    exponent -= high; // high is -1 where true

    // ln (1 + f) = f - f^2 / 2 + f^3 P (f), the minimax polynomial of the Cephes library.
    const Float4 f = m - 1.0f;
    const Float4 f2 = f * f;
    Float4 p = 7.0376836292e-2f * f - 1.1514610310e-1f;
    p = p * f + 1.1676998740e-1f;
    p = p * f - 1.2420140846e-1f;
    p = p * f + 1.4249322787e-1f;
    p = p * f - 1.6668057665e-1f;
    p = p * f + 2.0000714765e-1f;
    p = p * f - 2.4999993993e-1f;
    p = p * f + 3.3333331174e-1f;
    const Float4 lnMantissa = f + (p * f * f2 - 0.5f * f2);
    return __builtin_convertvector (exponent, Float4) + lnMantissa * 1.44269504089f;
}

/** 2^x of four floats from -126 up to 127 (lower ones give 2^-126), within a few units in the
    last place of the library's exp2f. The compressor's gain, four samples at a time. */
inline Float4 exp2Of (Float4 x) noexcept
{
    x = x < -126.0f ? Float4 {} - 126.0f : x;

    // x = whole + fraction with the fraction in -0.5 .. 0.5 (whole = floor (x + 0.5)).
    const Float4 shifted = x + 0.5f;
    Int4 whole = __builtin_convertvector (shifted, Int4); // toward zero
    whole += (Int4) (__builtin_convertvector (whole, Float4) > shifted); // -1 where that rounded up
    const Float4 f = x - __builtin_convertvector (whole, Float4);

    // 2^f = 1 + f P (f), the minimax polynomial of the Cephes library.
    Float4 p = 1.535336188319500e-4f * f + 1.339887440266574e-3f;
    p = p * f + 9.618437357674640e-3f;
    p = p * f + 5.550332471162809e-2f;
    p = p * f + 2.402264791363012e-1f;
    p = p * f + 6.931472028550421e-1f;
    const Float4 power = 1.0f + p * f;
    return (Float4) ((Int4) power + (whole << 23));
}

/** Raises an atomic float to at least value. */
inline void atomicMax (std::atomic<float>& target, float value) noexcept
{
    auto current = target.load (std::memory_order_relaxed);
    while (value > current && ! target.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

/** Replaces NaN and infinities by fallback and clamps into [lo, hi]. */
inline float sanitise (float v, float lo, float hi, float fallback) noexcept
{
    if (! std::isfinite (v))
        return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace tindra
