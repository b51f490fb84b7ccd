#include "tabs/StepButton.h"

#include <cmath>

namespace tindra
{

namespace
{
/** A volume within 0..1; anything that is not a number reads as full volume,
    as the audio side plays it. */
float clampVolume (float v) noexcept
{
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
    if (std::abs (newVolume - volume) < 0.0001f)
        return;
    volume = newVolume;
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
    isDragging = false;
}

void StepButton::mouseDrag (const juce::MouseEvent& e)
{
    const float d = dragStartY - e.position.y;
    if (! isDragging && std::abs (d) < dragThreshold)
        return;

    isDragging = true;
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
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path outline;
        outline.addRoundedRectangle (r, corner, corner);
        g.reduceClipRegion (outline);
        g.setColour (onColour);
        g.fillRect (juce::Rectangle<float> (r.getX(), r.getBottom() - h, r.getWidth(), h));
    }

    if (label.isNotEmpty())
    {
        g.setFont (juce::Font (juce::jmin (0.55f * (float) getWidth(), 15.0f), juce::Font::plain));
        g.setColour (labelColour);
        g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
    }
}

} // namespace tindra
