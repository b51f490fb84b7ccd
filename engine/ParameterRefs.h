#pragma once

#include "engine/LaneTable.h"
#include "engine/ParameterLayout.h"

#include <atomic>

namespace tindra
{

/** Direct pointers to the raw values of every parameter, looked up once so the
    audio thread never searches by ID. Without a tree the pointers refer to a
    private block holding the parameter defaults (useful for a bare engine). */
class ParameterRefs
{
public:
    explicit ParameterRefs (juce::AudioProcessorValueTreeState* tree);

    std::atomic<float>* rate = nullptr;
    std::atomic<float>* swing = nullptr;
    std::atomic<float>* masterVol = nullptr;
    std::atomic<float>* masterComp = nullptr;
    std::atomic<float>* masterEq[3] {};
    std::atomic<float>* arrangerOn = nullptr;
    std::atomic<float>* scene = nullptr;
    std::atomic<float>* midiIn = nullptr;
    std::atomic<float>* midiOut = nullptr;
    std::atomic<float>* soundOut = nullptr;
    std::atomic<float>* lane[numLanes][numLaneParams] {};

    float get (std::atomic<float>* p) const noexcept { return p->load (std::memory_order_relaxed); }
    float laneValue (int laneIndex, LaneParam p) const noexcept
    {
        return lane[laneIndex][static_cast<int> (p)]->load (std::memory_order_relaxed);
    }

private:
    std::atomic<float> defaults[numParameters];
};

} // namespace tindra
