#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tindra
{

/** Integrated loudness of a stereo programme as ITU-R BS.1770-4 defines it (K-weighting,
    400 ms blocks overlapping by 75 %, an absolute gate at -70 LUFS and a relative gate
    10 LU below the ungated level), and its sample peak. Feed it the whole programme
    block by block, then read the figures. */
class LoudnessMeter
{
public:
    explicit LoudnessMeter (double sampleRate);

    /** Adds numSamples of the first two channels (a mono buffer counts as both sides). */
    void process (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Integrated loudness in LUFS; -infinity for a programme with no block above the gates. */
    double integratedLufs() const;

    /** The largest sample magnitude seen, and the same in dBFS (-infinity for silence). */
    float samplePeak() const noexcept { return peak; }
    double samplePeakDb() const noexcept;

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1[2] {}, s2[2] {};
        double process (double x, int channel) noexcept;
    };

    Biquad shelf, highPass;
    int stepLength = 0;                 // 100 ms: a quarter of a gating block
    int filled = 0;                     // samples in the current step
    double stepSum = 0.0;               // K-weighted squares of both channels in the current step
    std::vector<double> steps;          // mean squares (both channels summed) of finished steps
    float peak = 0.0f;
};

} // namespace tindra
