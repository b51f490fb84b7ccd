#include "tabs/ArrangerTab.h"
#include "editor/ThemePalette.h"

namespace tindra
{

ArrangerTab::ArrangerTab (TindraAudioProcessor& p) : processor (p) {}

void ArrangerTab::chainChanged() {}

void ArrangerTab::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette->background);
}

} // namespace tindra
