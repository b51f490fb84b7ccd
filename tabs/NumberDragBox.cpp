/*
 * Holds an integer kept within minimum and maximum. The setters clamp silently, while drags and
 * double-clicks go through changeTo, which repaints and calls onValueChange only when the value
 * really changes.
 */
#include "tabs/NumberDragBox.h"

#include <cmath>

namespace tindra
{

NumberDragBox::NumberDragBox()
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

NumberDragBox::~NumberDragBox() = default;

void NumberDragBox::setRange (int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
    // Narrowing the range pulls the current value inside it without notifying.
    const int clamped = clampToRange (value);
    if (clamped != value)
    {
        value = clamped;
        repaint();
    }
}

void NumberDragBox::setValue (int newValue)
{
    const int clamped = clampToRange (newValue);
    if (clamped == value)
        return;
    value = clamped;
    repaint();
}

void NumberDragBox::changeTo (int newValue)
{
    // changeTo does not clamp; both of its callers clamp first.
    if (newValue == value)
        return;
    value = newValue;
    repaint();
    if (onValueChange)
        onValueChange (value);
}

//==============================================================================
void NumberDragBox::mouseDown (const juce::MouseEvent& e)
{
    dragStartY = e.position.y;
    // Drags are measured from the press position and from the value at that moment, so rounding
    // does not add up over many small moves.
    valueAtDragStart = value;
    isDragging = false;
}

void NumberDragBox::mouseDrag (const juce::MouseEvent& e)
{
    // Screen y grows downward, so d is positive when dragging up.
    const float d = dragStartY - e.position.y;
    // Movements under four pixels, such as those of a plain click, do nothing; once past the
    // threshold, the box keeps following even back inside it.
    if (! isDragging && std::abs (d) < dragThreshold)
        return;

    isDragging = true;
    // Halves round away from zero: six pixels up is one unit, six down minus one.
    const long units = std::lround (d / pixelsPerUnit);
    // long, so that a huge drag cannot overflow an int before clamping. For example, a start value
    // of 5 and a drag of 30 pixels up gives 2.5, which rounds to 3, giving 8.
    const long n = (long) valueAtDragStart + units;
    changeTo (n < minimum ? minimum : (int) juce::jmin (n, (long) maximum));
}

void NumberDragBox::mouseDoubleClick (const juce::MouseEvent&)
{
    // The target 16 is brought into range: a range of 1 to 8 gives 8, and a range of 20 to 30
    // gives 20.
    changeTo (minimum > doubleClickTarget ? minimum : juce::jmin (maximum, doubleClickTarget));
}

//==============================================================================
void NumberDragBox::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.setColour (textColour);
    g.drawText (juce::String (value), getLocalBounds(), juce::Justification::centred, true);
}

} // namespace tindra
