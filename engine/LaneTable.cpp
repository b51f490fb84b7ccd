/*
 * Defines each lane's fixed names, sample-file prefix and default MIDI note, indexed by lane
 * everywhere.
 */
#include "engine/LaneTable.h"

namespace tindra
{

// Entries 3 and 4 must stay the closed and open hats that the header's hat-choke constants name.
const std::array<LaneInfo, numLanes> LaneTable { {
    { "kick", "Kick", "Kick", "Kick_", 36 },
    { "snare", "Snare", "Snare", "Snare_", 38 },
    { "clap", "Clap", "Clap", "Clap_", 39 },
    { "chat", "CHat", "Closed Hat", "Hat_Closed_", 42 },
    { "ohat", "OHat", "Open Hat", "Hat_Open_", 46 },
    { "tom", "Tom", "Tom", "Tom_", 45 },
    { "perc", "Perc", "Perc", "Perc_", 37 },
    { "cymbal", "Cymbal", "Cymbal", "Cymbal_", 49 },
} };

} // namespace tindra
