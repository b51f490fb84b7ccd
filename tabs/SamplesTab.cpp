#include "tabs/SamplesTab.h"
#include "editor/ThemePalette.h"

namespace tindra
{

SamplesTab::SamplesTab (TindraAudioProcessor& p) : processor (p) {}

void SamplesTab::refreshSlotLabels() {}

void SamplesTab::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette->background);
}

} // namespace tindra
