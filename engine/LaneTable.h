#pragma once

#include <array>

namespace tindra
{

constexpr int numLanes = 8;
constexpr int numScenes = 16;
constexpr int maxSteps = 32;
constexpr int slotsPerLane = 4;
constexpr int maxChainSlots = 32;

/** Fixed names and defaults of one drum lane. */
struct LaneInfo
{
    const char* stem;         // used in parameter IDs and help keys
    const char* shortName;    // grid rows and strips
    const char* longName;     // parameter names and messages
    const char* samplePrefix; // file-name prefix of the built-in sounds
    int defaultMidiNote;
};

/** The two hats, whose lanes the hat choke ties together. */
constexpr int closedHatLane = 3;
constexpr int openHatLane = 4;

/** The eight lanes in their fixed order; the index is the same everywhere. */
extern const std::array<LaneInfo, numLanes> LaneTable;

} // namespace tindra
