/*
 * Measures loudness and sample peak. Each sample of two channels goes through a shelf and a
 * high-pass biquad, and its squares are summed into 100 ms steps. integratedLufs() later builds
 * overlapping gating blocks from those steps and applies both gates. process() may be called any
 * number of times, and an unfinished step carries over between calls.
 */
#include "tools/render/Loudness.h"

#include <cmath>
#include <limits>

namespace tindra
{

namespace
{
    constexpr double pi = 3.141592653589793238;

    // Example: a mean square of 1 gives -0.691. Zero maps to -infinity, so silent blocks fail
    // every gate.
    double loudnessOf (double meanSquare)
    {
        return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10 (meanSquare) : -std::numeric_limits<double>::infinity();
    }
}

// Transposed direct form II, with separate state per channel so the two sides share no filter
// memory.
double LoudnessMeter::Biquad::process (double x, int channel) noexcept
{
    const double y = b0 * x + s1[channel];
    s1[channel] = b1 * x - a1 * y + s2[channel];
    s2[channel] = b2 * x - a2 * y;
    return y;
}

LoudnessMeter::LoudnessMeter (double sampleRate)
{
    // The two stages of the K-weighting, from their analogue prototypes at any rate
    // (at 48 kHz these are the coefficients printed in the recommendation).
    {
        const double gainDb = 3.999843853973347, f0 = 1681.974450955533, q = 0.7071752369554196;
        // k = tan(pi f0 / fs) prewarps f0 for the bilinear transform, and every coefficient is
        // divided by a0 so the normalised a0 is 1.
        const double k = std::tan (pi * f0 / sampleRate);
        const double vh = std::pow (10.0, gainDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }

    // At 48000 Hz a step is 4800 samples; the floor of 1 keeps the step counter in process()
    // reachable.
    stepLength = juce::jmax (1, (int) std::lround (sampleRate * 0.1));
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int channels = buffer.getNumChannels();
    if (channels <= 0)
        return;

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    // A mono buffer reads channel 0 for both sides, so it is counted twice; channels past the
    // second are ignored.
    const float* sides[2] = { buffer.getReadPointer (0), buffer.getReadPointer (juce::jmin (1, channels - 1)) };

    for (int n = 0; n < numSamples; ++n)
    {
        for (int c = 0; c < 2; ++c)
        {
            const float x = sides[c][n];
            peak = juce::jmax (peak, std::abs (x));
            const double y = highPass.process (shelf.process (x, c), c);
            stepSum += y * y;
        }

        if (++filled == stepLength)
        {
            // Dividing by the step length alone leaves the two channels' mean squares summed.
            steps.push_back (stepSum / stepLength);
            stepSum = 0.0;
            filled = 0;
        }
    }
}

double LoudnessMeter::integratedLufs() const
{
    // Gating blocks: four consecutive steps, one block starting at every step.
    std::vector<double> blocks;
    // Ten steps give seven blocks. Fewer than four give none, and then the result is -infinity.
    for (size_t i = 0; i + 4 <= steps.size(); ++i)
        blocks.push_back ((steps[i] + steps[i + 1] + steps[i + 2] + steps[i + 3]) / 4.0);

    auto gatedMean = [&blocks] (double threshold)
    {
        double sum = 0.0;
        int count = 0;
        for (double z : blocks)
            if (loudnessOf (z) > threshold)
            {
                sum += z;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    const double absoluteGated = gatedMean (-70.0);
    if (! (absoluteGated > 0.0))
        return -std::numeric_limits<double>::infinity();

    // Example: an absolute-gated mean square of 0.01 is -20.691 LUFS, so only blocks above -30.691
    // count in the final mean.
    return loudnessOf (gatedMean (loudnessOf (absoluteGated) - 10.0));
}

double LoudnessMeter::samplePeakDb() const noexcept
{
    return peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -std::numeric_limits<double>::infinity();
}

} // namespace tindra
