#include "engine/MasterEqualiser.h"

#if defined(__x86_64__) || defined(__i386__)
    #include <immintrin.h>
    #define TINDRA_MASTER_EQ_PIPELINE 1
#endif

namespace tindra
{

MasterEqualiser::Width MasterEqualiser::fastest() noexcept
{
#if TINDRA_MASTER_EQ_PIPELINE
    static const bool hasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    if (hasAvx2)
        return Width::pipeline;
#endif
    return Width::pair;
}

void MasterEqualiser::reset() noexcept
{
    for (auto& band : state)
        for (auto& channel : band)
            channel[0] = channel[1] = 0.0f;
}

bool MasterEqualiser::isSettled() const noexcept
{
    for (const auto& band : state)
        for (const auto& channel : band)
            if (channel[0] != 0.0f || channel[1] != 0.0f)
                return false;
    return true;
}

void MasterEqualiser::process (float* left, float* right, int numSamples, Width width) noexcept
{
    if (numSamples <= 0)
        return;

    if (right == nullptr || width == Width::plain)
    {
        runPlain (left, 0, numSamples);
        if (right != nullptr)
            runPlain (right, 1, numSamples);
        return;
    }

#if TINDRA_MASTER_EQ_PIPELINE
    if (width == Width::pipeline)
    {
        runPipeline (left, right, numSamples);
        return;
    }
#endif
    runPair (left, right, numSamples);
}

void MasterEqualiser::runPlain (float* data, int c, int numSamples) noexcept
{
    for (int b = 0; b < 3; ++b)
    {
        const auto& k = coeffs[b];
        float s1 = state[b][c][0], s2 = state[b][c][1];

        for (int n = 0; n < numSamples; ++n)
        {
            const float in = data[n];
            const float y = in * k.b0 + s1;
            s1 = in * k.b1 - y * k.a1 + s2;
            s2 = in * k.b2 - y * k.a2;
            data[n] = y;
        }

        state[b][c][0] = s1;
        state[b][c][1] = s2;
    }
}

void MasterEqualiser::runPair (float* left, float* right, int numSamples) noexcept
{
    // Left and right side by side in one vector: per channel the same arithmetic as runPlain.
    using Vec = float __attribute__ ((vector_size (16)));
    Vec b0[3], b1[3], b2[3], a1[3], a2[3], s1[3], s2[3];
    for (int b = 0; b < 3; ++b)
    {
        const auto& k = coeffs[b];
        b0[b] = Vec { k.b0, k.b0, 0.0f, 0.0f };
        b1[b] = Vec { k.b1, k.b1, 0.0f, 0.0f };
        b2[b] = Vec { k.b2, k.b2, 0.0f, 0.0f };
        a1[b] = Vec { k.a1, k.a1, 0.0f, 0.0f };
        a2[b] = Vec { k.a2, k.a2, 0.0f, 0.0f };
        s1[b] = Vec { state[b][0][0], state[b][1][0], 0.0f, 0.0f };
        s2[b] = Vec { state[b][0][1], state[b][1][1], 0.0f, 0.0f };
    }

    for (int n = 0; n < numSamples; ++n)
    {
        Vec x { left[n], right[n], 0.0f, 0.0f };
        for (int b = 0; b < 3; ++b)
        {
            const Vec y = x * b0[b] + s1[b];
            s1[b] = x * b1[b] - y * a1[b] + s2[b];
            s2[b] = x * b2[b] - y * a2[b];
            x = y;
        }
        left[n] = x[0];
        right[n] = x[1];
    }

    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 2; ++c)
        {
            state[b][c][0] = s1[b][c];
            state[b][c][1] = s2[b][c];
        }
}

#if TINDRA_MASTER_EQ_PIPELINE
namespace
{
    #define TINDRA_PIPELINE_STEP __attribute__ ((target ("avx2"), always_inline)) inline

    /* Lane 2b + c of the vectors is band b of channel c (lanes 6 and 7 idle on zero coefficients).
       Step t takes the new sample t into band 0 and each band's output of step t - 1 into the band
       after it, so band b works on sample t - b and the last band's output of sample t - 2 leaves.
       The first two and the last two steps of a call have bands with no sample to work on: those
       keep their state, so the pipeline starts and ends empty and the state between calls is the
       plain loop's. */
    struct Pipeline
    {
        using Eight = float __attribute__ ((vector_size (32)));

