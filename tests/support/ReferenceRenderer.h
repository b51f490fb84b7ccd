#pragma once

#include "engine/DrumEngine.h"

#include <juce_dsp/juce_dsp.h>

namespace tindra
{

/** The raw control values of one lane strip, as the parameters hold them. */
struct ReferenceLane
{
    float vol = 0.7f;
    float pan = 0.0f;
    float eqDb[3] {};
    bool mute = false;
    bool solo = false;
};

/** The raw control values of a whole mix. */
struct ReferenceMix
{
    ReferenceLane lanes[numLanes];
    float masterEqDb[3] {};
    float comp = 0.0f;
    float masterVol = 1.0f;
    bool soundOn = true;
};

/** A plain, sample-by-sample rendering of the voices, lane strips and master
    bus, written for clarity rather than speed: the yardstick the optimised
    LaneMixer and MasterBus are measured against. A lane's equaliser rings out
    after its voice ends, until its state is zero. */
class ReferenceRenderer
{
public:
    explicit ReferenceRenderer (double sampleRate);

    /** Clears out and renders one block of the given voices (the renderer's own
        copies) playing the engine's sample slots. */
    void render (Voice* voices, const DrumEngine& engine, const ReferenceMix& mix, juce::AudioBuffer<float>& out);

    float laneMeters[numLanes] {};   // this block's RMS x lane level
    float masterMeter = 0.0f;        // this block's output RMS
    float compEnvelope = 0.0f;       // gain reduction in dB

    /** One equaliser band, in the transposed direct form the framework's filters use. */
    struct Band
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x);
        bool settled() const;   // both state values zero
    };

private:
    double sampleRate;
    Band laneFilters[numLanes * 6];
    Band masterFilters[6];
    bool ringing[numLanes] {};   // the lane's voice ended, its equaliser still rings
    juce::AudioBuffer<float> scratch;
};

/** 2 v^k with k = ln 0.35 / ln 0.7, and 0 for v <= 0. */
float referenceLaneGain (float v);

} // namespace tindra
