/*
 * Draws the normal text-button body, then two crossing lines in the palette's text colour over its
 * centre.
 */
#include "tabs/CrossIconButton.h"
#include "editor/TindraLookAndFeel.h"

namespace tindra
{

void CrossIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);

    const auto b = getLocalBounds();
    const float cx = (float) b.getX() + 0.5f * (float) b.getWidth();
    const float cy = (float) b.getY() + 0.5f * (float) b.getHeight();
    // The arm length follows the width, so a 40 px button gets a cross spanning about 14 px.
    const float r = 0.18f * (float) b.getWidth();

    g.setColour (paletteOf (*this).text);
    g.drawLine (cx - r, cy - r, cx + r, cy + r, 1.4f);
    g.drawLine (cx + r, cy - r, cx - r, cy + r, 1.4f);
}

} // namespace tindra
