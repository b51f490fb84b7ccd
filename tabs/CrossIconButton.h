#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** A small text button without text that draws an X over the usual button body:
    the Samples page's "reset this slot" button. */
class CrossIconButton : public juce::TextButton
{
public:
    CrossIconButton() = default;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossIconButton)
};

} // namespace tindra
