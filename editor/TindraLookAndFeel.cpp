/*
 * Draws the standard widgets and Tindra's panels in the colours of one theme palette. setPalette
 * keeps the palette's address and copies its colours into the inherited colour table: buttons,
 * combo boxes and menus then read the table through findColour, while the rotary slider, the tabs
 * and drawPanel read the palette directly. paletteOf lets any component find the palette of the
 * look-and-feel it is drawn with. The palette is read on every paint, so it must stay alive as
 * long as this look-and-feel draws with it.
 */
#include "editor/TindraLookAndFeel.h"

namespace tindra
{

const ThemePalette& paletteOf (const juce::Component& component)
{
    // The light palette is the fallback whenever the component's look-and-feel is not a
    // TindraLookAndFeel.
    if (auto* tindra = dynamic_cast<const TindraLookAndFeel*> (&component.getLookAndFeel()))
        return tindra->getPalette();
    return lightPalette;
}

void TindraLookAndFeel::setPalette (const ThemePalette& newPalette)
{
    // Only the address is stored, not a copy of the palette.
    palette = &newPalette;
    const auto& p = *palette;
    setUsingNativeAlertWindows (true);
    // setColourScheme rewrites the base colours, so it has to come before the setColour calls
    // below; run after them, it would undo their overrides.
    setColourScheme (p.isDark ? getDarkColourScheme() : getLightColourScheme());

    setColour (juce::ResizableWindow::backgroundColourId, p.background);
    setColour (juce::Label::textColourId, p.text);
    setColour (juce::TextButton::buttonColourId, p.control);
    setColour (juce::TextButton::textColourOffId, p.text);
    setColour (juce::TextButton::textColourOnId, p.text);
    setColour (juce::ComboBox::backgroundColourId, p.control);
    setColour (juce::ComboBox::outlineColourId, p.controlOutline);
    setColour (juce::ComboBox::arrowColourId, p.controlOutline);
    setColour (juce::ComboBox::textColourId, p.text);
    setColour (juce::PopupMenu::backgroundColourId, p.panel);
    setColour (juce::PopupMenu::textColourId, p.text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.accent);
    // Black or white text over the accent highlight, so that highlighted menu items stay readable
    // in either theme.
    setColour (juce::PopupMenu::highlightedTextColourId, p.isDark ? juce::Colour (0xff000000) : juce::Colour (0xffffffff));
    setColour (juce::TabbedComponent::outlineColourId, p.text);
}

//==============================================================================
void TindraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    // A disabled button is drawn at half alpha. A pressed button shifts its colour further than a
    // hovered one (0.2 against 0.05).
    auto colour = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    if (down)
        colour = colour.contrasting (0.2f);
    else if (highlighted)
        colour = colour.contrasting (0.05f);

    const auto bounds = button.getLocalBounds().toFloat();
    // Insetting by half a pixel puts the 1 px outline on pixel centres. jmax stops a button
    // smaller than 1 px from producing a negative size.
    const juce::Rectangle<float> shape (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                        juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                        juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    constexpr float corner = 6.0f;
    const auto outline = button.findColour (juce::ComboBox::outlineColourId);

    if (button.isConnectedOnLeft() || button.isConnectedOnRight() || button.isConnectedOnTop() || button.isConnectedOnBottom())
    {
        const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
        const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();
        juce::Path path;
        // A corner is rounded only when neither of its two sides is connected. For example, a
        // button connected on the left alone gets square top-left and bottom-left corners and
        // rounded right corners.
        path.addRoundedRectangle (shape.getX(), shape.getY(), shape.getWidth(), shape.getHeight(), corner, corner,
                                  ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
        g.setColour (colour);
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.setColour (colour);
        g.fillRoundedRectangle (shape, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (shape, corner, 1.0f);
    }
}

juce::Font TindraLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return standardFont(); }

juce::Path TindraLookAndFeel::makeStar (juce::Rectangle<float> area)
{
    // The outer radius is 0.27 of the shorter side and the inner radius is 0.45 of that. A 24×20
    // button gives an outer radius of 5.4 and an inner radius of 2.43, centred in the button.
    const float outer = 0.27f * juce::jmin (area.getWidth(), area.getHeight());
    juce::Path star;
    star.addStar (area.getCentre(), 5, 0.45f * outer, outer, 0.0f);
    return star;
}

void TindraLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId)
                            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    g.setColour (colour);

