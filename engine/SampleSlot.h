#pragma once

#include "engine/BandLimited.h"
#include "engine/SoundFileCopy.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tindra
{

/** One of a lane's four sounds. Read by the audio thread under the engine's sample lock. */
struct SampleSlot
{
    juce::AudioBuffer<float> buffer; // at the sound's own rate; empty when the slot is empty
    juce::String name;
    juce::String path; // user file path; empty for a built-in sound
    double sourceRate = 44100.0;
    bool missing = false;
    juce::uint64 serial = 0;                       // names this content: every new sound gets a new one
    std::shared_ptr<const OctaveCopies> octaves;   // for playing it tuned; made with the buffer
    std::shared_ptr<const SoundFileCopy> fileCopy; // a user sound's file as it was read, for a host's saved project
    bool inProject = false;                        // restored from the project's copy: the file at path is gone or holds another sound
};

/** Told about a slot's content just after something replaced it, on the thread that replaced
    it and outside the sample lock: it may keep the content (to put it back later) or let it go. */
class ReplacedSoundListener
{
public:
    virtual ~ReplacedSoundListener() = default;
    virtual void soundReplaced (int lane, int slot, SampleSlot&& previous) = 0;
};

/** A built-in sound decoded from the embedded resources. */
struct DefaultSample
{
    juce::String name;
    juce::AudioBuffer<float> buffer;
    double sourceRate = 44100.0;
    std::shared_ptr<const OctaveCopies> octaves;
};

} // namespace tindra
