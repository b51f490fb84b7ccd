/*
 * Turns lane hits into MIDI note-on and note-off pairs at sample offsets within a block, with at
 * most one sounding note per MidiOutNote. sendMidiHit starts a note, and finishMidiBlock, called
 * at each block's end, sends the offs that fall due and carries the rest into the next block.
 */
#include "engine/MidiOutput.h"
#include "engine/DspHelpers.h"

namespace tindra
{

namespace
{
    void noteOff (MidiOutNote& n, int sample, juce::MidiBuffer& midi) noexcept
    {
        midi.addEvent (juce::MidiMessage::noteOff (n.channel, n.note, (juce::uint8) 0), sample);
        n.active = false;
    }
} // namespace

int midiNoteLength (double sampleRate) noexcept
{
    // This is 50 ms rounded to samples, kept at least 1 (a NaN rate gives 1) and capped at
    // 10,000,000; for example, 48000 Hz gives 2400.
    const double length = std::round (sampleRate * 0.05);
    if (! (length >= 1.0))
        return 1;
    return length > 1.0e7 ? 10000000 : (int) length;
}

int midiVelocity (float laneGain, float voiceGain) noexcept
{
    // For example, lane gain 1.5 clamps to 1 and voice 0.5 gives round(63.5) = 64; the result
    // stays in 1..127.
    const float v = std::round (juce::jmin (laneGain, 1.0f) * 127.0f * voiceGain);
    if (! (v >= 1.0f))
        return 1;
    return v > 127.0f ? 127 : (int) v;
}

void endMidiNotes (MidiOutNotes& notes, int sample, juce::MidiBuffer& midi) noexcept
{
    for (auto& n : notes)
        if (n.active)
            noteOff (n, sample, midi);
}

void endDueMidiNotes (MidiOutNotes& notes, int before, juce::MidiBuffer& midi) noexcept
{
    // An overdue note, with negative samplesLeft, ends at sample 0.
    for (auto& n : notes)
        if (n.active && n.samplesLeft < before)
            noteOff (n, juce::jmax (0, n.samplesLeft), midi);
}

void sendMidiHit (MidiOutNote& n, const MidiOutLane& lane, float voiceGain, int sample, int noteLength,
                  juce::MidiBuffer& midi) noexcept
{
    // The previous note ends first, so a lane's notes never overlap.
    if (n.active)
        noteOff (n, sample, midi);

    if (! lane.audible || lane.channel < 1)
        return;

    n.channel = juce::jmin (lane.channel, 16);
    n.note = juce::jlimit (0, 127, lane.note);
    const int velocity = midiVelocity (laneVolumeGain (lane.volume), voiceGain);
    midi.addEvent (juce::MidiMessage::noteOn (n.channel, n.note, (juce::uint8) velocity), sample);
    // This counts from the block start; finishMidiBlock subtracts each block's length.
    n.samplesLeft = sample + noteLength;
    n.active = true;
}

void finishMidiBlock (MidiOutNotes& notes, int numSamples, juce::MidiBuffer& midi) noexcept
{
    endDueMidiNotes (notes, numSamples, midi);
    for (auto& n : notes)
        if (n.active)
            n.samplesLeft -= numSamples;
}

} // namespace tindra
