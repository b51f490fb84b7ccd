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
    LaneMixer and MasterBus are measured against. */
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

private:
    double sampleRate;
    juce::dsp::IIR::Filter<float> laneFilters[numLanes * 6];
    juce::dsp::IIR::Filter<float> masterFilters[6];
    juce::AudioBuffer<float> scratch;
};

/** 2 v^k with k = ln 0.35 / ln 0.7, and 0 for v <= 0. */
float referenceLaneGain (float v);

} // namespace tindra
