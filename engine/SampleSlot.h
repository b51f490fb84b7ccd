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
    std::shared_ptr<const void> sharedAudio;       // a built-in sound: owns the samples buffer refers to (read-only)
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

/** A buffer that refers to a sound's octave copy 0 (the sound itself) without owning it:
    nothing may write through it, and the copies must outlive it. Allocates nothing. */
inline juce::AudioBuffer<float> referToSound (const OctaveCopies& copies)
{
    float* channels[2] = {};
    const int numChannels = juce::jmin (copies.numChannels, 2);
    for (int c = 0; c < numChannels; ++c)
        channels[c] = const_cast<float*> (copies.samples (0, c));
    return { channels, numChannels, copies.sourceLength };
}

/** A built-in sound decoded from the embedded resources. Its samples live in its octave copy 0,
    which every instance in the process shares; a copy of it refers to the same samples. */
struct DefaultSample
{
    juce::String name;
    juce::AudioBuffer<float> buffer; // refers to octaves' copy 0; never written
    double sourceRate = 44100.0;
    std::shared_ptr<const OctaveCopies> octaves;

    DefaultSample() = default;
    DefaultSample (const juce::String& soundName, double rate, std::shared_ptr<const OctaveCopies> copies)
        : name (soundName),
          buffer (referToSound (*copies)),
          sourceRate (rate),
          octaves (std::move (copies))
    {
    }
    DefaultSample (const DefaultSample& other)
        : name (other.name),
          sourceRate (other.sourceRate),
          octaves (other.octaves)
    {
        if (octaves != nullptr)
            buffer = referToSound (*octaves);
    }
    DefaultSample& operator= (const DefaultSample& other)
    {
        if (this != &other)
            *this = DefaultSample (other);
        return *this;
    }
    DefaultSample (DefaultSample&&) noexcept = default;
    DefaultSample& operator= (DefaultSample&&) noexcept = default;
};

} // namespace tindra
