#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** A text button that knows whether the click now being reported comes from the
    user (mouse, keyboard or a posted click) or from a parameter attachment moving
    its toggle state for a host, a preset or another page. */
class UserClickButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    bool isUserClick() const noexcept { return userClicking; }

    void mouseUp (const juce::MouseEvent& e) override
    {
        const juce::ScopedValueSetter<bool> user (userClicking, true);
        juce::TextButton::mouseUp (e);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const juce::ScopedValueSetter<bool> user (userClicking, true);
        return juce::TextButton::keyPressed (key);
    }

    void handleCommandMessage (int commandId) override
    {
        const juce::ScopedValueSetter<bool> user (userClicking, true);
        juce::TextButton::handleCommandMessage (commandId);
    }

private:
    bool userClicking = false;
};

} // namespace tindra
