#pragma once

#include "engine/TindraAudioProcessor.h"
#include "tools/render/Loudness.h"

#include <array>
#include <functional>

namespace tindra
{

/** A host transport that is always playing at one tempo in 4/4; the renderer moves it block by block. */
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead (double bpm, double sampleRate) noexcept;

    /** Puts the play head at a sample position from the start of the render. */
    void setSamplePosition (juce::int64 newPosition) noexcept { samplePosition = newPosition; }

    /** Quarter notes from the start at a sample position. */
    double ppqAt (juce::int64 sample) const noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double bpm, sampleRate;
    juce::int64 samplePosition = 0;
};

/** Samples in a render of quarterNotes at a tempo and rate, rounded to the nearest sample. */
juce::int64 renderLengthInSamples (double quarterNotes, double bpm, double sampleRate) noexcept;

/** Where a bounce goes: the master mix and, optionally, one writer per lane. */
struct BounceTargets
{
    juce::AudioFormatWriter* master = nullptr;
    std::array<juce::AudioFormatWriter*, numLanes> stems {};

    bool wantsStems() const noexcept;
};

/** Plays the processor with its current state from position 0 for numSamples samples, in blocks
    of blockSize, and writes the master output and the lane stems. The processor is prepared here;
    progress (0..1) is called after every block and stops the bounce by returning false;
    masterLevels, when given, measures the master output (its peak above 1 clips the WAV).
    Fails when a writer fails or progress stops it. */
juce::Result bounce (TindraAudioProcessor& processor, double bpm, double sampleRate, int blockSize,
                     juce::int64 numSamples, const BounceTargets& targets,
                     const std::function<bool (double)>& progress = {}, LoudnessMeter* masterLevels = nullptr);

} // namespace tindra
