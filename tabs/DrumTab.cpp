#include "tabs/DrumTab.h"
#include "editor/ThemePalette.h"

namespace tindra
{

DrumTab::DrumTab (TindraAudioProcessor& p) : processor (p) {}

void DrumTab::refreshSteps() {}

void DrumTab::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette->background);
}

} // namespace tindra