        Eight b0, b1, b2, a1, a2, s1, s2, y;
        float* left;
        float* right;
        int numSamples;

        /** Band 0's new sample beside the other bands' inputs, the outputs of the step before. */
        TINDRA_PIPELINE_STEP Eight input (int t) const noexcept
        {
            const __m256 shifted = _mm256_permutevar8x32_ps ((__m256) y, _mm256_setr_epi32 (0, 1, 0, 1, 2, 3, 4, 5));
            if (t >= numSamples)
                return (Eight) shifted;
            const __m128 pair = _mm_unpacklo_ps (_mm_load_ss (left + t), _mm_load_ss (right + t));
            return (Eight) _mm256_blend_ps (shifted, _mm256_castps128_ps256 (pair), 0x03);
        }

        /** The last band's output, of sample t - 2. */
        TINDRA_PIPELINE_STEP void output (int t) const noexcept
        {
            const __m128 last = _mm256_extractf128_ps ((__m256) y, 1);
            left[t - 2] = last[0];
            right[t - 2] = last[1];
        }

        TINDRA_PIPELINE_STEP void step (int t) noexcept
        {
            const Eight x = input (t);
            y = x * b0 + s1;
            s1 = x * b1 - y * a1 + s2;
            s2 = x * b2 - y * a2;
            output (t);
        }

        /** A step at either end of a call, where some bands have no sample. */
        TINDRA_PIPELINE_STEP void edgeStep (int t) noexcept
        {
            const Eight x = input (t);
            y = x * b0 + s1;
            const Eight nextS1 = x * b1 - y * a1 + s2;
            const Eight nextS2 = x * b2 - y * a2;

            alignas (32) int working[8] {};
            for (int b = 0; b < 3; ++b)
                if (t - b >= 0 && t - b < numSamples)
                    working[b * 2] = working[b * 2 + 1] = -1;
            const __m256 mask = _mm256_castsi256_ps (_mm256_load_si256 (reinterpret_cast<const __m256i*> (working)));
            s1 = (Eight) _mm256_blendv_ps ((__m256) s1, (__m256) nextS1, mask);
            s2 = (Eight) _mm256_blendv_ps ((__m256) s2, (__m256) nextS2, mask);
            if (t >= 2)
                output (t);
        }
    };

    #undef TINDRA_PIPELINE_STEP
} // namespace

__attribute__ ((target ("avx2"))) void MasterEqualiser::runPipeline (float* left, float* right, int numSamples) noexcept
{
    alignas (32) float k[5][8] {}, s[2][8] {};
    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 2; ++c)
        {
            const int lane = b * 2 + c;
            k[0][lane] = coeffs[b].b0;
            k[1][lane] = coeffs[b].b1;
            k[2][lane] = coeffs[b].b2;
            k[3][lane] = coeffs[b].a1;
            k[4][lane] = coeffs[b].a2;
            s[0][lane] = state[b][c][0];
            s[1][lane] = state[b][c][1];
        }

    using Eight = Pipeline::Eight;
    Pipeline p { (Eight) _mm256_load_ps (k[0]), (Eight) _mm256_load_ps (k[1]), (Eight) _mm256_load_ps (k[2]),
                 (Eight) _mm256_load_ps (k[3]), (Eight) _mm256_load_ps (k[4]),
                 (Eight) _mm256_load_ps (s[0]), (Eight) _mm256_load_ps (s[1]), Eight {},
                 left, right, numSamples };

    p.edgeStep (0);
    p.edgeStep (1);
    for (int t = 2; t < numSamples; ++t)
        p.step (t);
    for (int t = numSamples > 2 ? numSamples : 2; t < numSamples + 2; ++t)
        p.edgeStep (t);

    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 2; ++c)
        {
            state[b][c][0] = p.s1[b * 2 + c];
            state[b][c][1] = p.s2[b * 2 + c];
        }
}
#endif

} // namespace tindra
