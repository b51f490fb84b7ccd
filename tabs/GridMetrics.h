#pragma once

#include "engine/DrumEngine.h"
#include "engine/LaneTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** The measures the Grid page's pieces share, in page pixels, and the small texts they
    all show. The kick is the bottom row. */
namespace GridMetrics
{
    constexpr int cellSize = 38;
    constexpr int columnPitch = 48;
    constexpr int rowPitch = 48;
    constexpr int laneLabelWidth = 52;
    constexpr int gridTop = 98;     // the top lane's row
    constexpr int stepNumberY = 78; // the column numbers above it
    constexpr int sceneRowY = 506;
    constexpr int laneBoxRoom = 42;      // what the step-count and length boxes add under polyrhythm
    constexpr int haloRoom = 4;          // a playing cell's halo around it
    constexpr int laneColumnWidth = 152; // lane names and buttons, up to the halo of the first cell

    /** A lane's row, from the top lane's row down. */
    constexpr int rowOffset (int lane) noexcept { return (numLanes - 1 - lane) * rowPitch; }

    /** "1" to "4" for the sample slots, "*" for per-step mode: shared, so that the timer
        and the refreshes compare and assign texts without building strings. */
    inline const juce::String& slotText (int index)
    {
        static const juce::String texts[] = { "1", "2", "3", "4", "*" };
        return texts[juce::jlimit (0, 4, index)];
    }

    inline juce::String laneName (int lane) { return LaneTable[(size_t) lane].longName; }

    inline int editedScene (const DrumEngine& engine) noexcept
    {
        return juce::jlimit (0, numScenes - 1, engine.editedScene.load());
    }
} // namespace GridMetrics

} // namespace tindra
