#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tindra
{

/** The colours of one theme, by role. */
struct ThemePalette
{
    bool isDark;
    juce::Colour background;     // editor and window background, tab colours
    juce::Colour panel;          // message strip, dialog card, popup menus, front tab
    juce::Colour border;         // strip and card outlines
    juce::Colour control;        // button, combo-box and knob bodies, back tabs
    juce::Colour controlOutline; // control outlines and knob rings
    juce::Colour accent;         // highlights, knob pointer, slider tracks
    juce::Colour text;           // all normal text
    juce::Colour inset;          // text fields, empty step cells, slider backgrounds
    juce::Colour toggleOn;       // toggle buttons that are on
    juce::Colour textDim;        // secondary labels
};

extern const ThemePalette lightPalette;
extern const ThemePalette darkPalette;

/** Persistent warnings are red in both themes. */
const juce::Colour warningColour { 0xffff4040 };

/** The palette of a stored theme number: 1 is dark, anything else light. */
const ThemePalette& paletteForTheme (int theme) noexcept;

} // namespace tindra
