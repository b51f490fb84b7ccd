#include "engine/ParameterLayout.h"
#include "engine/LaneTable.h"

namespace tindra
{

namespace
{
    struct LaneParamInfo
    {
        const char* suffix;
        const char* nameSuffix;
    };

    constexpr LaneParamInfo laneParamInfo[numLaneParams] = {
        { "vol", " Vol" }, { "pan", " Pan" }, { "mute", " Mute" }, { "solo", " Solo" },
        { "eqlow", " EQ Low" }, { "eqmid", " EQ Mid" }, { "eqhigh", " EQ High" },
        { "midich", " MIDI Ch" }, { "midinote", " MIDI Note" },
    };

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
}

const char* laneParamSuffix (LaneParam p)
{
    return laneParamInfo[static_cast<int> (p)].suffix;
}

bool isOutsideMusicalState (const juce::String& id)
{
    for (const auto* routing : routingParameterIds)
        if (id == routing)
            return true;
    return id == ParamIds::scene;
}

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

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& info = LaneTable[(size_t) lane];
        const juce::String longName (info.longName);
        auto name = [&] (LaneParam p) { return longName + laneParamInfo[static_cast<int> (p)].nameSuffix; };

        layout.add (makeFloat (laneParamId (lane, LaneParam::vol), name (LaneParam::vol), 0.0f, 1.0f, 0.01f, 0.7f));
        layout.add (makeFloat (laneParamId (lane, LaneParam::pan), name (LaneParam::pan), -1.0f, 1.0f, 0.01f, 0.0f));
        layout.add (makeBool (laneParamId (lane, LaneParam::mute), name (LaneParam::mute), false));
        layout.add (makeBool (laneParamId (lane, LaneParam::solo), name (LaneParam::solo), false));
        layout.add (makeFloat (laneParamId (lane, LaneParam::eqLow), name (LaneParam::eqLow), -12.0f, 12.0f, 0.1f, 0.0f));
        layout.add (makeFloat (laneParamId (lane, LaneParam::eqMid), name (LaneParam::eqMid), -12.0f, 12.0f, 0.1f, 0.0f));
        layout.add (makeFloat (laneParamId (lane, LaneParam::eqHigh), name (LaneParam::eqHigh), -12.0f, 12.0f, 0.1f, 0.0f));
        layout.add (std::make_unique<juce::AudioParameterInt> (
            pid (laneParamId (lane, LaneParam::midiCh)), name (LaneParam::midiCh), 0, 16, 10,
            juce::AudioParameterIntAttributes().withStringFromValueFunction ([] (int v, int) { return midiChannelText (v); })));
        layout.add (std::make_unique<juce::AudioParameterInt> (
            pid (laneParamId (lane, LaneParam::midiNote)), name (LaneParam::midiNote), 0, 127, info.defaultMidiNote));
    }

    return layout;
}

} // namespace tindra
