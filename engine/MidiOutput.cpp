#include "engine/MidiOutput.h"

namespace tindra
{

int midiNoteLength (double sampleRate) noexcept
{
    const double length = std::round (sampleRate * 0.05);
    if (! (length >= 1.0))
        return 1;
    return length > 1.0e7 ? 10000000 : (int) length;
}

int midiVelocity (float laneGain, float voiceGain) noexcept
{
    const float v = std::round (juce::jmin (laneGain, 1.0f) * 127.0f * voiceGain);
    if (! (v >= 1.0f))
        return 1;
    return v > 127.0f ? 127 : (int) v;
}

void writeMidiOutput (std::array<MidiOutNote, numLanes>& notes, const MidiOutLane* lanes,
                      bool playing, bool enabled, int numSamples, double sampleRate,
                      juce::MidiBuffer& midi) noexcept
{
    auto noteOff = [&] (MidiOutNote& n, int sample)
    {
        midi.addEvent (juce::MidiMessage::noteOff (n.channel, n.note, (juce::uint8) 0), sample);
        n.active = false;
    };

    if (! playing || ! enabled)
    {
        for (auto& n : notes)
            if (n.active)
                noteOff (n, 0);
        return;
    }

    const int noteLength = midiNoteLength (sampleRate);

    for (int l = 0; l < numLanes; ++l)
    {
        auto& n = notes[(size_t) l];
        const auto& lane = lanes[l];

        if (lane.fired)
        {
            if (n.active)
                noteOff (n, 0);

            if (lane.audible && lane.channel >= 1)
            {
                n.channel = juce::jmin (lane.channel, 16);
                n.note = juce::jlimit (0, 127, lane.note);
                midi.addEvent (juce::MidiMessage::noteOn (n.channel, n.note,
                                                          (juce::uint8) midiVelocity (lane.laneGain, lane.voiceGain)), 0);
                n.samplesLeft = noteLength;
                n.active = true;
            }
        }
        else if (n.active)
        {
            if (n.samplesLeft < numSamples)
                noteOff (n, juce::jmax (0, n.samplesLeft));
            else
                n.samplesLeft -= numSamples;
        }
    }
}

} // namespace tindra
