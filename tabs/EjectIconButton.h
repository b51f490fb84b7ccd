#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** A small text button without text that draws an eject symbol (a triangle over a bar)
    over the usual button body: the Samples page's "load a file" button. */
class EjectIconButton : public juce::TextButton
{
public:
    EjectIconButton() = default;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EjectIconButton)
};

} // namespace tindra
