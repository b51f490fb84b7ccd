#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tindra
{

/** One cell of the step grid. A click (a press that moved less than four pixels)
    runs onClick; a vertical drag sets the step's volume, 60 pixels spanning the
    whole range. A lit cell shows its volume as a fill rising from the bottom and,
    when it has one, its label (the per-step sample slot). The cell never changes
    its own lit state: the owner writes the pattern and pushes it back through the
    setters, which repaint only on change. */
class StepButton : public juce::Component
{
public:
    StepButton();
    ~StepButton() override;

    std::function<void()> onClick;
    std::function<void (float)> onVolumeChange;

    void setOn (bool shouldBeOn);
    void setVolume (float newVolume);
    void setLabel (const juce::String& newLabel);

    bool getOn() const noexcept { return isOn; }
    float getVolume() const noexcept { return volume; }
    const juce::String& getLabel() const noexcept { return label; }

    juce::Colour offColour { juce::Colours::transparentBlack };
    juce::Colour onColour { juce::Colours::transparentBlack };
    juce::Colour labelColour { juce::Colours::transparentBlack };

    static constexpr float dragThreshold = 4.0f;
    static constexpr float pixelsForFullRange = 60.0f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool isOn = false;
    float volume = 1.0f;
    juce::String label;
    float dragStartY = 0.0f;
    float volumeAtDragStart = 1.0f;
    bool isDragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepButton)
};

} // namespace tindra
