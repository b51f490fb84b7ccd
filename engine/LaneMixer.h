#pragma once

#include "engine/EqCoefficients.h"
#include "engine/LaneEqualiser.h"
#include "engine/LaneShaper.h"
#include "engine/LaneTable.h"

namespace tindra
{

class DrumEngine;
struct RenderedSound;
struct SampleSlot;
struct Voice;

/** Per-block settings of the eight lane channel strips. */
struct LaneMixSettings
{
    float gain[numLanes] {};                                                  // laneVolumeGain of the fader
    float pan[numLanes] {};                                                   // -1..1
    float eqDb[numLanes][3] {};                                               // low, mid, high
    bool audible[numLanes] {};                                                // mute/solo outcome and the audio-out switch combined
    float tune[numLanes] {};                                                  // semitones, taken by each hit when it starts
    float decay[numLanes] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }; // 1: as recorded
    float filter[numLanes] {};                                                // -1..1, 0 off
    float drive[numLanes] {};                                                 // 0..1, 0 clean
    bool shaped[numLanes] {};                                                 // any of the four away from its neutral value
};

/** Renders the lane voices through their channel strips (pan, three-band EQ,
    level) and adds them to the output.

    A lane whose sound is shaped plays its voice at the hit's tune (band-limited) under the
    hit's decay envelope, then through its LaneShaper (filter, drive), before the strip; a
    lane at the neutral settings takes none of these steps.

    The sixteen lane channels (lane x 2 + channel) are kept interleaved so that
    one vector instruction filters four of them at once (eight with AVX). Equaliser coefficients
    are recomputed only when a gain or the sample rate changes. When a voice ends,
    its lane's equaliser rings out until its state has decayed to zero, wherever
    the blocks end, so a groove sounds the same at any block size; a lane with
    neither voice nor ringing costs nothing. */
class LaneMixer
{
public:
    static constexpr int numChannels = numLanes * 2;
    static constexpr int chunkFrames = 256;

    LaneMixer() noexcept;

    void prepare (double newSampleRate) noexcept;

    /** Clears every filter's state memory (coefficients stay). */
    void reset() noexcept;

    /** Plays the active voices of the engine for numSamples samples and adds the
        strips to out. laneRms receives each lane's metered level (RMS x level).
        Must be called with the engine's sample lock held. */
    void render (DrumEngine& engine, const LaneMixSettings& settings,
                 float* const* out, int numOutChannels, int numSamples, float* laneRms) noexcept;

    /** The same for the stretch [startSample, startSample + numSamples) of a block whose
        channels out points to, so that a block can be played in pieces with voices
        starting between them. laneSquares accumulates each lane's metered sum of squares
        (strip output x level) per channel. Must be called with the engine's sample lock held. */
    void render (DrumEngine& engine, const LaneMixSettings& settings, float* const* out, int numOutChannels,
                 int startSample, int numSamples, float (*laneSquares)[2]) noexcept;

    /** Lanes that play through outputs of their own: each such lane's strip output (pan, EQ,
        level, mute and solo, before the master bus) is added to its pair of channels instead
        of the main mix, or besides it when keepInMain is set. */
    struct LaneOutputs
    {
        float* channels[numLanes][2] {}; // left, right from the block's first sample; null: main mix only
        bool keepInMain = false;
    };

    /** render for a block whose lanes may leave the main mix. laneOutputs null plays every
        lane into out, exactly as the render above. */
    void render (DrumEngine& engine, const LaneMixSettings& settings, float* const* out, int numOutChannels,
                 int startSample, int numSamples, float (*laneSquares)[2], const LaneOutputs* laneOutputs) noexcept;

    /** The metered level of each lane from its sums of squares over a block of numSamples. */
    static void squaresToRms (const float (*laneSquares)[2], int numSamples, float* laneRms) noexcept;

    /** Per-lane stereo outputs for bouncing lanes apart (the render tool); the plug-in sets none. */
    struct LaneTaps
    {
        float* channels[numLanes][2] {}; // left, right; each as long as the block, or null
    };

    /** While set, render also adds each lane's strip output (pan, EQ, level, mute and solo, before
        the master bus) into the taps, at the same offsets as out. Null, the default, costs nothing.
        The caller owns the buffers and clears them. */
    void setLaneTaps (const LaneTaps* taps) noexcept { laneTaps = taps; }

private:
    using Vec = float __attribute__ ((vector_size (16)));
    static constexpr int numVecs = numChannels / 4;

    /** What one render call works out once: which lanes play, their pan, level and rate,
        and the meters' sums of squares as the chunks go by. */
    struct Stretch
    {
        bool sounding[numLanes] {}, playing[numLanes] {}, shaped[numLanes] {};
        float panLeft[numLanes] {}, panRight[numLanes] {}, level[numLanes] {};
        double increment[numLanes] {};
        bool vecUsed[numVecs] {};
        int usedVecs[numVecs] {}, numUsed = 0;
        Vec levelVec[numVecs], sumSquares[numVecs];
    };

    // The stages of a render, in order: which lanes play, then chunk by chunk the voices into
    // the scratch frames, the equalisers and the mix into the output, then the lanes' meters
    // and whether each is still ringing.
    /** Where one render call sends its playing lanes, worked out once for the call: the lanes'
        own channels (null for a lane that stays in the main mix) and the levels at which the
        lanes enter the main mix (0 for a lane that left it). */
    struct Routing
    {
        float* channels[numLanes][2] {};
        float mainLevel[numLanes] {};
        Vec mainLevelVec[numVecs];
        bool inMain[numVecs] {}; // either lane of the vector enters the main mix
    };

    bool findPlayingLanes (DrumEngine& engine, const LaneMixSettings& settings, Stretch& stretch) noexcept;
    void findRouting (const Stretch& stretch, const LaneOutputs& outputs, Routing& routing) const noexcept;
    void renderVoices (DrumEngine& engine, Stretch& stretch, int frames) noexcept;
    void runEqualisers (Stretch& stretch, int frames) noexcept;
    template <bool routed>
    void mixIntoOutput (const Stretch& stretch, const Routing* routing, float* const* out, int numOutChannels,
                        int startSample, int frames) noexcept;
    void finishLanes (DrumEngine& engine, const Stretch& stretch, float (*laneSquares)[2]) noexcept;

    void updateCoefficients (const LaneMixSettings& settings) noexcept;
    const RenderedSound* renderedCopy (const DrumEngine& engine, int lane, int slotIndex, const SampleSlot& slot) const noexcept;
    void takeHitShape (Voice& voice, const LaneMixSettings& settings, int lane) const noexcept;
    void updatePan (const LaneMixSettings& settings, Stretch& stretch, int lane) noexcept;
    void addToTaps (const float* frames, int numFrames, int offset, const bool* playing, const float* level) const noexcept;

    double sampleRate = 44100.0;
    double coeffRate = 0.0;
    float cachedDb[numLanes][3] {};
    LaneEqualiser equaliser;
    alignas (16) float scratch[chunkFrames * numChannels];
    bool ringing[numLanes] {}; // voice ended, equaliser state not yet zero
    float cachedPan[numLanes]; // the pan positions panGains were worked out for
    float panGains[numLanes][2] {};
    const LaneTaps* laneTaps = nullptr;
    LaneShaper shapers[numLanes];
    bool shaperAwake[numLanes] {}; // the lane's filter or drive is running or gliding
};

} // namespace tindra
