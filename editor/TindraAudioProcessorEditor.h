#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tindra
{

class TindraAudioProcessor;

/** The plug-in window. For now it shows the product and, in the standalone app,
    a Play/Stop button for the app's own transport. */
class TindraAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TindraAudioProcessorEditor (TindraAudioProcessor&);
    ~TindraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void togglePlay();

    TindraAudioProcessor& processor;
    juce::TextButton playButton { "Play" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TindraAudioProcessorEditor)
};

} // namespace tindra
