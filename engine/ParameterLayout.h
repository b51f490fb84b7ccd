#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tindra
{

namespace ParamIds
{
    inline constexpr const char* rate        = "drumrate";
    inline constexpr const char* swing       = "drumswing";
    inline constexpr const char* masterVol   = "drummastervol";
    inline constexpr const char* masterComp  = "drummastercomp";
    inline constexpr const char* masterEqLow = "drummastereqlow";
    inline constexpr const char* masterEqMid = "drummastereqmid";
    inline constexpr const char* masterEqHigh = "drummastereqhigh";
    inline constexpr const char* arrangerOn  = "drumarrangeron";
    inline constexpr const char* scene       = "drumscene";
    inline constexpr const char* midiIn      = "drummidiin";
    inline constexpr const char* midiOut     = "drummidiout";
    inline constexpr const char* soundOut    = "drumsoundout";
}

/** The routing switches: a host's saved state keeps them under "routing", presets never touch
    them, and they are the host's (not the undo history's) to change. */
inline constexpr const char* routingParameterIds[] = { ParamIds::midiIn, ParamIds::midiOut, ParamIds::soundOut };

/** Parameters outside the musical state: the routing switches and the host's Scene. */
bool isOutsideMusicalState (const juce::String& parameterId);

/** Per-lane parameter suffixes in creation order. */
enum class LaneParam { vol, pan, mute, solo, eqLow, eqMid, eqHigh, midiCh, midiNote, count };

constexpr int numLaneParams = static_cast<int> (LaneParam::count);
constexpr int numGlobalParams = 12;
constexpr int numParameters = numGlobalParams + 8 * numLaneParams;

/** "vol", "pan", ... for a per-lane parameter. */
const char* laneParamSuffix (LaneParam p);

/** The parameter ID of a lane parameter, such as "drumchatvol". */
juce::String laneParamId (int lane, LaneParam p);

/** Text of a MIDI channel value: "Off" for 0, else the number. */
juce::String midiChannelText (int channel);

/** The host parameters in their fixed order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace tindra
