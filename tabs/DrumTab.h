#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

class TindraAudioProcessor;

/** A page of the editor (being built). */
class DrumTab : public juce::Component
{
public:
    explicit DrumTab (TindraAudioProcessor&);
    void refreshSteps();

    void paint (juce::Graphics&) override;

private:
    TindraAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumTab)
};

} // namespace tindra
