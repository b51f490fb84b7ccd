/*
 * A grid cell that turns mouse gestures into callbacks and draws whatever step state it is given.
 * The setters store that state and repaint only when it changes. mouseDown records where a gesture
 * starts. mouseDrag treats the gesture as a drag once the pointer passes the threshold, then edits
 * either the volume or the chosen attribute relative to the values at the start. mouseUp fires
 * onClick only for a press that never became a drag. paint draws the off background, then the
 * clipped volume fill, then the marks and the label.
 */
#include "tabs/StepButton.h"

#include <algorithm>
#include <cmath>

namespace tindra
{

namespace
{
    /** A volume within 0..1; anything that is not a number reads as full volume,
    as the audio side plays it. */
    float clampVolume (float v) noexcept
    {
        // Non-finite input: NaN and +infinity give 1, and -infinity gives 0.
        if (! std::isfinite (v))
            return std::isnan (v) ? 1.0f : (v > 0.0f ? 1.0f : 0.0f);
        return juce::jlimit (0.0f, 1.0f, v);
    }
} // namespace

StepButton::StepButton()
{
    setOpaque (false);
    setRepaintsOnMouseActivity (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

StepButton::~StepButton() = default;

void StepButton::setOn (bool shouldBeOn)
{
    if (isOn == shouldBeOn)
        return;
    isOn = shouldBeOn;
    repaint();
}

void StepButton::setVolume (float newVolume)
{
    newVolume = clampVolume (newVolume);
    // A change smaller than 0.0001 counts as no change, so pushing the same value again causes no
    // repaint.
    if (std::abs (newVolume - volume) < 0.0001f)
        return;
    volume = newVolume;
    repaint();
}

void StepButton::setAttributes (int chance, int repeats, int nudge)
{
    // Each value goes through clampAttribute with its index, in the order chance, repeats, nudge.
    // That is the same order as the attributes array, so an element-by-element compare tells
    // whether anything changed.
    const int values[numStepAttributes] = { clampAttribute (0, chance), clampAttribute (1, repeats), clampAttribute (2, nudge) };
    if (std::equal (std::begin (values), std::end (values), std::begin (attributes)))
        return;
    std::copy (std::begin (values), std::end (values), std::begin (attributes));
    repaint();
}

void StepButton::setLabel (const juce::String& newLabel)
{
    if (label == newLabel)
        return;
    label = newLabel;
    repaint();
}

//==============================================================================
void StepButton::mouseDown (const juce::MouseEvent& e)
{
    dragStartY = e.position.y;
    volumeAtDragStart = volume;
    // The start value is taken only for the attribute being edited now; volumeAtDragStart is
    // always taken.
    if (edited)
        attributeAtDragStart = attributes[static_cast<int> (*edited)];
    isDragging = false;
}

void StepButton::mouseDrag (const juce::MouseEvent& e)
{
    // d is positive when the pointer has moved up, so an upward drag raises the value.
    const float d = dragStartY - e.position.y;
    if (! isDragging && std::abs (d) < dragThreshold)
        return;

    // Once set, the gesture stays a drag even if the pointer comes back near its start, so mouseUp
    // will not click. This also holds on an unlit cell in attribute mode, where the drag sets
    // nothing.
    isDragging = true;

    if (edited)
    {
        // Attributes belong to lit steps; dragging an unlit cell sets nothing.
        if (! isOn)
            return;
        const int a = static_cast<int> (*edited);
        const auto& info = stepAttributeInfo[a];
        const float span = (float) (info.maximum - info.minimum);
        // The offset is taken from the start value, not from the last event. With a span of 100, a
        // 30-pixel rise adds round(30 / 60 × 100) = 50 to the value the press began with.
        const int value = clampAttribute (a, attributeAtDragStart + juce::roundToInt (d / pixelsForFullRange * span));
        if (value != attributes[a])
        {
            attributes[a] = value;
            repaint();
        }
        // This runs on every drag event past the threshold, even when the value did not change.
        if (onAttributeChange)
            onAttributeChange (*edited, value);
        return;
    }

    // Starting from 0.4, a 30-pixel rise gives 0.4 + 0.5 = 0.9; any result is clamped to 0..1.
    const float v = clampVolume (volumeAtDragStart + d / pixelsForFullRange);
    if (std::abs (v - volume) >= 0.0001f)
    {
        volume = v;
        repaint();
    }
    if (onVolumeChange)
        onVolumeChange (volume);
}

void StepButton::mouseUp (const juce::MouseEvent&)
{
    // A press that moved less than dragThreshold still counts as a click.
    if (isDragging)
        return;
    if (onClick)
        onClick();
}

//==============================================================================
void StepButton::paint (juce::Graphics& g)
{
    constexpr float corner = 6.0f;
    const auto r = getLocalBounds().toFloat();

    g.setColour (offColour);
    g.fillRoundedRectangle (r, corner);

    if (! isOn)
        return;

    const float h = r.getHeight() * volume;
    {
        // The saved state is restored at the end of this block, so the rounded clip does not limit
        // the marks and label drawn afterwards.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path outline;
        outline.addRoundedRectangle (r, corner, corner);
        g.reduceClipRegion (outline);
        g.setColour (onColour);
        g.fillRect (juce::Rectangle<float> (r.getX(), r.getBottom() - h, r.getWidth(), h));
    }

    // The marks in the label colour over the fill, in the fill's colour above it.
    const auto filled = juce::Rectangle<float> (r.getX(), r.getBottom() - h, r.getWidth(), h);
    for (const bool overFill : { true, false })
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The two passes clip to opposite sides of the fill line, so a mark that crosses the line
        // changes colour where it crosses.
        g.reduceClipRegion ((overFill ? filled : r.withBottom (filled.getY())).getSmallestIntegerContainer());
        g.setColour (overFill ? labelColour : onColour);
        paintAttributes (g, r);
    }

    if (label.isNotEmpty())
    {
        g.setFont (juce::Font (juce::jmin (0.55f * (float) getWidth(), 15.0f), juce::Font::plain));
        g.setColour (labelColour);
        g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
    }
}

void StepButton::paintAttributes (juce::Graphics& g, juce::Rectangle<float> r)
{
    const int chance = attributes[static_cast<int> (StepAttribute::chance)];
    const int repeats = attributes[static_cast<int> (StepAttribute::repeats)];
    const int nudge = attributes[static_cast<int> (StepAttribute::nudge)];

    if (chance < 100)
    {
        g.setFont (juce::Font (juce::jmin (0.3f * r.getWidth(), 11.0f), juce::Font::bold));
        g.drawText (juce::String (chance), r.reduced (3.0f, 2.0f), juce::Justification::topLeft, false);
    }

    if (repeats > 1)
    {
        const float dot = juce::jmax (2.0f, r.getWidth() * 0.09f), gap = dot * 0.8f;
        // The dots are right-aligned 4 pixels from the right edge. For three repeats in a 40-pixel
        // cell, dot = 3.6 and gap = 2.88, so the row is 3 × 3.6 + 2 × 2.88 = 16.56 pixels wide.
        const float width = (float) repeats * dot + (float) (repeats - 1) * gap;
        float x = r.getRight() - 4.0f - width;
        for (int i = 0; i < repeats; ++i, x += dot + gap)
            g.fillEllipse (x, r.getY() + 4.0f, dot, dot);
    }

    if (nudge != 0)
    {
        // A small triangle on the bottom edge, pointing the way the hit moves.
        const float size = juce::jmax (3.0f, r.getWidth() * 0.14f);
        // A nudge of ±50 puts the marker at its farthest position. In a 40-pixel cell, size = 5.6
        // and the travel each way is 20 − 5.6 − 2 = 12.4, so a nudge of 25 moves the marker 6.2
        // pixels right of the centre.
        const float x = r.getCentreX() + (float) nudge / 50.0f * (r.getWidth() * 0.5f - size - 2.0f);
        const float y = r.getBottom() - 3.0f - size;
        juce::Path arrow;
        const float direction = nudge < 0 ? -1.0f : 1.0f;
        // The flat side sits at x − direction × size/2 and the tip at x + direction × size/2, so
        // the triangle points left for a negative nudge and right otherwise.
        arrow.addTriangle (x - direction * size * 0.5f, y, x - direction * size * 0.5f, y + size, x + direction * size * 0.5f, y + size * 0.5f);
        g.fillPath (arrow);
    }
}

} // namespace tindra
