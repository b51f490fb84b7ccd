#pragma once

#include "engine/LaneTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace tindra
{

/** The MIDI note a lane is sounding on the output. */
struct MidiOutNote
{
    int channel = 1;
    int note = 0;
    int samplesLeft = 0; // from the start of the current block to the note-off
    bool active = false;
};

/** How a lane sends its hits, read once per block. */
struct MidiOutLane
{
    bool audible = false;
    int channel = 0;     // "midich" truncated; below 1 sends nothing
    int note = 0;        // "midinote" truncated
    float volume = 0.0f; // the fader ("vol"), which scales the velocity
};

using MidiOutNotes = std::array<MidiOutNote, numLanes>;

/** 50 ms in samples, at least one. */
int midiNoteLength (double sampleRate) noexcept;

/** Velocity of a hit as the output computes it: 1..127. */
int midiVelocity (float laneGain, float voiceGain) noexcept;

/** Ends every sounding note at sample (the transport stopped or the output was switched off). */
void endMidiNotes (MidiOutNotes& notes, int sample, juce::MidiBuffer& midi) noexcept;

/** Ends, each at its own sample, the notes whose note-off falls before sample `before` of this block. */
void endDueMidiNotes (MidiOutNotes& notes, int before, juce::MidiBuffer& midi) noexcept;

/** A step of the lane fired at sample: its sounding note ends there, and when the lane is audible
    and has a channel the new note starts there, noteLength samples long, with the hit's velocity. */
void sendMidiHit (MidiOutNote& note, const MidiOutLane& lane, float voiceGain, int sample, int noteLength,
                  juce::MidiBuffer& midi) noexcept;

/** After the last hit of a block of numSamples: ends the notes due in it and counts the
    others on into the next block. */
void finishMidiBlock (MidiOutNotes& notes, int numSamples, juce::MidiBuffer& midi) noexcept;

} // namespace tindra
