#pragma once

#include "engine/StepAttributes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include <functional>

namespace tindra
{

/** One cell of the step grid. A click (a press that moved less than four pixels)
    runs onClick; a vertical drag sets what the cell edits, 60 pixels spanning the
    whole range: the step's volume (lit or not), or on a lit cell one of its attributes
    (chance, repeats, nudge). A lit cell shows its volume as a fill rising from the
    bottom, its chance below 100 % as a figure in the top left corner, its repeats as
    dots along the top, its nudge as a marker on the bottom edge left or right of the
    centre, and, when it has one, its label (the per-step sample slot). The cell never
    changes its own lit state: the owner writes the pattern and pushes it back through
    the setters, which repaint only on change. */
class StepButton : public juce::Component
{
public:
    StepButton();
    ~StepButton() override;

    std::function<void()> onClick;
    std::function<void (float)> onVolumeChange;
    std::function<void (StepAttribute, int)> onAttributeChange;

    /** What a drag sets: the volume (none), or an attribute. */
    void setEdited (std::optional<StepAttribute> attribute) noexcept { edited = attribute; }
    std::optional<StepAttribute> getEdited() const noexcept { return edited; }

    void setAttributes (int chance, int repeats, int nudge);
    int getAttribute (StepAttribute a) const noexcept { return attributes[static_cast<int> (a)]; }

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
    void paintAttributes (juce::Graphics&, juce::Rectangle<float> area);

    bool isOn = false;
    float volume = 1.0f;
    juce::String label;
    float dragStartY = 0.0f;
    float volumeAtDragStart = 1.0f;
    int attributeAtDragStart = 0;
    bool isDragging = false;
    std::optional<StepAttribute> edited;
    int attributes[numStepAttributes] { 100, 1, 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepButton)
};

} // namespace tindra
