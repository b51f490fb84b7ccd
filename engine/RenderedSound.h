#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace tindra
{

/** A sound as an untuned voice plays it at one host rate: every output frame, interpolated
    ahead of time by the very code the lane mixer runs, before pan and level.

    An untuned voice starts on a whole sample and advances by sourceRate / hostRate with the
    same additions whichever way its frames are split, so what it plays is fixed for a sound
    and a rate; the mixer reads it from here instead of interpolating it again on every hit.
    numFrames is the count of frames the voice plays before its position passes the sound's
    end. Read-only once made, so one copy may serve any number of slots and instances. */
struct RenderedSound
{
    double sourceRate = 0.0, hostRate = 0.0;
    int sourceLength = 0; // the sound's length in source samples
    int numFrames = 0;
    bool stereo = false;
    std::vector<float> left, right; // right is empty for a mono sound

    /** The copy of a sound for a host rate (message thread or prepareToPlay: it allocates).
        Null for an empty sound or a rate that is not a positive finite number. */
    static std::shared_ptr<const RenderedSound> make (const juce::AudioBuffer<float>& sound, double sourceRate, double hostRate);

    /** The same for a built-in sound: made once per process per host rate and shared by every
        caller while any of them holds it. Recognised by its content, not where it came from. */
    static std::shared_ptr<const RenderedSound> shared (const juce::AudioBuffer<float>& sound, double sourceRate, double hostRate);

    /** Whether this copy holds what a voice would play of a sound this long, at these rates. */
    bool plays (int length, double soundRate, double rate) const noexcept
    {
        return length == sourceLength && soundRate == sourceRate && rate == hostRate;
    }

    /** Bytes held by the frames. */
    size_t bytes() const noexcept { return (left.capacity() + right.capacity()) * sizeof (float); }
};

} // namespace tindra
