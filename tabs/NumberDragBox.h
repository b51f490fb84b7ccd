#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tindra
{

/** A small integer box set by dragging up or down (12 pixels a unit, after a
    four-pixel threshold) and reset to 16, brought into range, by a double-click.
    onValueChange runs only for the user's gestures, never for the setters. */
class NumberDragBox : public juce::Component
{
public:
    NumberDragBox();
    ~NumberDragBox() override;

    std::function<void (int)> onValueChange;

    void setRange (int newMinimum, int newMaximum);
    void setValue (int newValue);

    int getValue() const noexcept { return value; }
    int getMinimum() const noexcept { return minimum; }
    int getMaximum() const noexcept { return maximum; }

    juce::Colour backgroundColour { juce::Colours::transparentBlack };
    juce::Colour textColour { juce::Colours::transparentBlack };

    static constexpr float dragThreshold = 4.0f;
    static constexpr float pixelsPerUnit = 12.0f;
    static constexpr int doubleClickTarget = 16;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int clampToRange (int v) const noexcept { return v < minimum ? minimum : juce::jmin (v, maximum); }
    void changeTo (int newValue);

    int minimum = 1;
    int maximum = 16;
    int value = 16;
    float dragStartY = 0.0f;
    int valueAtDragStart = 0;
    bool isDragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberDragBox)
};

} // namespace tindra
