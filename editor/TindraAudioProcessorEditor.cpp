#include "editor/TindraAudioProcessorEditor.h"
#include "engine/TindraAudioProcessor.h"

namespace tindra
{

TindraAudioProcessorEditor::TindraAudioProcessorEditor (TindraAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    playButton.setButtonText (processor.standalonePlaying.load() ? "Stop" : "Play");
    playButton.onClick = [this] { togglePlay(); };
    if (processor.isStandalone())
        addAndMakeVisible (playButton);

    setSize (960, 600);
}

TindraAudioProcessorEditor::~TindraAudioProcessorEditor()
{
    processor.onStateRestored = nullptr;
}

void TindraAudioProcessorEditor::togglePlay()
{
    const bool play = ! processor.standalonePlaying.load();
    processor.setStandalonePlaying (play);
    playButton.setButtonText (play ? "Stop" : "Play");
}

void TindraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e2127));
    g.setColour (juce::Colour (0xffe6e6e6));
    g.setFont (28.0f);
    g.drawFittedText ("Tindra", getLocalBounds().removeFromTop (getHeight() / 2), juce::Justification::centredBottom, 1);
    g.setFont (15.0f);
    g.drawFittedText ("Quillfern", getLocalBounds().removeFromBottom (getHeight() / 2).reduced (0, 8),
                      juce::Justification::centredTop, 1);
}

void TindraAudioProcessorEditor::resized()
{
    playButton.setBounds (getLocalBounds().removeFromTop (48).reduced (10).removeFromLeft (90));
}

} // namespace tindra
