#include "tabs/EjectIconButton.h"
#include "editor/TindraLookAndFeel.h"

namespace tindra
{

void EjectIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);

    const auto b = getLocalBounds();
    const float h = (float) b.getHeight();
    const float cx = (float) b.getX() + 0.5f * (float) b.getWidth();
    const float r = 0.2f * (float) b.getWidth();

    // A triangle 0.28 h high over a bar 0.1 h high, 0.06 h apart, the group centred vertically.
    const float top = (float) b.getY() + 0.5f * h - 0.22f * h;
    const float base = top + 0.28f * h;

    juce::Path triangle;
    triangle.addTriangle (cx - r, base, cx + r, base, cx, top);

    g.setColour (paletteOf (*this).text);
    g.fillPath (triangle);
    g.fillRect (juce::Rectangle<float> (cx - r, base + 0.06f * h, 2.0f * r, 0.1f * h));
}

} // namespace tindra
