#include "engine/MasterBus.h"
#include "engine/DspHelpers.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>

namespace tindra
{

void MasterBus::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

void MasterBus::reset() noexcept
{
    equaliser.reset();
    compEnvelope = 0.0f;
}

void MasterBus::updateCoefficients (const MasterSettings& settings) noexcept
{
    const bool rateChanged = coeffRate != sampleRate;
    coeffRate = sampleRate;

    for (int b = 0; b < 3; ++b)
        if (rateChanged || settings.eqDb[b] != cachedDb[b])
        {
            cachedDb[b] = settings.eqDb[b];
            equaliser.setBand (b, makeEqBand (static_cast<EqBand> (b), sampleRate, settings.eqDb[b]));
        }
}

namespace
{
    /** True when the first numSamples samples of channels 0 and 1 are all zero (either sign). */
    bool isSilent (float* const* out, int numChannels, int numSamples) noexcept
    {
        // In pieces, so that sound is found at the first piece that holds any.
        constexpr int piece = 32;
        for (int c = 0; c < juce::jmin (2, numChannels); ++c)
            for (int start = 0; start < numSamples; start += piece)
            {
                const float* data = out[c] + start;
                const int count = juce::jmin (piece, numSamples - start);
                juce::uint32 bits = 0;
                for (int n = 0; n < count; ++n)
                {
                    juce::uint32 sample;
                    std::memcpy (&sample, data + n, sizeof (sample));
                    bits |= sample;
                }
                if ((bits & 0x7fffffffu) != 0)
                    return false;
            }
        return true;
    }
} // namespace

void MasterBus::releaseCompressor (int numSamples) noexcept
{
    // Silence asks for no reduction: the envelope only falls, by the release each sample,
    // exactly as the detector and envelope below would take it.
    const float release = (float) std::exp (-1.0 / (sampleRate * 0.2));
    const float releaseRest = 1.0f - release;
    float env = compEnvelope;
    for (int n = 0; n < numSamples && env != 0.0f; ++n)
        env = releaseRest * 0.0f + release * env; // a target of 0
    compEnvelope = std::isfinite (env) ? env : 0.0f;
}

void MasterBus::runCompressor (float* const* out, int numChannels, int numSamples, float amount) noexcept
{
    constexpr float dbPerLog2 = 6.020599913f;  // 20 log10 (2)
    constexpr float log2PerDb = 0.1660964047f; // log2 (10) / 20

    const float threshold = -30.0f * amount;
    const float kneeLow = threshold - 3.0f, kneeHigh = threshold + 3.0f;
    const float kneeLowLinear = std::exp2 (kneeLow * log2PerDb);
    const float makeup = std::exp2 (8.0f * amount * log2PerDb);
    const float attack = (float) std::exp (-1.0 / (sampleRate * 0.01));
    const float release = (float) std::exp (-1.0 / (sampleRate * 0.2));
    const float attackRest = 1.0f - attack, releaseRest = 1.0f - release;

    float* left = out[0];
    float* right = numChannels > 1 ? out[1] : nullptr;
    float env = compEnvelope;

    // Only the envelope depends on the sample before; the level detector before it and the gain
    // after it go four samples at a time, through each group of samples in three passes.
    constexpr int group = 64;
    alignas (16) float amounts[group + 4] {}; // the reduction wanted, then the envelope
    alignas (16) float mid[group + 4] {};      // the detector's input: the mid signal

    for (int start = 0; start < numSamples; start += group)
    {
        const int count = juce::jmin (group, numSamples - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;

        for (int n = 0; n < count; ++n)
            mid[n] = r != nullptr ? (l[n] + r[n]) * 0.5f : l[n];

        // Detector: the reduction each sample asks for (nothing below the knee).
        for (int n = 0; n < count; n += 4)
        {
            Float4 detector;
            __builtin_memcpy (&detector, mid + n, sizeof (detector));
            detector = (Float4) ((Int4) detector & 0x7fffffff);

            const Int4 overKnee = detector > kneeLowLinear;
            const Float4 loud = overKnee ? detector : Float4 {} + 1.0f; // only those need the log
            const Float4 level = dbPerLog2 * log2Of (loud);
            const Float4 over = level - kneeLow;
            const Float4 knee = over * over * 0.75f / 12.0f;
            const Float4 above = (level - threshold) * 0.75f;
            const Float4 wanted = overKnee ? (level < kneeHigh ? knee : above) : Float4 {};
            __builtin_memcpy (amounts + n, &wanted, sizeof (wanted));
        }

        // Envelope: fast attack, slow release, sample by sample.
        for (int n = 0; n < count; ++n)
        {
            const float target = amounts[n];
            env = target > env ? attackRest * target + attack * env : releaseRest * target + release * env;
            amounts[n] = env;
        }

        // Gain: the reduction back from dB, and the makeup.
        for (int n = 0; n < count; n += 4)
        {
            Float4 reduction;
            __builtin_memcpy (&reduction, amounts + n, sizeof (reduction));
            const Float4 gain = reduction == 0.0f ? Float4 {} + makeup : exp2Of (-reduction * log2PerDb) * makeup;
            if (n + 4 <= count)
            {
                Float4 x;
                __builtin_memcpy (&x, l + n, sizeof (x));
                x *= gain;
                __builtin_memcpy (l + n, &x, sizeof (x));
                if (r != nullptr)
                {
                    __builtin_memcpy (&x, r + n, sizeof (x));
                    x *= gain;
                    __builtin_memcpy (r + n, &x, sizeof (x));
                }
            }
            else
            {
                for (int k = 0; n + k < count; ++k)
                {
                    l[n + k] *= gain[k];
                    if (r != nullptr)
                        r[n + k] *= gain[k];
                }
            }
        }
    }

    compEnvelope = std::isfinite (env) ? env : 0.0f;
}

void MasterBus::process (float* const* out, int numChannels, int numSamples, const MasterSettings& settings) noexcept
{
    updateCoefficients (settings);

    if (numChannels <= 0 || numSamples <= 0)
    {
        compEnvelope = 0.0f;
        return;
    }

    // A silent block into a bus at rest (every lane on an output of its own, say) leaves it
    // silent: the equaliser and the compressor's gain would only turn zeros into zeros.
    const bool silent = equaliser.isSettled() && isSilent (out, numChannels, numSamples);

    if (! silent)
        equaliser.process (out[0], numChannels > 1 ? out[1] : nullptr, numSamples);

    if (settings.compAmount <= 0.0001f)
        compEnvelope = 0.0f;
    else if (silent)
        releaseCompressor (numSamples);
    else
        runCompressor (out, numChannels, numSamples, settings.compAmount);

    for (int c = silent ? 2 : 0; c < numChannels; ++c)
    {
        float* data = out[c];
        for (int n = 0; n < numSamples; ++n)
            data[n] *= settings.level;
    }
}

} // namespace tindra
