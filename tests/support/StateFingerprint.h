/*
 * Builds one text string from a processor's state so that two states can be compared by string
 * equality. It writes the captured state as JSON, then the engine's step, volume, step-count and
 * loop-length arrays for every scene and lane, the chain slots and flags, and each lane's slot
 * choice and slot summaries. Any difference in these appears as a difference in the string.
 */
#pragma once

#include "engine/TindraAudioProcessor.h"

#include <cstring>

namespace tindra
{

/** Everything an undo must bring back, exactly: the captured state text, the engine's arrays
    bit for bit, and each slot's sound (its audio, name, path and rate). */
inline juce::String fingerprint (TindraAudioProcessor& p)
{
    auto& e = p.engine;
    juce::MemoryOutputStream out;
    out << juce::JSON::toString (p.captureState(), true, 15) << "\n";

    // Each volume is written as its raw bit pattern rather than as decimal text, so two floats
    // that would print the same still give different output; memcpy reads the bits without
    // breaking aliasing rules.
    auto bits = [&out] (float v)
    {
        juce::uint32 u;
        std::memcpy (&u, &v, sizeof (u));
        out << (int) u << " ";
    };

    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
        {
            for (int k = 0; k < maxSteps; ++k)
            {
                out << e.steps[s][l][k].load() << " ";
                bits (e.stepVolumes[s][l][k].load());
            }
            out << e.laneStepCounts[s][l].load() << " " << e.laneLengths[s][l].load() << "\n";
        }

    for (int i = 0; i < maxChainSlots; ++i)
        out << e.chain[i].getScene() << "/" << e.chain[i].getBars() << " ";
    out << e.chainLength.load() << " " << (int) e.polyrhythm.load() << (int) e.phaseSync.load() << "\n";

    for (int l = 0; l < numLanes; ++l)
    {
        out << e.laneSampleSlot[l].load() << (int) e.perStepMode[l].load() << "\n";
        for (int j = 0; j < slotsPerLane; ++j)
        {
            const auto& slot = e.sampleSlots[l][j];
            double sum = 0.0;
            // Each sample is weighted by (i % 97) + 1, so index 0 counts once, index 96 counts 97
            // times and index 97 counts once again. Moving audio to other positions therefore
            // changes the sum, which a plain sum would miss.
            for (int c = 0; c < slot.buffer.getNumChannels(); ++c)
                for (int i = 0; i < slot.buffer.getNumSamples(); ++i)
                    sum += (double) slot.buffer.getSample (c, i) * (double) ((i % 97) + 1);
            out << slot.name << "|" << slot.path << "|" << (int) slot.missing << "|" << slot.sourceRate << "|"
                << slot.buffer.getNumChannels() << "x" << slot.buffer.getNumSamples() << "|" << juce::String (sum, 9) << "\n";
        }
    }
    return out.toString();
}

} // namespace tindra
