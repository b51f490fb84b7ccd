// The processor opens its window here, on the editor's side of the build: the engine
// library itself never sees the editor's headers.

#include "editor/TindraAudioProcessorEditor.h"
#include "engine/TindraAudioProcessor.h"

juce::AudioProcessorEditor* tindra::TindraAudioProcessor::createEditor()
{
    return new TindraAudioProcessorEditor (*this);
}
