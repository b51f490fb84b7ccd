/*
 * Defines the light and dark colour sets, with their values in the order of ThemePalette's fields,
 * starting with isDark. paletteForTheme returns dark only for theme 1; any other number, including
 * out-of-range ones, gets light.
 */
#include "editor/ThemePalette.h"

namespace tindra
{

const ThemePalette lightPalette {
    false,
    juce::Colour (0xffffffff), juce::Colour (0xffffffff), juce::Colour (0xffa8b8d4),
    juce::Colour (0xffffffff), juce::Colour (0xff7090b8), juce::Colour (0xff2070d0),
    juce::Colour (0xff1f3a5c), juce::Colour (0xffe6ecf5), juce::Colour (0xff4ab86b),
    juce::Colour (0xff90a0b8)
};

const ThemePalette darkPalette {
    true,
    juce::Colour (0xff323e44), juce::Colour (0xff202036), juce::Colour (0xff404060),
    juce::Colour (0xff3a3a5c), juce::Colour (0xff555577), juce::Colour (0xff00d4ff),
    juce::Colour (0xffc8c8d8), juce::Colour (0xff2e2e4a), juce::Colour (0xff5ec77d),
    juce::Colour (0xff7a7a92)
};

const ThemePalette& paletteForTheme (int theme) noexcept
{
    return theme == 1 ? darkPalette : lightPalette;
}

} // namespace tindra
