#include "tabs/MixerTab.h"
#include "editor/ThemePalette.h"

namespace tindra
{

MixerTab::MixerTab (TindraAudioProcessor& p) : processor (p) {}



void MixerTab::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette->background);
}

} // namespace tindra
