#pragma once

#include <atomic>

namespace tindra
{

/** The one sample voice of a lane. Lives on the audio thread; the message
    thread only ever clears `active` (when the lane's sample slot changes). */
struct Voice
{
    double position = 0.0; // in source samples
    int frame = 0;         // output frames played since the hit started
    std::atomic<bool> active { false };
    int slot = 0;       // sample slot 0..3
    float gain = 1.0f;  // step volume or MIDI velocity
    int fadeLeft = 0;   // output samples of a choke fade still to play (0: none)
    int fadeLength = 0; // the whole fade, in output samples

    // The hit's own tune and decay, taken from the parameters when it first plays.
    bool fresh = false;    // started, tune and decay not yet taken
    double speed = 1.0;    // playback speed from the tune (1: as recorded)
    bool decaying = false; // the decay envelope shortens this hit
    int age = 0;           // output samples played (for the envelope's hold)
    int holdSamples = 0;
    float envelope = 1.0f, fall = 1.0f; // envelope level and its factor per sample after the hold

    Voice() = default;
    Voice (const Voice& other) noexcept { *this = other; }
    Voice& operator= (const Voice& other) noexcept
    {
        position = other.position;
        frame = other.frame;
        active.store (other.active.load (std::memory_order_relaxed), std::memory_order_relaxed);
        slot = other.slot;
        gain = other.gain;
        fadeLeft = other.fadeLeft;
        fadeLength = other.fadeLength;
        fresh = other.fresh;
        speed = other.speed;
        decaying = other.decaying;
        age = other.age;
        holdSamples = other.holdSamples;
        envelope = other.envelope;
        fall = other.fall;
        return *this;
    }

    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    void start (int newSlot, float newGain) noexcept
    {
        position = 0.0;
        frame = 0;
        slot = newSlot;
        gain = newGain;
        fadeLeft = 0;
        fresh = true;
        active.store (true, std::memory_order_relaxed);
    }

    /** Fades a sounding voice out over the next numSamples output samples, after which it
        stops. A fade under way keeps its course (starting it again would jump back up). */
    void choke (int numSamples) noexcept
    {
        if (! isActive() || fadeLeft > 0)
            return;
        fadeLength = fadeLeft = numSamples > 0 ? numSamples : 1;
    }
    void stop() noexcept
    {
        active.store (false, std::memory_order_relaxed);
        position = 0.0;
        frame = 0;
        fadeLeft = 0;
    }
};

/** The Samples tab's preview voice: requested on the message thread, played on the audio thread. */
struct AuditionVoice
{
    std::atomic<int> requestedLane { -1 };
    std::atomic<int> requestedSlot { -1 };
    std::atomic<bool> pending { false };
    int playingLane = -1;
    int playingSlot = -1;
    double position = 0.0;
    bool active = false;
};

} // namespace tindra
