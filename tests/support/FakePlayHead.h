#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tindra
{

/** A host play head for tests: reports whatever position, tempo and
    playing state the test sets, or nothing at all. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    bool hasInfo = true;                    // false: getPosition() returns nothing
    juce::Optional<double> ppq { 0.0 };     // quarter notes; empty: the host gives no position
    juce::Optional<double> bpm { 120.0 };   // empty: the host gives no tempo
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasInfo)
            return {};

        PositionInfo info;
        info.setPpqPosition (ppq);
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        return info;
    }

    /** Moves the position on by numSamples at the current tempo, as a playing host does. */
    void advance (int numSamples, double sampleRate) noexcept
    {
        if (playing && ppq.hasValue() && bpm.hasValue())
            ppq = *ppq + *bpm / 60.0 * numSamples / sampleRate;
    }

    /** Quarter notes per sample at the current tempo. */
    double qnPerSample (double sampleRate) const noexcept
    {
        return bpm.hasValue() ? *bpm / 60.0 / sampleRate : 0.0;
    }
};

} // namespace tindra
