#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** The one-line strip at the bottom of the window that reports every action. */
class MessageStrip : public juce::Component
{
public:
    MessageStrip();

    void setText (const juce::String& text, juce::Colour colour);
    juce::String getText() const { return label.getText(); }
    juce::Colour getTextColour() const { return label.findColour (juce::Label::textColourId); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageStrip)
};

} // namespace tindra
