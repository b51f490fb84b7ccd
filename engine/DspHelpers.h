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
