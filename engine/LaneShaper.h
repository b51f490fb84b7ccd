#pragma once

#include <limits>

namespace tindra
{

/** The filter and drive of one lane, between its voice and its channel strip.

    The filter is a state-variable filter with a gentle resonance bump: below 0 a low-pass
    sweeping down to 50 Hz, above 0 a high-pass sweeping up to 10 kHz, on a log scale. The
    drive is a tanh saturation with first-order antiderivative anti-aliasing, its output
    brought back towards the input's loudness and blended in from the clean signal as the
    drive leaves 0. Both follow their parameter through a short one-pole glide, so automation
    does not zipper; at 0, once the glide has arrived and the filter has rung out, neither
    runs and the lane is untouched. */
class LaneShaper
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** The values the glides head for (filter -1..1, drive 0..1). */
    void setTargets (float filter, float drive) noexcept;

    /** Jumps to the targets: for a lane that is silent, where a glide would only be heard late. */
    void jumpToTargets() noexcept;

    /** True while either stage has anything to do. */
    bool isRunning() const noexcept { return filterRunning() || driveRunning(); }

    /** True when the filter holds no sound (it may stop being run). */
    bool isSettled() const noexcept;

    /** Filters and drives one lane's channel pair in place; frames are `stride` floats apart. */
    void process (float* frames, int stride, int numFrames) noexcept;

private:
    bool filterRunning() const noexcept { return filterNow != 0.0f || filterTarget != 0.0f; }
    bool driveRunning() const noexcept { return driveNow != 0.0f || driveTarget != 0.0f; }
    void updateFilter() noexcept;

    double rate = 44100.0;
    float glide = 0.0f; // one-pole coefficient per sample
    float filterTarget = 0.0f, filterNow = 0.0f, driveTarget = 0.0f, driveNow = 0.0f;
    float coefficientsFor = std::numeric_limits<float>::quiet_NaN(); // the filter value a1..a3 were worked out for
    bool lowPass = true;
    float k = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1[2] {}, ic2[2] {};
    float driveFor = std::numeric_limits<float>::quiet_NaN(); // the drive value the three below were worked out for
    double driveGain = 1.0, driveMakeup = 1.0;
    float driveWet = 0.0f;
    double previousInput[2] {};    // the drive's last pre-gained input, per channel
    double previousIntegral[2] {}; // and its antiderivative
};

} // namespace tindra
