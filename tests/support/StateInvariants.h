/*
 * Checks a processor's state against its allowed ranges and returns a description of the first
 * value found outside them. The order is parameters, then each scene and lane's loop length, step
 * count and volumes, then the lane slot choices, the chain, the host scene override, and last a
 * JSON round trip of the captured state. Because the first failure returns at once, this order
 * decides which problem is reported when several exist. An empty result means every check passed.
 */
#pragma once

#include "engine/TindraAudioProcessor.h"

#include <cmath>

namespace tindra
{

/** Names the first piece of a processor's state outside its allowed range; empty when all are in range. */
inline juce::String findStateOutOfRange (const TindraAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        // Parameters without a normalisable range have nothing to compare, so they are skipped.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        // The value comes from the parameter tree by ID, in plain units, so it is compared with
        // range.start and range.end rather than with 0 to 1.
        const float value = processor.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        // The finiteness test must come first, because NaN compares false against both bounds and
        // would otherwise pass the range test.
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return ranged->paramID + " = " + juce::String (value);
    }

    const auto& e = processor.engine;
    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
        {
            const int count = e.laneStepCounts[s][l].load();
            const int length = e.laneLengths[s][l].load();
            const auto where = " (scene " + juce::String (s) + ", lane " + juce::String (l) + ")";

            if (length < 3 || length > 16)
                return "loop length " + juce::String (length) + where;
            // The upper bound is twice the loop length, capped at maxSteps. For example, length 3
            // allows counts 2 to 6, while length 16 allows up to min(32, maxSteps).
            if (count < 2 || count > juce::jmin (2 * length, maxSteps))
                return "step count " + juce::String (count) + " for length " + juce::String (length) + where;

            for (int k = 0; k < maxSteps; ++k)
                if (! std::isfinite (e.stepVolumes[s][l][k].load()))
                    return "step volume not finite" + where;
        }

    for (int l = 0; l < numLanes; ++l)
        if (e.laneSampleSlot[l].load() < 0 || e.laneSampleSlot[l].load() >= slotsPerLane)
            return "sample slot " + juce::String (e.laneSampleSlot[l].load()) + " on lane " + juce::String (l);

    const int chainLength = e.chainLength.load();
    if (chainLength < 1 || chainLength > maxChainSlots)
        return "chain length " + juce::String (chainLength);

    // Only slots below chainLength are checked; later slots are not part of the chain.
    for (int i = 0; i < chainLength; ++i)
    {
        const int scene = e.chain[i].getScene(), bars = e.chain[i].getBars();
        if (scene < 0 || scene >= numScenes || bars < 1 || bars > 8)
            return "chain slot " + juce::String (i) + " = " + juce::String (scene) + "/" + juce::String (bars);
    }

    const int sceneOverride = e.hostSceneOverride.load();
    // -1 is allowed as the one value below the scene range; any other value must be a valid scene
    // index.
    if (sceneOverride < -1 || sceneOverride >= numScenes)
        return "host scene override " + juce::String (sceneOverride);

    // Whatever was applied, the state must still save as a JSON object.
    juce::var reparsed;
    // The state is written without formatting and then parsed back; both a parse failure and a
    // result that is not an object are reported.
    if (juce::JSON::parse (juce::JSON::toString (processor.captureState(), false, 15), reparsed).failed()
        || ! reparsed.isObject())
        return "captured state does not parse back";

    return {};
}

} // namespace tindra
