// A processor that outputs silence and an editor that paints one colour, at the
// size Tindra's standalone window opens with.

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
// Editor sized to a fixed 961 by 669 pixels in its constructor; each paint fills the whole area
// with white and draws nothing else.
class EmptyEditor : public juce::AudioProcessorEditor
{
public:
    explicit EmptyEditor (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (961, 669); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
};

// A single stereo output bus, enabled by default, and no input bus; it has one program, and saving
// or restoring state keeps nothing.
class EmptyProcessor : public juce::AudioProcessor
{
public:
    EmptyProcessor() : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}
    const juce::String getName() const override { return "EmptyReference"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // Zeroes every channel of the block, so the host always receives silence; incoming MIDI is
    // accepted but left untouched.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new EmptyEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

// Factory the JUCE wrappers call to create the processor; the caller owns the returned object.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new EmptyProcessor(); }
