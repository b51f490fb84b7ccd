#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

class TindraAudioProcessor;

/** A page of the editor (being built). */
class SamplesTab : public juce::Component
{
public:
    explicit SamplesTab (TindraAudioProcessor&);
    void refreshSlotLabels();

    void paint (juce::Graphics&) override;

private:
    TindraAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplesTab)
};

} // namespace tindra
