#pragma once

#include "engine/DspHelpers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tindra
{

/** The interpolation an untuned voice plays its sound through, shared by the lane mixer and
    RenderedSound so that a sound rendered ahead of time is, bit for bit, what the mixer would
    have played. */
namespace voiceInterpolation
{
    /** catmullRom where all four points lie inside the source (1 <= x < length - 2). */
    inline float interiorPoint (const float* source, double x) noexcept
    {
        const int i = (int) x;
        const float t = (float) (x - (double) i);
        return catmullRomCubic (source[i - 1], source[i], source[i + 1], source[i + 2], t);
    }

#if defined(__SSE2__)
    using Vec4 = float __attribute__ ((vector_size (16)));

    /** interiorPoint for four positions at once, element by element the same arithmetic. */
    inline Vec4 interiorPoints (const float* source, double x0, double x1, double x2, double x3) noexcept
    {
        const int i0 = (int) x0, i1 = (int) x1, i2 = (int) x2, i3 = (int) x3;
        __m128 p0 = _mm_loadu_ps (source + i0 - 1); // each row: the four neighbours of one position
        __m128 p1 = _mm_loadu_ps (source + i1 - 1);
        __m128 p2 = _mm_loadu_ps (source + i2 - 1);
        __m128 p3 = _mm_loadu_ps (source + i3 - 1);
        _MM_TRANSPOSE4_PS (p0, p1, p2, p3); // now each holds one neighbour of all four

        const Vec4 t { (float) (x0 - (double) i0), (float) (x1 - (double) i1),
                       (float) (x2 - (double) i2), (float) (x3 - (double) i3) };
        return catmullRomCubic ((Vec4) p0, (Vec4) p1, (Vec4) p2, (Vec4) p3, t);
    }

    /** Stores four frames of left and right values as interleaved pairs, stride floats apart. */
    template <int stride>
    inline void storeFrames (float* dest, Vec4 left, Vec4 right) noexcept
    {
        const __m128 low = _mm_unpacklo_ps ((__m128) left, (__m128) right);
        const __m128 high = _mm_unpackhi_ps ((__m128) left, (__m128) right);
        _mm_storel_pi ((__m64*) dest, low);
        _mm_storeh_pi ((__m64*) (dest + stride), low);
        _mm_storel_pi ((__m64*) (dest + 2 * stride), high);
        _mm_storeh_pi ((__m64*) (dest + 3 * stride), high);
    }
#endif

    /** Plays a sound into an interleaved channel pair (frames stride floats apart) from
        position, clamping neighbours only near the sound's ends; a mono sound is interpolated
        once for both sides. Every frame advances position by one addition of increment, in
        order, whichever loop plays it, so a voice passes through the same positions however
        its frames are split into calls. Returns the frames written. */
    template <bool isStereo, int stride>
    int renderLane (float* dest, int frames, const float* left, const float* right, int length, double& position,
                    double increment, float panLeft, float panRight) noexcept
    {
        double pos = position;
        int n = 0;
        const double interiorEnd = length - 2.0;

        auto store = [&] (float l, float r) {
            dest[n * stride] = l * panLeft;
            dest[n * stride + 1] = r * panRight;
        };

        for (; n < frames && pos < 1.0 && pos < length; ++n, pos += increment)
        {
            const float l = catmullRom (left, length, pos);
            store (l, isStereo ? catmullRom (right, length, pos) : l);
        }
#if defined(__SSE2__)
        for (; n + 4 <= frames; n += 4)
        {
            const double x1 = pos + increment, x2 = x1 + increment, x3 = x2 + increment;
            if (! (x3 < interiorEnd))
                break;
            const Vec4 l = interiorPoints (left, pos, x1, x2, x3);
            const Vec4 r = isStereo ? interiorPoints (right, pos, x1, x2, x3) : l;
            storeFrames<stride> (dest + n * stride, l * panLeft, r * panRight);
            pos = x3 + increment;
        }
#endif
        for (; n < frames && pos < interiorEnd; ++n, pos += increment)
        {
            const float l = interiorPoint (left, pos);
            store (l, isStereo ? interiorPoint (right, pos) : l);
        }
        for (; n < frames && pos < length; ++n, pos += increment)
        {
            const float l = catmullRom (left, length, pos);
            store (l, isStereo ? catmullRom (right, length, pos) : l);
        }

        position = pos;
        return n;
    }
} // namespace voiceInterpolation

} // namespace tindra
