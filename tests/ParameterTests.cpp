/*
 * Pins the processor's parameter list as a host sees it: 116 parameters in a fixed order, along
 * with chosen IDs, names, defaults and value texts.
 */
#include "engine/TindraAudioProcessor.h"

#include <gtest/gtest.h>

using namespace tindra;

TEST (Parameters, hostSeesTheStripParametersFirstThenTheShapingOnes)
{
    TindraAudioProcessor processor;
    const auto& params = processor.getParameters();
    // There are 12 globals, then 9 strip parameters for each of 8 lanes (84 in all), then 4
    // shaping parameters per lane: 84 + 32 = 116.
    ASSERT_EQ (params.size(), 116);

    auto id = [&] (int i) { return dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID; };
    EXPECT_EQ (id (0), "drumrate");
    EXPECT_EQ (id (1), "drumswing");
    EXPECT_EQ (id (2), "drummastervol");
    EXPECT_EQ (id (11), "drumsoundout");
    EXPECT_EQ (id (12), "drumkickvol");
    EXPECT_EQ (id (82), "drumcymbalmidich");
    EXPECT_EQ (id (83), "drumcymbalmidinote");

    // The first 84 as they always were: the globals, then nine per lane, lane by lane.
    const char* strip[] = { "vol", "pan", "mute", "solo", "eqlow", "eqmid", "eqhigh", "midich", "midinote" };
    for (int l = 0; l < numLanes; ++l)
        for (int p = 0; p < 9; ++p)
            EXPECT_EQ (id (12 + l * 9 + p), juce::String ("drum") + LaneTable[(size_t) l].stem + strip[p]);

    // Then the four shaping parameters of each lane, lane by lane.
    const char* shape[] = { "tune", "decay", "filter", "drive" };
    for (int l = 0; l < numLanes; ++l)
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ (id (84 + l * 4 + p), juce::String ("drum") + LaneTable[(size_t) l].stem + shape[p]);
    EXPECT_EQ (id (84), "drumkicktune");
    EXPECT_EQ (id (115), "drumcymbaldrive");
}

TEST (Parameters, namesTextsAndDefaults)
{
    TindraAudioProcessor processor;
    auto& tree = processor.parameters;

    struct Case { const char* id; const char* name; float defaultValue; };
    const Case cases[] = {
        { "drumrate", "Drum Rate", 1.0f },          // "1/16"
        { "drumswing", "Swing", 0.2f },
        { "drumscene", "Scene", 1.0f },
        { "drummidiin", "MIDI In", 1.0f },
        { "drumohatvol", "Open Hat Vol", 0.7f },
        { "drumchateqhigh", "Closed Hat EQ High", 0.0f },
        { "drumkickmidich", "Kick MIDI Ch", 10.0f },
        { "drumcymbalmidinote", "Cymbal MIDI Note", 49.0f },
        { "drumpercmidinote", "Perc MIDI Note", 37.0f },
    };

    for (const auto& c : cases)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getName (100), c.name);
        // getDefaultValue is normalised, and convertFrom0to1 brings it back into the parameter's
        // own units before the comparison.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), c.defaultValue) << c.id;
    }

    auto* rate = tree.getParameter ("drumrate");
    EXPECT_EQ (rate->getCurrentValueAsText(), "1/16");

    auto* channel = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter ("drumkickmidich"));
    // Channel 0 is shown as "Off", and channels 1 to 16 as their number.
    EXPECT_EQ (channel->getText (channel->convertTo0to1 (0.0f), 100), "Off");
    EXPECT_EQ (channel->getText (channel->convertTo0to1 (10.0f), 100), "10");
    EXPECT_EQ (channel->getText (channel->convertTo0to1 (16.0f), 100), "16");
}
