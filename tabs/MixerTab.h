#pragma once

#include "engine/LaneTable.h"
#include "tabs/MeterFader.h"
#include "tabs/PageContext.h"
#include "tabs/PageVisibility.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace tindra
{

class TindraAudioProcessor;

/** The Mixer page: eight lane strips (EQ, fader with meter, pan, mute, solo) and
    the master strip (EQ, glue compressor, fader with meter). Every control is bound
    to its parameter; the page adds the layout, the colours, the meters and a
    message for every change. */
class MixerTab : public juce::Component,
                 private juce::Timer
{
public:
    MixerTab (TindraAudioProcessor&, PageContext&);
    ~MixerTab() override;

    enum Band
    {
        low,
        mid,
        high
    };

    /** One meter tick: reads and resets the processor's nine meter levels and runs the
        ballistics; only faders whose shown level changed repaint. The 30 Hz timer runs
        it while the page is showing. */
    void timerTick();

    /** Pan text: "C", "L 35", "R 100". */
    static juce::String panText (double value);

    /** EQ text: "+0.0 dB", "-12.0 dB". */
    static juce::String eqText (double decibels);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // What tests reach directly.
    MeterFader& getLaneFader (int lane) { return laneFaders[(size_t) lane]; }
    MeterFader& getMasterFader() noexcept { return masterFader; }
    juce::Slider& getPanKnob (int lane) { return panKnobs[(size_t) lane]; }
    juce::Slider& getLaneEqKnob (int lane, Band band) { return laneEqKnobs[(size_t) band][(size_t) lane]; }
    juce::Slider& getMasterEqKnob (Band band) { return masterEqKnobs[(size_t) band]; }
    juce::Slider& getCompKnob() noexcept { return compKnob; }
    juce::TextButton& getMuteButton (int lane) { return muteButtons[(size_t) lane]; }
    juce::TextButton& getSoloButton (int lane) { return soloButtons[(size_t) lane]; }
    float getMeterHold (int strip) const { return meterHold[(size_t) strip]; }
    juce::Label& getDestinationLabel (int lane) { return destinationLabels[(size_t) lane]; }

    /** Shows under each lane's name where the lane plays (the main output or its own); the
        timer runs it, so a layout the host changes shows within a tick. */
    void refreshDestinations();

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    static constexpr int numStrips = numLanes + 1;

    void timerCallback() override;
    void setUpLaneStrip (int lane);
    void setUpMasterStrip();
    void refreshColours();
    void setUpKnob (juce::Slider&);
    void setUpLabel (juce::Label&, const juce::String& text, bool bold = false);
    void post (const juce::Component& source, const juce::String& text, const juce::String& helpKey, bool always);

    TindraAudioProcessor& processor;
    PageContext& context;

    // Lane strips: controls first, so that their attachments (below) go first.
    std::array<MeterFader, numLanes> laneFaders;
    std::array<juce::Slider, numLanes> panKnobs;
    std::array<std::array<juce::Slider, numLanes>, 3> laneEqKnobs; // [band][lane]
    std::array<juce::Label, numLanes> nameLabels, highLabels, midLabels, lowLabels, volLabels, panLabels;
    std::array<juce::TextButton, numLanes> muteButtons, soloButtons;
    std::array<juce::Label, numLanes> destinationLabels; // "Main", "Out 2": hidden in the standalone app
    int shownLayout = -1;                                // which lane outputs the labels show (bit 0: shown at all)

    std::array<std::unique_ptr<SliderAttachment>, numLanes> volAttachments, panAttachments;
    std::array<std::array<std::unique_ptr<SliderAttachment>, numLanes>, 3> laneEqAttachments;
    std::array<std::unique_ptr<ButtonAttachment>, numLanes> muteAttachments, soloAttachments;

    // Master strip.
    MeterFader masterFader;
    std::array<juce::Slider, 3> masterEqKnobs; // [band]
    juce::Slider compKnob;
    juce::Label masterLabel, masterVolLabel, masterLowLabel, masterMidLabel, masterHighLabel, compLabel;

    std::unique_ptr<SliderAttachment> masterVolAttachment, compAttachment;
    std::array<std::unique_ptr<SliderAttachment>, 3> masterEqAttachments;

    // Held meter levels: the eight lanes, then the master.
    std::array<float, numStrips> meterHold {};

    PageVisibility onScreen; // asked by the timer

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerTab)
};

} // namespace tindra
