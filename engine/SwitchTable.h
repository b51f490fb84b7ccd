#pragma once

#include "engine/LaneTable.h"

#include <array>
#include <atomic>

namespace tindra
{

class DrumEngine;

/** The song's on/off switches that are neither host parameters nor pattern. Each is saved in
    states and presets under its key, and undone with the pattern. A new switch is one entry
    here plus its control. */
struct SongSwitch
{
    const char* key;
    std::atomic<bool> DrumEngine::*flag;

    /** A switch that came after the first saved states: written after the original keys, and
        a state without it switches it off, so that older projects play as they always did.
        An original switch that a state leaves out keeps its setting. */
    bool offWhenMissing;
};

/** The per-lane settings that are neither host parameters nor pattern: saved as one array
    of eight values under their key, undone with the pattern. */
struct LaneSetting
{
    const char* key;
    bool isSwitch; // saved as JSON booleans; otherwise as integers
    int (*get) (const DrumEngine&, int lane);
    /** Sets a value read from a state or an undo step (brought into range by the engine). */
    void (*set) (DrumEngine&, int lane, int value);
};

extern const std::array<SongSwitch, 3> songSwitches;
extern const std::array<LaneSetting, 2> laneSettings;

/** The values of every song switch and lane setting, as the undo history keeps them. */
struct SwitchValues
{
    bool song[songSwitches.size()] {};
    int lanes[laneSettings.size()][numLanes] {};

    static SwitchValues read (const DrumEngine& engine) noexcept;
    void write (DrumEngine& engine) const noexcept;
    bool operator== (const SwitchValues& other) const noexcept;
};

} // namespace tindra
