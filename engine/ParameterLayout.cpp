/*
 * Builds the host's parameter layout and the text conversions that its parameters show and accept.
 * A table indexed by LaneParam holds each per-lane parameter's ID suffix, display suffix, kind and
 * range. laneParamSuffix, laneParamRange and laneParamDefault read that table, and
 * createParameterLayout walks it once for each lane. The sound-shaping values map through
 * exponential curves for decay length and filter cutoff, and shapeValueFromText inverts those
 * curves, so the host can show and accept "ms", "Hz", "%" and the word forms. The order in which
 * createParameterLayout adds parameters is the host order: the twelve globals first, then the
 * per-lane groups.
 */
#include "engine/ParameterLayout.h"
#include "engine/LaneTable.h"

namespace tindra
{

namespace
{
    // Decides which JUCE parameter type createParameterLayout builds for a table row.
    enum class Kind
    {
        floating,
        boolean,
        integer
    };

    // One row of laneParamInfo. Rows must follow the LaneParam enum order, because every lookup
    // indexes the table with static_cast<int> (p).
    struct LaneParamInfo
    {
        const char* suffix;
        const char* nameSuffix;
        Kind kind;
        LaneParamRange range;
    };

    // The MIDI note's default (0 here) is the lane's own note.
    constexpr LaneParamInfo laneParamInfo[numLaneParams] = {
        { "vol", " Vol", Kind::floating, { 0.0f, 1.0f, 0.01f, 0.7f } },
        { "pan", " Pan", Kind::floating, { -1.0f, 1.0f, 0.01f, 0.0f } },
        { "mute", " Mute", Kind::boolean, { 0.0f, 1.0f, 1.0f, 0.0f } },
        { "solo", " Solo", Kind::boolean, { 0.0f, 1.0f, 1.0f, 0.0f } },
        { "eqlow", " EQ Low", Kind::floating, { -12.0f, 12.0f, 0.1f, 0.0f } },
        { "eqmid", " EQ Mid", Kind::floating, { -12.0f, 12.0f, 0.1f, 0.0f } },
        { "eqhigh", " EQ High", Kind::floating, { -12.0f, 12.0f, 0.1f, 0.0f } },
        { "midich", " MIDI Ch", Kind::integer, { 0.0f, 16.0f, 1.0f, 10.0f } },
        { "midinote", " MIDI Note", Kind::integer, { 0.0f, 127.0f, 1.0f, 0.0f } },
        { "tune", " Tune", Kind::floating, { -24.0f, 24.0f, 0.01f, 0.0f } },
        { "decay", " Decay", Kind::floating, { 0.0f, 1.0f, 0.0f, 1.0f } },
        { "filter", " Filter", Kind::floating, { -1.0f, 1.0f, 0.0f, 0.0f } },
        { "drive", " Drive", Kind::floating, { 0.0f, 1.0f, 0.0f, 0.0f } },
    };

    // Decay and filter values map exponentially between these ends, so equal steps of the value
    // give equal ratios of time or frequency.
    constexpr double shortestDecay = 0.03;                        // seconds to -60 dB at decay 0
    constexpr double longestDecay = 4.0;                          // just below decay 1
    constexpr double lowPassEnd = 50.0, lowPassStart = 20000.0;   // Hz at filter -1 and just below 0
    constexpr double highPassStart = 20.0, highPassEnd = 10000.0; // Hz just above 0 and at +1

    // Shows whole hertz below 1 kHz and kilohertz with one decimal otherwise: 447.2 gives "447 Hz"
    // and 1000 gives "1.0 kHz".
    juce::String frequencyText (double hz)
    {
        return hz < 1000.0 ? juce::String (juce::roundToInt (hz)) + " Hz" : juce::String (hz / 1000.0, 1) + " kHz";
    }

    // Display text for a shape parameter; any other parameter falls back to two decimals.
    juce::String shapeText (LaneParam p, float value)
    {
        switch (p)
        {
            case LaneParam::tune: return tuneText (value);
            case LaneParam::decay: return decayText (value);
            case LaneParam::filter: return filterText (value);
            case LaneParam::drive: return driveText (value);
            default: return juce::String (value, 2);
        }
    }

    // Every parameter ID carries version hint 1.
    juce::ParameterID pid (const juce::String& id) { return { id, 1 }; }

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                          float lo, float hi, float step, float def)
    {
        return std::make_unique<juce::AudioParameterFloat> (pid (id), name, juce::NormalisableRange<float> (lo, hi, step), def);
    }

