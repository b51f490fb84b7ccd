#pragma once

#include "engine/TindraAudioProcessor.h"
#include "tests/support/StateInvariants.h"

#include <cstdio>
#include <cstdlib>

namespace tindra
{

/** The one processor every input goes through, as in a host that restores state again and again.
    Built on first use and never destroyed: the framework must outlive it. */
inline TindraAudioProcessor& fuzzProcessor()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = [] {
        // Keep the preset store away from the real user's files (the framework finds them through HOME).
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tindra-fuzz-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getFullPathName().toRawUTF8(), 1);
        return new TindraAudioProcessor();
    }();
    juce::ignoreUnused (framework);
    return *processor;
}

/** Stops the run with a report when the processor's state left its ranges. */
inline void abortIfOutOfRange (const TindraAudioProcessor& processor)
{
    const auto problem = findStateOutOfRange (processor);
    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "state out of range: %s\n", problem.toRawUTF8());
        std::abort();
    }
}

} // namespace tindra
