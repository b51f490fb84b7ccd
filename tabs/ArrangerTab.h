#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

class TindraAudioProcessor;

/** A page of the editor (being built). */
class ArrangerTab : public juce::Component
{
public:
    explicit ArrangerTab (TindraAudioProcessor&);
    void chainChanged();

    void paint (juce::Graphics&) override;

private:
    TindraAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangerTab)
};

} // namespace tindra