    std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name, bool def)
    {
        return std::make_unique<juce::AudioParameterBool> (pid (id), name, def);
    }
} // namespace

const char* laneParamSuffix (LaneParam p)
{
    return laneParamInfo[static_cast<int> (p)].suffix;
}

LaneParamRange laneParamRange (LaneParam p)
{
    return laneParamInfo[static_cast<int> (p)].range;
}

// Only the MIDI note default depends on the lane. For that lookup the lane index is clamped to
// 0..numLanes-1; every other parameter ignores the lane.
float laneParamDefault (int lane, LaneParam p)
{
    if (p == LaneParam::midiNote)
        return (float) LaneTable[(size_t) juce::jlimit (0, numLanes - 1, lane)].defaultMidiNote;
    return laneParamRange (p).defaultValue;
}

juce::String tuneText (float semitones)
{
    // Rounds to hundredths first so that the sign test and the printed digits agree. -0.001 rounds
    // to -0.0, which equals 0, so it prints "0.00 st" with no sign; 0.5 prints "+0.50 st".
    const auto rounded = std::round (semitones * 100.0f) / 100.0f;
    return (rounded > 0.0f ? "+" : "") + juce::String (rounded == 0.0f ? 0.0f : rounded, 2) + " st";
}

double decayLengthSeconds (float decay)
{
    // Clamps decay to 0..1 and interpolates geometrically: 0 gives 0.03 s, 0.5 gives 0.03 * sqrt
    // (4 / 0.03) ≈ 0.346 s, and 1 would give 4 s.
    return shortestDecay * std::pow (longestDecay / shortestDecay, (double) juce::jlimit (0.0f, 1.0f, decay));
}

juce::String decayText (float decay)
{
    // At 1 the envelope is shown as "Full" rather than as a length.
    if (decay >= 1.0f)
        return "Full";
    const double seconds = decayLengthSeconds (decay);
    // A decay of 0.5 shows as "346 ms"; lengths of one second or more show in seconds with two
    // decimals.
    return seconds < 1.0 ? juce::String (juce::roundToInt (seconds * 1000.0)) + " ms" : juce::String (seconds, 2) + " s";
}

double filterCutoffHz (float filter)
{
    // The distance from 0, clamped to 1, sets the position along either range. -0.5 gives 20000 *
    // sqrt (50 / 20000) = 1000 Hz low-pass, and +0.5 gives 20 * sqrt (500) ≈ 447 Hz high-pass.
    const double amount = juce::jlimit (0.0, 1.0, std::abs ((double) filter));
    if (filter < 0.0f)
        return lowPassStart * std::pow (lowPassEnd / lowPassStart, amount);
    if (filter > 0.0f)
        return highPassStart * std::pow (highPassEnd / highPassStart, amount);
    // Exactly 0 means no filter and returns 0 Hz.
    return 0.0;
}

juce::String filterText (float filter)
{
    if (filter == 0.0f)
        return "Off";
    return juce::String (filter < 0.0f ? "LP " : "HP ") + frequencyText (filterCutoffHz (filter));
}

juce::String driveText (float drive)
{
    return drive <= 0.0f ? juce::String ("Clean") : juce::String (juce::roundToInt (drive * 100.0f)) + " %";
}

float shapeValueFromText (LaneParam p, const juce::String& typed)
{
    // Trimming and lowercasing let "Full", " OFF " and "350 MS" match. getFloatValue reads the
    // leading number and ignores the unit after it.
    const auto text = typed.trim().toLowerCase();
    const float number = text.getFloatValue();

    if (p == LaneParam::decay)
    {
        if (text == "full")
            return 1.0f;
        // Tests "ms" first because "ms" also ends in "s".
        const bool millis = text.endsWith ("ms");
        if (millis || text.endsWith ("s"))
        {
            // Inverts decayLengthSeconds after raising the time to at least the shortest decay.
            // "350 ms" gives log (0.35 / 0.03) / log (4 / 0.03) ≈ 0.50, and any time of 4 s or
            // more clamps to 1.
            const double seconds = juce::jmax (shortestDecay, (double) number / (millis ? 1000.0 : 1.0));
            return (float) juce::jlimit (0.0, 1.0, std::log (seconds / shortestDecay) / std::log (longestDecay / shortestDecay));
        }
    }
    if (p == LaneParam::filter && text == "off")
        return 0.0f;
    if (p == LaneParam::drive)
    {
        if (text == "clean")
            return 0.0f;
        if (text.endsWith ("%"))
            return number / 100.0f;
    }
    // A number with no recognised unit is taken as the parameter's own value.
    return number;
}

