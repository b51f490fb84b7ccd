/*
 * Implements a numeric stepper: a minus button, a centred value label and a plus button, with a
 * rounded box painted behind the label. The stepper listens to the mouse events of its three
 * children. A press on a button steps once and starts a timer that keeps stepping at a shrinking
 * interval until release, and a vertical drag on the label sets the value relative to where the
 * drag began. Every change goes through setValue, which clamps to the range, refreshes the label
 * from valueFormat and calls onValueChange only when asked and when the value actually moved.
 */
#include "tabs/StepperControl.h"
#include "editor/TindraLookAndFeel.h"

#include <cmath>
#include <cstdio>

namespace tindra
{

StepperControl::StepperControl()
{
    // Not opaque: the corners outside the rounded box and any space the buttons leave are not
    // painted.
    setOpaque (false);

    // Registering as a listener on each child routes its presses, releases and drags to this
    // component's mouse handlers, which tell them apart by eventComponent.
    minusButton.addMouseListener (this, false);
    addAndMakeVisible (minusButton);

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    valueLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    valueLabel.setBorderSize (juce::BorderSize<int> (0));
    valueLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    valueLabel.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    valueLabel.addMouseListener (this, false);
    addAndMakeVisible (valueLabel);

    plusButton.addMouseListener (this, false);
    addAndMakeVisible (plusButton);

    refreshColours();
    updateText();
}

StepperControl::~StepperControl()
{
    // Stopping the timer first keeps timerCallback from stepping a half-destroyed control; the
    // listeners added in the constructor are removed before the children go.
    stopTimer();
    minusButton.removeMouseListener (this);
    valueLabel.removeMouseListener (this);
    plusButton.removeMouseListener (this);
}

void StepperControl::refreshColours()
{
    // Colours come from the palette for this component, so a theme switch through
    // lookAndFeelChanged recolours both buttons and the label.
    const auto& p = paletteOf (*this);
    for (auto* button : { &minusButton, &plusButton })
    {
        button->setColour (juce::TextButton::buttonColourId, p.control);
        button->setColour (juce::TextButton::textColourOffId, p.text);
    }
    valueLabel.setColour (juce::Label::textColourId, p.text);
    repaint();
}

void StepperControl::lookAndFeelChanged() { refreshColours(); }

double StepperControl::clampToRange (double v) const noexcept
{
    // A value below the minimum, or NaN (its comparison is false), becomes the minimum. With range
    // 1..8, 10 gives 8 and 0 gives 1.
    return v >= minimum ? juce::jmin (maximum, v) : minimum;
}

void StepperControl::setRange (double newMinimum, double newMaximum, double newStep)
{
    minimum = newMinimum;
    maximum = newMaximum;
    step = newStep;
    // Shrinking the range pulls the current value inside it without calling onValueChange; the
    // label is rewritten only if the value moved.
    const double clamped = clampToRange (value);
    if (clamped != value)
    {
        value = clamped;
        updateText();
    }
}

void StepperControl::setValue (double newValue, bool notify)
{
    const double clamped = clampToRange (newValue);
    // An unchanged value returns early: at a limit, a further press neither rewrites the label nor
    // reports a change.
    if (clamped == value)
        return;
    value = clamped;
    updateText();
    if (notify && onValueChange)
        onValueChange (value);
}

void StepperControl::updateText()
{
    char buffer[32];
    // valueFormat must take one double; snprintf cuts text longer than 31 bytes to fit the buffer.
    std::snprintf (buffer, sizeof (buffer), valueFormat.toRawUTF8(), value);
    valueLabel.setText (juce::String::fromUTF8 (buffer), juce::dontSendNotification);
}

void StepperControl::stepBy (int direction)
{
    // The sum may leave the range; setValue clamps it and notifies.
    setValue (value + direction * step, true);
}

//==============================================================================
void StepperControl::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &minusButton || e.eventComponent == &plusButton)
    {
        // The first step happens on the press itself; the timer adds repeats only while the button
        // stays down.
        repeatDirection = e.eventComponent == &plusButton ? 1 : -1;
        stepBy (repeatDirection);
        repeatInterval = 400;
        startTimer (repeatInterval);
    }
    else if (e.eventComponent == &valueLabel)
    {
        // Drags are measured from the value at the press, so the whole drag maps to one offset
        // instead of adding up per event.
        dragStartValue = value;
    }
}

void StepperControl::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &minusButton || e.eventComponent == &plusButton)
    {
        // Releasing either button ends the auto-repeat.
        stopTimer();
        repeatDirection = 0;
    }
}

void StepperControl::mouseDrag (const juce::MouseEvent& e)
{
    // A step of zero or less is ignored here, since the line below divides by it.
    if (e.eventComponent != &valueLabel || step <= 0.0)
        return;
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    // Dragging up (negative dy) raises the value by half a step per pixel, then snaps to a
    // multiple of step. With step 1, start 4 and 6 pixels up: 4 + 3 = 7.
    setValue (std::round ((dragStartValue - step * dy * 0.5) / step) * step, true);
}

void StepperControl::timerCallback()
{
    stepBy (repeatDirection);
    // Each repeat is 0.7 times the previous interval, floored at 30 ms: 400, 280, 196, 137, 95,
    // 66, 46, 32, then 30 from there on.
    repeatInterval = juce::jmax (30, (int) (repeatInterval * 0.7));
    startTimer (repeatInterval);
}

//==============================================================================
void StepperControl::resized()
{
    auto area = getLocalBounds();
    // Each button takes 25 pixels, or whatever width is left when the control is narrower, and the
    // label gets the middle.
    minusButton.setBounds (area.removeFromLeft (juce::jmin (25, area.getWidth())));
    plusButton.setBounds (area.removeFromRight (juce::jmin (25, area.getWidth())));
    valueLabel.setBounds (area);
}

void StepperControl::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    // The box spans the label between the two 25-pixel buttons; the half-pixel offsets put the
    // 1-pixel outline on pixel centres. For width 120: w = 69, box from 25.5 to 94.5.
    const float w = juce::jmax (0.0f, juce::jmax (0.0f, (float) getWidth() - 50.0f) - 1.0f);
    const float h = juce::jmax (0.0f, (float) getHeight() - 1.0f);
    // Too small to show a box (width 51 or less, or height 1 or less): nothing is drawn.
    if (w <= 0.0f || h <= 0.0f)
        return;
    const juce::Rectangle<float> box (25.5f, 0.5f, w, h);
    g.setColour (p.control);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (p.controlOutline);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);
}

} // namespace tindra
