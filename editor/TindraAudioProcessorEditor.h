#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tindra
{

class TindraAudioProcessor;

/** The plug-in window. */
class TindraAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TindraAudioProcessorEditor (TindraAudioProcessor&);
    ~TindraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    TindraAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TindraAudioProcessorEditor)
};

} // namespace tindra
