#include "engine/LaneShaper.h"
#include "engine/ParameterLayout.h"

#include <cmath>
#include <limits>

namespace tindra
{

namespace
{
    constexpr float glideSeconds = 0.008f;
    constexpr float resonance = 1.1f;         // Q: a bump of about 2 dB at the cutoff
    constexpr double maxDriveGain = 10.0;     // +20 dB into the saturation at drive 1
    constexpr double makeupPower = 0.35;      // output x gain^-p keeps loud hits near their loudness
    constexpr float blendRange = 0.1f;        // drive values over which the saturation fades in
    constexpr float filterBlendRange = 0.05f; // filter values (either side of 0) over which it fades in

    /** ln cosh x, the antiderivative of tanh, without overflow. */
    double logCosh (double x) noexcept
    {
        const double a = std::abs (x);
        return a + std::log1p (std::exp (-2.0 * a)) - 0.69314718055994530942;
    }

    float flushed (float v) noexcept { return std::abs (v) < 1.0e-9f ? 0.0f : v; }
} // namespace

void LaneShaper::prepare (double sampleRate) noexcept
{
    if (sampleRate > 0.0 && std::isfinite (sampleRate))
        rate = sampleRate;
    glide = 1.0f - std::exp (-1.0f / (glideSeconds * (float) rate));
    coefficientsFor = driveFor = std::numeric_limits<float>::quiet_NaN();
}

void LaneShaper::reset() noexcept
{
    ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.0f;
    previousInput[0] = previousInput[1] = previousIntegral[0] = previousIntegral[1] = 0.0;
}

void LaneShaper::setTargets (float filter, float drive) noexcept
{
    filterTarget = filter;
    driveTarget = drive;
}

void LaneShaper::jumpToTargets() noexcept
{
    filterNow = filterTarget;
    driveNow = driveTarget;
    if (! filterRunning())
        ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.0f;
}

bool LaneShaper::isSettled() const noexcept
{
    return ic1[0] == 0.0f && ic1[1] == 0.0f && ic2[0] == 0.0f && ic2[1] == 0.0f;
}

void LaneShaper::updateFilter() noexcept
{
    if (filterNow == coefficientsFor)
        return;
    coefficientsFor = filterNow;

    // Crossing 0 the filter changes from one kind to the other. It is faded out there, and the
    // new kind starts from rest: a high-pass near 20 Hz or a low-pass near 20 kHz settles
    // from rest at once or holds nothing yet.
    if (lowPass != (filterNow < 0.0f))
        ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.0f;
    lowPass = filterNow < 0.0f;

    const double cutoff = juce::jlimit (10.0, 0.45 * rate, filterCutoffHz (filterNow == 0.0f ? -1.0e-7f : filterNow));
    const float g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / rate);
    k = 1.0f / resonance;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void LaneShaper::process (float* frames, int stride, int numFrames) noexcept
{
    const bool filtering = filterRunning();
    const bool driving = driveRunning();

    for (int n = 0; n < numFrames; ++n)
    {
        float* frame = frames + n * stride;

        if (filtering)
        {
            if (filterNow != filterTarget)
            {
                filterNow += (filterTarget - filterNow) * glide;
                if (std::abs (filterTarget - filterNow) < 1.0e-4f)
                    filterNow = filterTarget;
            }
            updateFilter();
            const float wet = juce::jmin (1.0f, std::abs (filterNow) / filterBlendRange);

            for (int c = 0; c < 2; ++c)
            {
                const float x = frame[c];
                const float v3 = x - ic2[c];
                const float v1 = a1 * ic1[c] + a2 * v3;
                const float v2 = ic2[c] + a2 * ic1[c] + a3 * v3;
                ic1[c] = 2.0f * v1 - ic1[c];
                ic2[c] = 2.0f * v2 - ic2[c];
                frame[c] = x + wet * ((lowPass ? v2 : x - k * v1 - v2) - x);
            }
        }

        if (driving)
        {
            if (driveNow != driveTarget)
            {
                driveNow += (driveTarget - driveNow) * glide;
                if (std::abs (driveTarget - driveNow) < 1.0e-4f)
                    driveNow = driveTarget;
            }

            if (driveNow != driveFor)
            {
                driveFor = driveNow;
                driveGain = std::pow (maxDriveGain, (double) driveNow);
                driveMakeup = std::pow (driveGain, -makeupPower);
                driveWet = juce::jmin (1.0f, driveNow / blendRange);
            }
            const double gain = driveGain, makeup = driveMakeup;
            const float wet = driveWet;

            for (int c = 0; c < 2; ++c)
            {
                const double u = gain * frame[c];
                const double integral = logCosh (u);
                const double du = u - previousInput[c];
                const double shaped = std::abs (du) > 1.0e-5 ? (integral - previousIntegral[c]) / du
                                                             : std::tanh (0.5 * (u + previousInput[c]));
                previousInput[c] = u;
                previousIntegral[c] = integral;
                frame[c] += wet * ((float) (shaped * makeup) - frame[c]);
            }
        }
    }

    // Ringing below -180 dB is silence, and so is all of it once the filter has faded out at 0.
    for (int c = 0; c < 2; ++c)
    {
        ic1[c] = filterRunning() ? flushed (ic1[c]) : 0.0f;
        ic2[c] = filterRunning() ? flushed (ic2[c]) : 0.0f;
    }
    if (! driveRunning())
        previousInput[0] = previousInput[1] = previousIntegral[0] = previousIntegral[1] = 0.0;
}

} // namespace tindra
