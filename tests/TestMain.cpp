#include "tests/support/ScopedTempHome.h"
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // Keep tests away from the real user's presets and settings.
    const tindra::ScopedTempHome home ("tindra-tests");

    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    return result;
}
