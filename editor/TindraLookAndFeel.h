#pragma once

#include "editor/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

/** Flat, rounded drawing for every standard widget, one 15 px font, and a star
    in place of the button text "*". Each editor has its own, holding the palette of
    that editor's theme; the standard widgets take it through the colour table that
    setPalette writes, and Tindra's own components through paletteOf. */
class TindraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Starts in the light palette. */
    TindraLookAndFeel() { setPalette (lightPalette); }

    /** The one font of all standard widgets. */
    static juce::Font standardFont() { return juce::Font (15.0f, juce::Font::plain); }

    /** Makes a palette this look-and-feel's own and writes it into the colour table. */
    void setPalette (const ThemePalette&);
    const ThemePalette& getPalette() const noexcept { return *palette; }

    //==========================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    int getTabButtonOverlap (int tabDepth) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;

    /** The five-pointed star drawn for the button text "*". */
    static juce::Path makeStar (juce::Rectangle<float> area);

    /** Sliders that draw themselves (the mixer's meter faders) implement this. */
    struct CustomLinearSlider
    {
        virtual ~CustomLinearSlider() = default;
        virtual void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos) = 0;
    };

private:
    const ThemePalette* palette = &lightPalette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TindraLookAndFeel)
};

/** The palette of the editor a component is drawn in, found through its look-and-feel; the
    light palette for a component that has no Tindra look-and-feel (one built alone). */
const ThemePalette& paletteOf (const juce::Component&);

/** One of a page's panels: the panel colour with a one-pixel border and corners of radius 6.
    A repaint that lies inside the panel, clear of its border and corners (a meter, a cell, a
    playing halo), gets the same pixels from a plain fill: rasterising the whole rounded outline
    for it costs several times what it repaints. A panel the repaint misses is not drawn. */
void drawPanel (juce::Graphics&, juce::Rectangle<float> area, const ThemePalette&);

} // namespace tindra
