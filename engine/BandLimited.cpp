#include "engine/BandLimited.h"

#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tindra
{

namespace
{
    double besselI0 (double x) noexcept
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 50; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
            if (term < sum * 1.0e-12)
                break;
        }
        return sum;
    }

    /** Kaiser window at t in -1..1. */
    double kaiser (double t, double beta) noexcept
    {
        const double inside = 1.0 - t * t;
        return inside <= 0.0 ? 0.0 : besselI0 (beta * std::sqrt (inside)) / besselI0 (beta);
    }

    double sinc (double x) noexcept
    {
        if (std::abs (x) < 1.0e-12)
            return 1.0;
        const double px = juce::MathConstants<double>::pi * x;
        return std::sin (px) / px;
    }

    /** The reading kernel in units where the cutoff sits just below half a sample's rate: a
        windowed sinc reaching `halfWidth` samples either side, tabulated finely so that any
        stretch of it (for a lower cutoff) is read with a linear interpolation. */
    struct ReadKernel
    {
        static constexpr int halfWidth = 16;
        static constexpr int resolution = 512; // table points per sample
        static constexpr int size = halfWidth * resolution + 2;
        static constexpr double cutoff = 0.4325; // cycles per sample: stop band from 0.5
        static constexpr double beta = 6.76;     // about 70 dB down in the stop band

        float table[size];

        ReadKernel() noexcept
        {
            for (int i = 0; i < size; ++i)
            {
                const double t = (double) i / resolution;
                table[i] = t >= halfWidth ? 0.0f
                                          : (float) (2.0 * cutoff * sinc (2.0 * cutoff * t) * kaiser (t / halfWidth, beta));
            }
        }

        /** The kernel at |t| scaled: tau >= 0, in kernel units. */
        float at (float tau) const noexcept
        {
            const float x = tau * (float) resolution;
            const int i = (int) x;
            if (i >= size - 1)
                return 0.0f;
            const float f = x - (float) i;
            return table[i] + f * (table[i + 1] - table[i]);
        }
    };

    const ReadKernel readKernel;

} // namespace

/** The half-band-ish low-pass that makes each octave copy from the one before: flat to a
    fifth of the rate, at least 80 dB down from a quarter, so nothing folds when every
    second sample is dropped. */
std::vector<double> octaveFilter()
{
    constexpr int half = 50;
    constexpr double cutoff = 0.225, beta = 7.86;
    std::vector<double> h ((size_t) (2 * half + 1));
    double sum = 0.0;
    for (int m = -half; m <= half; ++m)
    {
        h[(size_t) (m + half)] = 2.0 * cutoff * sinc (2.0 * cutoff * m) * kaiser ((double) m / (half + 1), beta);
        sum += h[(size_t) (m + half)];
    }
    for (auto& v : h)
        v /= sum;
    return h;
}

OctaveCopies makeOctaveCopies (const juce::AudioBuffer<float>& sound)
{
    OctaveCopies copies;
    const int channels = sound.getNumChannels();
    const int length = sound.getNumSamples();
    if (channels <= 0 || length <= 0)
        return copies;

    constexpr int pad = OctaveCopies::padding;
    copies.sourceLength = length;
    copies.numChannels = channels;

    copies.octave[0].setSize (channels, length + 2 * pad);
    copies.octave[0].clear();
    for (int c = 0; c < channels; ++c)
        copies.octave[0].copyFrom (c, pad, sound, c, 0, length);

    const auto h = octaveFilter();
    const int half = (int) h.size() / 2;
    int previousLength = length;

    for (int k = 1; k < OctaveCopies::numOctaves; ++k)
    {
        const int levelLength = (previousLength + 1) / 2;
        auto& level = copies.octave[k];
        level.setSize (channels, levelLength + 2 * pad);

        for (int c = 0; c < channels; ++c)
        {
            const float* previous = copies.octave[k - 1].getReadPointer (c); // index 0 is sample -pad
            const int previousSize = previousLength + 2 * pad;
            float* out = level.getWritePointer (c);

            // Output j near either end, where some taps fall outside the previous copy.
            auto edgeSample = [&] (int j) {
                double sum = 0.0;
                for (int m = -half; m <= half; ++m)
                {
                    const int i = 2 * j - m + pad;
                    if (i >= 0 && i < previousSize)
                        sum += h[(size_t) (m + half)] * previous[i];
                }
                return (float) sum;
            };

            // Tap m of output j reads sample 2 j + pad - m: an even sample for even pad - m and
            // an odd one otherwise, at consecutive places for consecutive j. Split into even and
            // odd samples, a run of outputs is summed side by side, each one tap after another
            // in the same order as alone, so every output is the same double sum as before.
            std::vector<double> even ((size_t) (previousSize + 1) / 2), odd ((size_t) previousSize / 2);
            for (int i = 0; i < previousSize; ++i)
                (i % 2 == 0 ? even : odd)[(size_t) (i / 2)] = previous[i];

            const int end = levelLength + pad;
            int j = -pad;
            while (j < end && 2 * j + pad - half < 0)
                out[pad + j] = edgeSample (j), ++j;

            constexpr int run = 8;
            for (; j + run <= end && 2 * (j + run - 1) + pad + half < previousSize; j += run)
            {
                double sum[run] = {};
                for (int m = -half; m <= half; ++m)
                {
                    const double tap = h[(size_t) (m + half)];
                    const int offset = pad - m;
                    const double* source = offset % 2 == 0 ? even.data() + j + offset / 2
                                                           : odd.data() + j + (offset - 1) / 2;
                    for (int q = 0; q < run; ++q)
                        sum[q] += tap * source[q];
                }
                for (int q = 0; q < run; ++q)
                    out[pad + j + q] = (float) sum[q];
            }

            for (; j < end; ++j)
                out[pad + j] = edgeSample (j);
        }
        previousLength = levelLength;
    }
    return copies;
}

