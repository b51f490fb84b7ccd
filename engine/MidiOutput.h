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
    int samplesLeft = 0;
    bool active = false;
};

/** What the output needs to know of each lane in one block. */
struct MidiOutLane
{
    bool fired = false;       // the clock started the lane's voice in this block
    bool audible = false;
    int channel = 0;          // "midich" truncated; below 1 sends nothing
    int note = 0;             // "midinote" truncated
    float laneGain = 0.0f;    // laneVolumeGain of the fader
    float voiceGain = 0.0f;   // the step volume of the hit
};

/** 50 ms in samples, at least one. */
int midiNoteLength (double sampleRate) noexcept;

/** Velocity of a hit as the output computes it: 1..127. */
int midiVelocity (float laneGain, float voiceGain) noexcept;

/** Adds this block's note-ons and note-offs to midi. When the transport stops
    or output is off every sounding note ends at sample 0. */
void writeMidiOutput (std::array<MidiOutNote, numLanes>& notes, const MidiOutLane* lanes,
                      bool playing, bool enabled, int numSamples, double sampleRate,
                      juce::MidiBuffer& midi) noexcept;

} // namespace tindra
