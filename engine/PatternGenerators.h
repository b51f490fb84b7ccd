#pragma once

#include "engine/ScenePattern.h"

#include <juce_core/juce_core.h>

namespace tindra
{

class DrumEngine;

/** The lanes Random and Mutate work on: all eight, or the one the lane filter names. */
struct LaneRange
{
    int first = 0;
    int count = 8;

    /** From the lane filter's selected item id: 1 or less is "All", 2..9 one lane. */
    static LaneRange fromFilterId (int selectedId) noexcept;
};

/** Random and Mutate. Both work on the engine's edited scene, draw from the given
    generator in a fixed order (so a seeded generator always gives the same scene),
    and leave other scenes, step counts, lengths, parameters and the chain alone. */
namespace PatternGenerators
{
    /** Writes a fresh scene: per-lane activity, lane-typical volumes, a rhythm
        figure or a scatter of hits in steps 0..15, and a weighted sample slot pick;
        every step of the lanes it writes gets the default attributes. */
    void randomizeScene (DrumEngine& engine, LaneRange range, juce::Random& random);

    /** Adds and removes a few hits in steps 0..15 (those get the default attributes);
        volumes, slots, modes and the other steps' attributes stay. */
    void mutateScene (DrumEngine& engine, LaneRange range, juce::Random& random);

    /** Clears a lane of a scene and writes one of the lane's figures into steps 0..15. */
    void generateLanePattern (ScenePattern& pattern, int lane, juce::Random& random);
    void generateLanePattern (DrumEngine& engine, int lane, int scene, juce::Random& random);
} // namespace PatternGenerators

} // namespace tindra
