#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tindra
{

/** One of a lane's four sounds. Read by the audio thread under the engine's sample lock. */
struct SampleSlot
{
    juce::AudioBuffer<float> buffer;   // at the sound's own rate; empty when the slot is empty
    juce::String name;
    juce::String path;                 // user file path; empty for a built-in sound
    double sourceRate = 44100.0;
    bool missing = false;
};

/** A built-in sound decoded from the embedded resources. */
struct DefaultSample
{
    juce::String name;
    juce::AudioBuffer<float> buffer;
    double sourceRate = 44100.0;
};

} // namespace tindra
