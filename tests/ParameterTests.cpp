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
