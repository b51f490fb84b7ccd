#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tindra
{

/** A "-" button, a value and a "+" button. Clicks step the value, holding a
    button repeats with an accelerating rate, and dragging the value up or down
    sets it directly (two pixels a step). */
class StepperControl : public juce::Component,
                       public juce::Timer
{
public:
    StepperControl();
    ~StepperControl() override;

    std::function<void (double)> onValueChange;

    void setRange (double newMinimum, double newMaximum, double newStep);
    void setValue (double newValue, bool notify);
    double getValue() const noexcept { return value; }
    void updateText();

    /** printf-style format of the shown value, such as "%.0f bars". */
    juce::String valueFormat { "%.0f" };

    juce::TextButton& getMinusButton() noexcept { return minusButton; }
    juce::TextButton& getPlusButton() noexcept { return plusButton; }
    juce::Label& getValueLabel() noexcept { return valueLabel; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** The auto-repeat while a button is held. */
    void timerCallback() override;

private:
    void refreshColours();
    double clampToRange (double v) const noexcept;
    void stepBy (int direction);

    juce::TextButton minusButton { "-" };
    juce::Label valueLabel;
    juce::TextButton plusButton { "+" };
    double value = 0.0, minimum = 0.0, maximum = 100.0, step = 1.0;
    int repeatDirection = 0;
    int repeatInterval = 0;
    double dragStartValue = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepperControl)
};

} // namespace tindra
