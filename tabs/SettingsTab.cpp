#include "tabs/SettingsTab.h"
#include "editor/ThemePalette.h"

namespace tindra
{

SettingsTab::SettingsTab (TindraAudioProcessor& p) : processor (p) {}

void SettingsTab::showTheme (int) {}

void SettingsTab::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette->background);
}

} // namespace tindra
