/*
 * Draws the window's one-line message strip: a rounded panel with a single label inset 12 by 5 px.
 * The strip and its label ignore the mouse, so clicks fall through to whatever lies beneath.
 * setText leaves the label untouched when both the text and the colour already match.
 */
#include "editor/MessageStrip.h"
#include "editor/TindraLookAndFeel.h"

namespace tindra
{

MessageStrip::MessageStrip()
{
    label.setJustificationType (juce::Justification::centredLeft);
    label.setMinimumHorizontalScale (1.0f);
    label.setInterceptsMouseClicks (false, false);
    setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void MessageStrip::setText (const juce::String& text, juce::Colour colour)
{
    if (label.getText() == text && label.findColour (juce::Label::textColourId) == colour)
        return;
    label.setColour (juce::Label::textColourId, colour);
    label.setText (text, juce::dontSendNotification);
}

void MessageStrip::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (p.panel);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (p.border);
    // The outline is inset by half a pixel so the 1 px stroke stays inside the bounds; jmax stops
    // the size from going negative on a tiny strip.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f), 6.0f, 1.0f);
}

void MessageStrip::resized()
{
    label.setBounds (getLocalBounds().reduced (12, 5));
}

} // namespace tindra
