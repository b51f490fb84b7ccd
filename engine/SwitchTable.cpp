/*
 * Defines the song switch and lane setting tables and copies their values between the engine and a
 * SwitchValues snapshot. read, write and operator== walk the tables in the same order, so array
 * slot i always belongs to table entry i. read and write mirror each other: write puts back
 * exactly what read took.
 */
#include "engine/SwitchTable.h"
#include "engine/DrumEngine.h"

namespace tindra
{

// The order here is the index into SwitchValues::song; chokeHats is the only entry marked
// off-when-missing.
const std::array<SongSwitch, 3> songSwitches { {
    { "polymeterOn", &DrumEngine::polyrhythm, false },
    { "polyPhaseSync", &DrumEngine::phaseSync, false },
    { "chokeHats", &DrumEngine::chokeHats, true }, // a closed hat cuts a sounding open hat
} };

// The order here is the first index of SwitchValues::lanes.
const std::array<LaneSetting, 2> laneSettings { {
    { "sampleIndices", false,
      [] (const DrumEngine& e, int lane) { return e.getLaneSampleSlot (lane); },
      [] (DrumEngine& e, int lane, int slot) { e.setLaneSampleSlot (lane, slot); } },
    { "starModes", true,
      [] (const DrumEngine& e, int lane) { return e.perStepMode[lane].load() ? 1 : 0; },
      [] (DrumEngine& e, int lane, int on) { e.storePerStepMode (lane, on != 0); } },
} };

SwitchValues SwitchValues::read (const DrumEngine& engine) noexcept
{
    SwitchValues v;
    for (size_t i = 0; i < songSwitches.size(); ++i)
        v.song[i] = (engine.*(songSwitches[i].flag)).load();
    for (size_t i = 0; i < laneSettings.size(); ++i)
        for (int l = 0; l < numLanes; ++l)
            v.lanes[i][l] = laneSettings[i].get (engine, l);
    return v;
}

void SwitchValues::write (DrumEngine& engine) const noexcept
{
    for (size_t i = 0; i < songSwitches.size(); ++i)
        (engine.*(songSwitches[i].flag)).store (song[i]);
    for (size_t i = 0; i < laneSettings.size(); ++i)
        for (int l = 0; l < numLanes; ++l)
            laneSettings[i].set (engine, l, lanes[i][l]);
}

bool SwitchValues::operator== (const SwitchValues& other) const noexcept
{
    // Switches are compared first, then every lane of every setting; the first difference returns
    // false.
    for (size_t i = 0; i < songSwitches.size(); ++i)
        if (song[i] != other.song[i])
            return false;
    for (size_t i = 0; i < laneSettings.size(); ++i)
        for (int l = 0; l < numLanes; ++l)
            if (lanes[i][l] != other.lanes[i][l])
                return false;
    return true;
}

} // namespace tindra