    // The literal text "*" is drawn as a filled star instead, in the same colour as text would be,
    // including the half alpha when disabled.
    if (button.getButtonText() == "*")
    {
        g.fillPath (makeStar (button.getLocalBounds().toFloat()));
        return;
    }

    g.setFont (standardFont());
    // The vertical inset is 30% of the height, capped at 4. A 10 px button gets 3 and a 24 px
    // button gets 4. The text area keeps 3 px clear at each side.
    const int yIndent = juce::jmin (4, juce::roundToInt (button.getHeight() * 0.3f));
    g.drawFittedText (button.getButtonText(), 3, yIndent, button.getWidth() - 6, button.getHeight() - yIndent * 2,
                      juce::Justification::centred, 1);
}

//==============================================================================
juce::Font TindraLookAndFeel::getPopupMenuFont() { return standardFont(); }

juce::Component* TindraLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // The menu is placed inside the target's top-level component, so it opens within the plug-in
    // window; without a target, the base class chooses.
    if (auto* target = options.getTargetComponent())
        return target->getTopLevelComponent();
    return LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

void TindraLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 3.0f, 1.0f);
}

juce::Font TindraLookAndFeel::getComboBoxFont (juce::ComboBox&) { return standardFont(); }

void TindraLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label fills the box except for the 1 px outline.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options TindraLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The popup opens on the current selection. It is at least as wide as the box, has a single
    // column, and uses items as tall as the box's label.
    return juce::PopupMenu::Options().withTargetComponent (&box).withInitiallySelectedItem (box.getSelectedId()).withMinimumWidth (box.getWidth()).withMaximumNumColumns (1).withStandardItemHeight (label.getHeight());
}

juce::Font TindraLookAndFeel::getLabelFont (juce::Label&) { return standardFont(); }

//==============================================================================
void TindraLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only vertical sliders that implement CustomLinearSlider draw themselves; every other slider
    // and style gets the standard drawing.
    if (auto* custom = dynamic_cast<CustomLinearSlider*> (&slider); custom != nullptr && style == juce::Slider::LinearVertical)
    {
        custom->drawLinearSlider (g, x, y, width, height, sliderPos);
        return;
    }
    LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void TindraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider&)
{
    // Knobs take their colours from the palette, not from the colour table, so colour ids set on a
    // slider do not change them.
    const auto& p = *palette;
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    const float radius = juce::jmax (0.0f, juce::jmin (area.getWidth(), area.getHeight()) * 0.5f);
    const auto centre = area.getCentre();

    g.setColour (p.control);
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    g.setColour (p.controlOutline);
    g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre), 1.5f);

    // JUCE measures rotary angles clockwise from twelve o'clock, while cos and sin start at three
    // o'clock, hence the quarter-turn shift. With the default angles 1.2π and 2.8π, position 0.5
    // gives 2π − π/2, and the dot lands straight above the centre.
    const float angle = startAngle + position * (endAngle - startAngle) - juce::MathConstants<float>::halfPi;
    const float dot = 0.22f * radius;
    const juce::Point<float> pointer (centre.x + 0.7f * radius * std::cos (angle), centre.y + 0.7f * radius * std::sin (angle));
    g.setColour (p.accent);
    g.fillEllipse (juce::Rectangle<float> (dot * 2.0f, dot * 2.0f).withCentre (pointer));
}

//==============================================================================
int TindraLookAndFeel::getTabButtonOverlap (int) { return 0; }

int TindraLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    // Room for the name plus the 16 px that the outer tabs give up at the ends of the bar.
    const int index = button.getIndex(), numTabs = button.getTabbedButtonBar().getNumTabs();
    // The first and last tabs each need 16 px more; a lone tab is both, so it gets 32. A name 40
    // px wide therefore needs 72 px in the middle of the bar and 88 px at either end.
    const int ends = (index == 0 ? 16 : 0) + (index == numTabs - 1 ? 16 : 0);
    return standardFont().getStringWidth (button.getButtonText().trim()) + 32 + ends;
}

void TindraLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    const auto& p = *palette;
    const int index = button.getIndex();
    const int numTabs = button.getTabbedButtonBar().getNumTabs();
    const bool first = index == 0, last = index == numTabs - 1;

    float x = 0.0f, w = (float) button.getWidth();
    const float h = (float) button.getHeight();
    // These 16 px insets match the extra width counted in getTabButtonBestWidth, so the row of tab
    // shapes is set in 16 px from both ends of the bar.
    if (first)
    {
        x += 16.0f;
        w = juce::jmax (0.0f, w - 16.0f);
    }
    if (last)
        w = juce::jmax (0.0f, w - 16.0f);

    // The tab shape starts 10 px down and is at most 26 px tall. For a 40 px bar it spans y = 10
    // to 36; for a bar under 10 px its height is zero.
    const float top = juce::jmin (h, 10.0f);
    const juce::Rectangle<float> shape (x, top, w, juce::jmin (h - top, 26.0f));

    juce::Path path;
    // Only the outer corners of the row are rounded: the first tab's left corners and the last
    // tab's right corners.
    path.addRoundedRectangle (shape.getX(), shape.getY(), shape.getWidth(), shape.getHeight(), 6.0f, 6.0f,
                              first, last, first, last);

    auto fill = button.isFrontTab() ? p.panel : p.control.withMultipliedSaturation (0.9f);
    if (! button.isFrontTab() && isMouseOver)
        fill = fill.contrasting (0.05f);
    g.setColour (fill);
    g.fillPath (path);
    g.setColour (p.isDark ? p.controlOutline : p.border);
    g.strokePath (path, juce::PathStrokeType (1.0f));

    // In the light theme the front and back fills are both white: an accent bar
    // under the name tells which page is showing, in both themes alike.
    if (button.isFrontTab() && shape.getWidth() > 12.0f)
    {
        g.setColour (p.accent);
        g.fillRoundedRectangle (shape.getX() + 6.0f, shape.getBottom() - 4.0f, shape.getWidth() - 12.0f, 2.0f, 1.0f);
    }

    g.setColour (p.text);
    g.setFont (standardFont());
    g.drawText (button.getButtonText(), shape.toNearestInt(), juce::Justification::centred, false);
}

juce::Font TindraLookAndFeel::getTabButtonFont (juce::TabBarButton&, float) { return standardFont(); }

void TindraLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) {}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const ThemePalette& palette)
{
    // Nothing is drawn when the repaint does not reach the panel at all.
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    // The border lies within 3 pixels of the edge and the rounded corners within 8 pixels of
    // each corner; a repaint (whatever its pieces) that touches none of them sees only the
    // plain inside.
    g.setColour (palette.panel);
    const auto outer = area.getSmallestIntegerContainer();
    constexpr int line = 3, corner = 8;
    // The four strips run 3 px deep along each edge of the pixel-aligned bounds.
    bool touchesEdge = g.clipRegionIntersects (outer.withHeight (line))
                       || g.clipRegionIntersects (outer.withTop (outer.getBottom() - line))
                       || g.clipRegionIntersects (outer.withWidth (line))
                       || g.clipRegionIntersects (outer.withLeft (outer.getRight() - line));
    // Each corner is tested with a 16×16 square centred on it. For a panel at (0,0), the top-left
    // test covers (−8,−8) to (8,8).
    for (const auto& at : { outer.getTopLeft(), outer.getTopRight(), outer.getBottomLeft(), outer.getBottomRight() })
        touchesEdge = touchesEdge || g.clipRegionIntersects (juce::Rectangle<int> (corner * 2, corner * 2).withCentre (at));
    if (! touchesEdge)
    {
        // A plain rectangle fill is enough here, because the clip lies wholly inside the border
        // and corners; it gives the same pixels as the rounded fill.
        g.fillRect (outer);
        return;
    }

    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (palette.border);
    // Reducing by half a pixel puts the 1 px border on pixel centres inside the area.
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);
}

} // namespace tindra