namespace
{
    /** One output frame: the kernel's taps j = -reach + 1 .. reach around sample i of the copy.
        The weights are worked out exactly as readKernel.at does; with SSE2, four taps at a time
        (only the order of the sums differs from one tap at a time). */
    template <bool plain>
    forcedinline void sumTaps (const float* left, const float* right, bool stereo, int i, float frac, float c, int reach,
                               float& l, float& r) noexcept
    {
        int j = -reach + 1;
#if defined(__SSE2__)
        if constexpr (! plain)
        {
            const __m128 vfrac = _mm_set1_ps (frac), vc = _mm_set1_ps (c), vres = _mm_set1_ps ((float) ReadKernel::resolution);
            const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            const __m128i last = _mm_set1_epi32 (ReadKernel::size - 1), lastPair = _mm_set1_epi32 (ReadKernel::size - 2);
            __m128 sumL = _mm_setzero_ps(), sumR = _mm_setzero_ps();
            __m128 jv = _mm_setr_ps ((float) j, (float) (j + 1), (float) (j + 2), (float) (j + 3));
            const __m128 four = _mm_set1_ps (4.0f);

            for (; j + 3 <= reach; j += 4, jv = _mm_add_ps (jv, four))
            {
                const __m128 tau = _mm_and_ps (_mm_mul_ps (_mm_sub_ps (jv, vfrac), vc), signMask);
                const __m128 x = _mm_mul_ps (tau, vres);
                const __m128i index = _mm_cvttps_epi32 (x);
                const __m128 f = _mm_sub_ps (x, _mm_cvtepi32_ps (index));
                const __m128 inside = _mm_castsi128_ps (_mm_cmplt_epi32 (index, last));

                alignas (16) int k[4];
                _mm_store_si128 ((__m128i*) k, _mm_min_epi16 (index, lastPair)); // past the table (weight 0): read in it; all below 2^15
                const auto* t = readKernel.table;
                const __m128 t0 = _mm_setr_ps (t[k[0]], t[k[1]], t[k[2]], t[k[3]]);
                const __m128 t1 = _mm_setr_ps (t[k[0] + 1], t[k[1] + 1], t[k[2] + 1], t[k[3] + 1]);
                const __m128 w = _mm_and_ps (inside, _mm_add_ps (t0, _mm_mul_ps (f, _mm_sub_ps (t1, t0))));

                sumL = _mm_add_ps (sumL, _mm_mul_ps (w, _mm_loadu_ps (left + i + j)));
                if (stereo)
                    sumR = _mm_add_ps (sumR, _mm_mul_ps (w, _mm_loadu_ps (right + i + j)));
            }

            alignas (16) float partsL[4], partsR[4];
            _mm_store_ps (partsL, sumL);
            _mm_store_ps (partsR, sumR);
            l = (partsL[0] + partsL[1]) + (partsL[2] + partsL[3]);
            r = (partsR[0] + partsR[1]) + (partsR[2] + partsR[3]);
        }
#endif
        for (; j <= reach; ++j)
        {
            const float w = readKernel.at (std::abs (((float) j - frac) * c));
            l += w * left[i + j];
            if (stereo)
                r += w * right[i + j];
        }
    }

    template <bool plain>
    int renderWithKernel (float* dest, int stride, int frames, const OctaveCopies& copies, bool stereo, double& position,
                          double increment, float panLeft, float panRight) noexcept
    {
        // The copy whose rate leaves between one and two of its samples per output sample (or the
        // sound itself when it plays slower), then a kernel stretched to the output's Nyquist.
        int k = 0;
        while (k + 1 < OctaveCopies::numOctaves && increment >= (double) (2 << k))
            ++k;

        const double scale = 1.0 / (double) (1 << k);
        const double levelIncrement = increment * scale;
        // The kernel's stretch; never so wide that it reads past the copies' padding.
        const float c = (float) juce::jlimit (0.5, 1.0, 1.0 / levelIncrement);
        const int reach = (int) std::ceil ((double) ReadKernel::halfWidth / c);
        const int length = copies.sourceLength;

        const float* left = copies.samples (k, 0);
        const float* right = copies.samples (k, stereo ? juce::jmin (1, copies.numChannels - 1) : 0);

        double pos = position;
        int n = 0;
        for (; n < frames && pos < length; ++n, pos += increment)
        {
            const double x = pos * scale;
            const int i = (int) x;
            const float frac = (float) (x - (double) i);
            float l = 0.0f, r = 0.0f;
            sumTaps<plain> (left, right, stereo, i, frac, c, reach, l, r);

            l *= c;
            r = stereo ? r * c : l;
            dest[n * stride] = l * panLeft;
            dest[n * stride + 1] = r * panRight;
        }

        position = pos;
        return n;
    }
} // namespace

int renderBandLimited (float* dest, int stride, int frames, const OctaveCopies& copies, bool stereo,
                       double& position, double increment, float panLeft, float panRight) noexcept
{
    return renderWithKernel<false> (dest, stride, frames, copies, stereo, position, increment, panLeft, panRight);
}

int renderBandLimitedPlain (float* dest, int stride, int frames, const OctaveCopies& copies, bool stereo,
                            double& position, double increment, float panLeft, float panRight) noexcept
{
    return renderWithKernel<true> (dest, stride, frames, copies, stereo, position, increment, panLeft, panRight);
}

} // namespace tindra
