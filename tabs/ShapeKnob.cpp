/*
 * A rotary slider that sets its own sweep and drag feel and paints its own face. The constructor
 * fixes the arc and the drag sensitivity. mouseDown picks coarse or fine drag for each gesture.
 * setDefault stores the one value used both by the double-click reset and by the painted arc's
 * rest point. paint looks up the palette of the component each time it runs.
 */
#include "tabs/ShapeKnob.h"
#include "editor/ThemePalette.h"
#include "editor/TindraLookAndFeel.h"

namespace tindra
{

ShapeKnob::ShapeKnob()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The sweep runs clockwise from 1.25π (lower left) to 2.75π (lower right), which is 270° with
    // the gap at the bottom. Passing true stops a drag at the ends instead of letting it wrap
    // round.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    setMouseDragSensitivity (normalDragPixels);
    setScrollWheelEnabled (true);
}

void ShapeKnob::setDefault (double value)
{
    defaultValue = value;
    setDoubleClickReturnValue (true, value);
}

void ShapeKnob::mouseDown (const juce::MouseEvent& e)
{
    // The speed is chosen at each press, so pressing Shift partway through a drag does not change
    // it: 160 pixels cover the whole range normally, and 1600 with Shift.
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragPixels : normalDragPixels);
    juce::Slider::mouseDown (e);
}

void ShapeKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The base class resets the knob to the value from setDefault when the knob is enabled;
    // onReset runs afterwards, so it sees the reset value.
    juce::Slider::mouseDoubleClick (e);
    if (isEnabled() && onReset != nullptr)
        onReset();
}

void ShapeKnob::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto bounds = getLocalBounds().toFloat().reduced (2.0f);
    const float size = juce::jmin (bounds.getWidth(), bounds.getHeight());
    if (size <= 4.0f)
        return;

    const auto centre = bounds.getCentre();
    const float radius = size * 0.5f;
    const auto rotary = getRotaryParameters();
    const auto angleOf = [&] (double v) {
        const float proportion = (float) valueToProportionOfLength (juce::jlimit (getMinimum(), getMaximum(), v));
        return rotary.startAngleRadians + proportion * (rotary.endAngleRadians - rotary.startAngleRadians);
    };

    // Body, then the ring's track.
    const juce::Rectangle<float> body (centre.x - radius * 0.72f, centre.y - radius * 0.72f, radius * 1.44f, radius * 1.44f);
    g.setColour (p.control);
    g.fillEllipse (body);
    g.setColour (p.controlOutline);
    g.drawEllipse (body, 1.0f);
    const float track = juce::jmax (2.0f, radius * 0.16f);
    // Pulling the arc in by half the stroke width keeps the stroked ring inside the bounds.
    const float arcRadius = radius - track * 0.5f;
    juce::Path ring;
    ring.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotary.startAngleRadians, rotary.endAngleRadians, true);
    g.setColour (p.inset);
    g.strokePath (ring, juce::PathStrokeType (track, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The value's arc from the rest point.
    const double rest = defaultValue > getMinimum() && defaultValue < getMaximum() ? defaultValue : getMinimum();
    // The default is the rest point only when it lies strictly inside the range. A -12..12 knob
    // with default 0 fills from the top centre; a 0..1 knob with default 0 falls back to the
    // minimum and fills from the left end.
    const float from = angleOf (rest), to = angleOf (getValue());
    // This skips a zero-length arc when the value sits on the rest point.
    if (std::abs (to - from) > 0.001f)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, juce::jmin (from, to), juce::jmax (from, to), true);
        g.setColour (p.accent);
        g.strokePath (arc, juce::PathStrokeType (track, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Pointer.
    const float inner = radius * 0.18f, outer = radius * 0.66f;
    // Angle 0 points up and grows clockwise, so the unit vector is (sin, -cos) in screen
    // coordinates, where y grows downward.
    const auto direction = juce::Point<float> (std::sin (to), -std::cos (to));
    g.setColour (p.text);
    g.drawLine ({ centre + direction * inner, centre + direction * outer }, juce::jmax (1.5f, radius * 0.12f));
}

} // namespace tindra
