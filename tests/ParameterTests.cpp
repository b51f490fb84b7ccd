#include "engine/TindraAudioProcessor.h"

#include <gtest/gtest.h>

using namespace tindra;

TEST (Parameters, hostSeesEightyFourInFixedOrder)
{
    TindraAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 84);

    auto id = [&] (int i) { return dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID; };
    EXPECT_EQ (id (0), "drumrate");
    EXPECT_EQ (id (1), "drumswing");
    EXPECT_EQ (id (2), "drummastervol");
    EXPECT_EQ (id (11), "drumsoundout");
    EXPECT_EQ (id (12), "drumkickvol");
    EXPECT_EQ (id (82), "drumcymbalmidich");
    EXPECT_EQ (id (83), "drumcymbalmidinote");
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
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), c.defaultValue) << c.id;
    }

    auto* rate = tree.getParameter ("drumrate");
    EXPECT_EQ (rate->getCurrentValueAsText(), "1/16");

    auto* channel = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter ("drumkickmidich"));
    EXPECT_EQ (channel->getText (channel->convertTo0to1 (0.0f), 100), "Off");
    EXPECT_EQ (channel->getText (channel->convertTo0to1 (10.0f), 100), "10");
    EXPECT_EQ (channel->getText (channel->convertTo0to1 (16.0f), 100), "16");
}
