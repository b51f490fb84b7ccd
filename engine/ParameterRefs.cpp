/*
 * Resolves every parameter to a pointer once, with fallbacks that equal the defaults
 * createParameterLayout gives.
 */
#include "engine/ParameterRefs.h"

namespace tindra
{

ParameterRefs::ParameterRefs (juce::AudioProcessorValueTreeState* tree)
{
    int next = 0;

    // Returns the tree's value when the ID exists. Otherwise it hands out the next slot of
    // defaults, seeded with fallback, so find never returns null, with or without a tree.
    auto find = [&] (const juce::String& id, float fallback) -> std::atomic<float>* {
        if (tree != nullptr)
            if (auto* p = tree->getRawParameterValue (id))
                return p;

        jassert (next < numParameters);
        defaults[next].store (fallback);
        return &defaults[next++];
    };

    rate = find (ParamIds::rate, 1.0f);
    swing = find (ParamIds::swing, 0.2f);
    masterVol = find (ParamIds::masterVol, 1.0f);
    masterComp = find (ParamIds::masterComp, 0.0f);
    masterEq[0] = find (ParamIds::masterEqLow, 0.0f);
    masterEq[1] = find (ParamIds::masterEqMid, 0.0f);
    masterEq[2] = find (ParamIds::masterEqHigh, 0.0f);
    arrangerOn = find (ParamIds::arrangerOn, 0.0f);
    scene = find (ParamIds::scene, 1.0f);
    midiIn = find (ParamIds::midiIn, 1.0f);
    midiOut = find (ParamIds::midiOut, 1.0f);
    soundOut = find (ParamIds::soundOut, 1.0f);

    for (int l = 0; l < numLanes; ++l)
    {
        for (int p = 0; p < numLaneParams; ++p)
            lane[l][p] = find (laneParamId (l, static_cast<LaneParam> (p)), laneParamDefault (l, static_cast<LaneParam> (p)));
    }
}

} // namespace tindra
