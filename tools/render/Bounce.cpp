/*
 * Renders the processor offline. A fixed-tempo play head stands in for a host transport, and
 * bounce() advances it block by block around processBlock. Each block's master buffer, and the
 * per-lane tap buffers when any stem writer is set, go to audio writers. Positions are computed
 * from the sample count alone, so the block size never shifts the timeline. bounce() attaches its
 * local play head and taps to the processor and detaches them before it returns.
 */
#include "tools/render/Bounce.h"

#include <cmath>

namespace tindra
{

FixedTempoPlayHead::FixedTempoPlayHead (double newBpm, double newSampleRate) noexcept
    : bpm (newBpm), sampleRate (newSampleRate)
{
}

// Example: at 48000 Hz and 120 bpm, sample 96000 is 2 s, which is 4 quarter notes.
double FixedTempoPlayHead::ppqAt (juce::int64 sample) const noexcept
{
    // From the sample count every time, so that long renders do not accumulate error.
    return (double) sample / sampleRate * bpm / 60.0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FixedTempoPlayHead::getPosition() const
{
    PositionInfo info;
    const double ppq = ppqAt (samplePosition);
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds ((double) samplePosition / sampleRate);
    info.setPpqPosition (ppq);
    // A 4/4 bar is four quarter notes, so ppq 9.5 gives a bar start of 8 and a bar count of 2,
    // counted from 0.
    info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
    info.setIsPlaying (true);
    return info;
}

juce::int64 renderLengthInSamples (double quarterNotes, double bpm, double sampleRate) noexcept
{
    // The negated form also returns 0 for a NaN argument. Example: 16 quarter notes at 120 bpm and
    // 48000 Hz are 8 s, or 384000 samples.
    if (! (quarterNotes > 0.0 && bpm > 0.0 && sampleRate > 0.0))
        return 0;
    return (juce::int64) std::llround (quarterNotes * 60.0 / bpm * sampleRate);
}

bool BounceTargets::wantsStems() const noexcept
{
    for (auto* writer : stems)
        if (writer != nullptr)
            return true;
    return false;
}

juce::Result bounce (TindraAudioProcessor& processor, double bpm, double sampleRate, int blockSize,
                     juce::int64 numSamples, const BounceTargets& targets,
                     const std::function<bool (double)>& progress, LoudnessMeter* masterLevels)
{
    // Checked before the processor is touched, so a rejected call leaves it unprepared.
    if (! (bpm > 0.0 && sampleRate > 0.0 && blockSize > 0))
        return juce::Result::fail ("invalid tempo, sample rate or block size");

    FixedTempoPlayHead playHead (bpm, sampleRate);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // The lane strips' outputs, tapped inside the mixer before the master bus.
    const bool stems = targets.wantsStems();
    juce::AudioBuffer<float> laneBuffers[numLanes];
    LaneMixer::LaneTaps taps;
    if (stems)
    {
        for (auto& lane : laneBuffers)
            lane.setSize (2, blockSize);
        processor.laneMixer.setLaneTaps (&taps);
    }

    auto result = juce::Result::ok();

    for (juce::int64 done = 0; done < numSamples;)
    {
        // The last block is shorter: 1000 samples in blocks of 512 run as 512, then 488.
        const int n = (int) juce::jmin ((juce::int64) blockSize, numSamples - done);
        buffer.setSize (2, n, false, false, true);
        playHead.setSamplePosition (done);

        // The mixer adds into the taps. Taking the write pointers after clearing tells the
        // buffers that they hold data again, or the next clear() would be skipped.
        for (int l = 0; l < numLanes && stems; ++l)
        {
            laneBuffers[l].clear();
            taps.channels[l][0] = laneBuffers[l].getWritePointer (0);
            taps.channels[l][1] = laneBuffers[l].getWritePointer (1);
        }

        processor.processBlock (buffer, midi);
        // Emptied after each block so that nothing processBlock left in it is passed back in as
        // input on the next block.
        midi.clear();
        if (masterLevels != nullptr)
            masterLevels->process (buffer, n);

        if (targets.master != nullptr && ! targets.master->writeFromAudioSampleBuffer (buffer, 0, n))
        {
            result = juce::Result::fail ("writing the mix failed");
            break;
        }

        // Every stem writer is tried even after one fails; the message names the last lane that
        // failed, and the check below then stops the render.
        for (int l = 0; l < numLanes && stems; ++l)
            if (targets.stems[(size_t) l] != nullptr && ! targets.stems[(size_t) l]->writeFromAudioSampleBuffer (laneBuffers[l], 0, n))
                result = juce::Result::fail (juce::String ("writing the ") + LaneTable[(size_t) l].longName + " stem failed");

        if (result.failed())
            break;

        done += n;
        if (progress && ! progress ((double) done / (double) numSamples))
        {
            result = juce::Result::fail ("interrupted");
            break;
        }
    }

    // These are undone on every path, failures included, because the taps and the play head are
    // locals that die when this function returns.
    processor.laneMixer.setLaneTaps (nullptr);
    processor.setPlayHead (nullptr);
    processor.releaseResources();
    return result;
}

} // namespace tindra
