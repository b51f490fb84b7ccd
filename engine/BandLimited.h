#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tindra
{

/** Octave-filtered copies of a sound, made when it loads, so that it can be played faster
    without folding what lies above the output's Nyquist frequency back into the audible band.

    Copy 0 is the sound itself; copy k holds the content below a quarter of copy k - 1's rate,
    at half its rate (one sample for every 2^k of the sound). Every copy has `padding` zeros
    (or the filter's tails) before and after it, so the reading kernel never needs bounds checks. */
struct OctaveCopies
{
    static constexpr int numOctaves = 5;
    static constexpr int padding = 48;

    juce::AudioBuffer<float> octave[numOctaves];
    int sourceLength = 0; // the sound's length in its own samples (0: no copies)
    int numChannels = 0;

    /** True when these copies were made from a sound of this shape. */
    bool fits (const juce::AudioBuffer<float>& sound) const noexcept
    {
        return sourceLength > 0 && sourceLength == sound.getNumSamples() && numChannels == sound.getNumChannels();
    }

    /** Sample i of copy k, channel c (i may reach `padding` samples past either end). */
    const float* samples (int k, int channel) const noexcept { return octave[k].getReadPointer (channel) + padding; }
};

/** The low-pass that makes each octave copy from the one before (odd length, centred taps):
    copy k's sample j is the sum over taps m of h[half + m] × copy k - 1's sample 2 j - m,
    added in the order of m from -half, skipping samples outside the copy and its padding. */
std::vector<double> octaveFilter();

/** Makes the copies of a sound (message thread; allocates). */
OctaveCopies makeOctaveCopies (const juce::AudioBuffer<float>& sound);

/** Plays a sound at `increment` source samples per output sample into one lane's interleaved
    channel pair (frames `stride` floats apart), through a windowed-sinc kernel whose cutoff
    follows the speed, read from the octave copy that suits it. The kernel is symmetric and the
    whole sound is in memory, so the sound is not delayed. Returns the frames written; the voice
    has ended when position reaches the sound's length. Real-time safe. */
int renderBandLimited (float* dest, int stride, int frames, const OctaveCopies& copies, bool stereo,
                       double& position, double increment, float panLeft, float panRight) noexcept;

/** The same, one kernel tap at a time: the reference the four-wide form is checked against. */
int renderBandLimitedPlain (float* dest, int stride, int frames, const OctaveCopies& copies, bool stereo,
                            double& position, double increment, float panLeft, float panRight) noexcept;

} // namespace tindra
