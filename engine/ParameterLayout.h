#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tindra
{

namespace ParamIds
{
    inline constexpr const char* rate = "drumrate";
    inline constexpr const char* swing = "drumswing";
    inline constexpr const char* masterVol = "drummastervol";
    inline constexpr const char* masterComp = "drummastercomp";
    inline constexpr const char* masterEqLow = "drummastereqlow";
    inline constexpr const char* masterEqMid = "drummastereqmid";
    inline constexpr const char* masterEqHigh = "drummastereqhigh";
    inline constexpr const char* arrangerOn = "drumarrangeron";
    inline constexpr const char* scene = "drumscene";
    inline constexpr const char* midiIn = "drummidiin";
    inline constexpr const char* midiOut = "drummidiout";
    inline constexpr const char* soundOut = "drumsoundout";
} // namespace ParamIds

/** The routing switches: a host's saved state keeps them under "routing", presets never touch
    them, and they are the host's (not the undo history's) to change. */
inline constexpr const char* routingParameterIds[] = { ParamIds::midiIn, ParamIds::midiOut, ParamIds::soundOut };

/** Parameters outside the musical state: the routing switches and the host's Scene. */
bool isOutsideMusicalState (const juce::String& parameterId);

/** Per-lane parameters. The channel-strip group (vol .. midiNote) comes first for every lane,
    then the sound-shaping group (tune .. drive) for every lane, so that the host order of the
    strip parameters never moves. */
enum class LaneParam
{
    vol,
    pan,
    mute,
    solo,
    eqLow,
    eqMid,
    eqHigh,
    midiCh,
    midiNote,
    tune,
    decay,
    filter,
    drive,
    count
};

constexpr int numLaneParams = static_cast<int> (LaneParam::count);
constexpr int numStripParams = static_cast<int> (LaneParam::tune); // per lane, in the first group
constexpr int numShapeParams = numLaneParams - numStripParams;     // per lane, in the second group
constexpr int numGlobalParams = 12;
constexpr int numParameters = numGlobalParams + 8 * numLaneParams;

/** True for the sound-shaping parameters (tune, decay, filter, drive). */
constexpr bool isShapeParam (LaneParam p) { return static_cast<int> (p) >= numStripParams && p != LaneParam::count; }

/** Range and default of a per-lane parameter (the MIDI note's default depends on the lane). */
struct LaneParamRange
{
    float minimum, maximum, step, defaultValue;
};
LaneParamRange laneParamRange (LaneParam p);

/** The lane's parameter default: the range's default, or the lane's own MIDI note. */
float laneParamDefault (int lane, LaneParam p);

/** Texts of the sound-shaping values, as the host and the message strip show them. */
juce::String tuneText (float semitones);
juce::String decayText (float decay);
juce::String filterText (float filter);
juce::String driveText (float drive);

/** Reads a typed value back: a plain number is the parameter's own value ("12" is +12 semitones);
    the units the texts above show are understood too ("350 ms", "35 %", "full", "off"). */
float shapeValueFromText (LaneParam p, const juce::String& text);

/** Where the filter sits for a value: 0 off, below 0 a low-pass, above 0 a high-pass, in Hz. */
double filterCutoffHz (float filter);

/** How long the decay envelope takes to fall 60 dB after a hit, in seconds (decay below 1). */
double decayLengthSeconds (float decay);

/** "vol", "pan", ... for a per-lane parameter. */
const char* laneParamSuffix (LaneParam p);

/** The parameter ID of a lane parameter, such as "drumchatvol". */
juce::String laneParamId (int lane, LaneParam p);

/** Text of a MIDI channel value: "Off" for 0, else the number. */
juce::String midiChannelText (int channel);

/** The host parameters in their fixed order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace tindra