bool isOutsideMusicalState (const juce::String& id)
{
    for (const auto* routing : routingParameterIds)
        if (id == routing)
            return true;
    return id == ParamIds::scene;
}

// The lane index is not clamped here, so it must be 0..numLanes-1.
juce::String laneParamId (int lane, LaneParam p)
{
    return juce::String ("drum") + LaneTable[(size_t) lane].stem + laneParamSuffix (p);
}

juce::String midiChannelText (int channel)
{
    return channel == 0 ? juce::String ("Off") : juce::String (channel);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // A choice parameter's raw value is its index, so default 1 selects "1/16".
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (ParamIds::rate), "Drum Rate",
                                                              juce::StringArray { "1/32", "1/16", "1/8" }, 1));
    layout.add (makeFloat (ParamIds::swing, "Swing", 0.0f, 1.0f, 0.01f, 0.2f));
    layout.add (makeFloat (ParamIds::masterVol, "Master Vol", 0.0f, 2.0f, 0.01f, 1.0f));
    layout.add (makeFloat (ParamIds::masterComp, "Master Comp", 0.0f, 1.0f, 0.01f, 0.0f));
    layout.add (makeFloat (ParamIds::masterEqLow, "Master EQ Low", -12.0f, 12.0f, 0.1f, 0.0f));
    layout.add (makeFloat (ParamIds::masterEqMid, "Master EQ Mid", -12.0f, 12.0f, 0.1f, 0.0f));
    layout.add (makeFloat (ParamIds::masterEqHigh, "Master EQ High", -12.0f, 12.0f, 0.1f, 0.0f));
    layout.add (makeBool (ParamIds::arrangerOn, "Arranger", false));
    layout.add (std::make_unique<juce::AudioParameterInt> (pid (ParamIds::scene), "Scene", 1, 16, 1));
    layout.add (makeBool (ParamIds::midiIn, "MIDI In", true));
    layout.add (makeBool (ParamIds::midiOut, "MIDI Out", true));
    layout.add (makeBool (ParamIds::soundOut, "Audio Out", true));

    // The channel-strip parameters of every lane, then the sound-shaping ones of every lane.
    for (int group = 0; group < 2; ++group)
        for (int lane = 0; lane < numLanes; ++lane)
        {
            const juce::String longName (LaneTable[(size_t) lane].longName);
            // first and last pick the table rows of the group: rows 0..numStripParams-1 for group
            // 0 and the rest for group 1.
            const int first = group == 0 ? 0 : numStripParams;
            const int last = group == 0 ? numStripParams : numLaneParams;

            for (int index = first; index < last; ++index)
            {
                const auto p = static_cast<LaneParam> (index);
                const auto& info = laneParamInfo[index];
                const auto id = pid (laneParamId (lane, p));
                const auto name = longName + info.nameSuffix;
                const auto& r = info.range;

                // Boolean rows store their default as a float, and 0.5 or more means on. The MIDI
                // channel takes the table default for every lane and shows 0 as "Off". The other
                // integer, the MIDI note, takes the lane's own default. Shape floats get text
                // conversions in both directions, and their step of 0 makes the range continuous.
                if (info.kind == Kind::boolean)
                    layout.add (makeBool (id.getParamID(), name, r.defaultValue >= 0.5f));
                else if (info.kind == Kind::integer && p == LaneParam::midiCh)
                    layout.add (std::make_unique<juce::AudioParameterInt> (
                        id, name, (int) r.minimum, (int) r.maximum, (int) r.defaultValue,
                        juce::AudioParameterIntAttributes().withStringFromValueFunction ([] (int v, int) { return midiChannelText (v); })));
                else if (info.kind == Kind::integer)
                    layout.add (std::make_unique<juce::AudioParameterInt> (id, name, (int) r.minimum, (int) r.maximum,
                                                                           (int) laneParamDefault (lane, p)));
                else if (isShapeParam (p))
                    layout.add (std::make_unique<juce::AudioParameterFloat> (
                        id, name, juce::NormalisableRange<float> (r.minimum, r.maximum, r.step), r.defaultValue,
                        juce::AudioParameterFloatAttributes()
                            .withStringFromValueFunction ([p] (float v, int) { return shapeText (p, v); })
                            .withValueFromStringFunction ([p] (const juce::String& t) { return shapeValueFromText (p, t); })));
                else
                    layout.add (makeFloat (id.getParamID(), name, r.minimum, r.maximum, r.step, r.defaultValue));
            }
        }

    return layout;
}

} // namespace tindra
