#pragma once

#include "tabs/PageContext.h"
#include "tabs/PageVisibility.h"
#include "tabs/StepperControl.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tindra
{

class TindraAudioProcessor;

/** Routing switches, polyrhythm and its phase, the theme, every lane's MIDI channel,
    note, mute and solo, the hat choke, the MIDI In channel, and the links to the manual
    and to Quillfern. */
class SettingsTab : public juce::Component,
                    private juce::Timer
{
public:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    static constexpr int syncIntervalMs = 100;

    SettingsTab (TindraAudioProcessor&, PageContext&);
    ~SettingsTab() override;

    /** Shows the stored theme on the theme button: 0 "Light", 1 "Dark" (clamped). */
    void showTheme (int theme);

    /** Mirrors the note parameters, the polyrhythm flags and the hat choke; the 10 Hz timer calls it. */
    void syncFromProcessor();
    void timerTick() { timerCallback(); }

    /** "C4" for 60, with sharps. */
    static juce::String noteName (int note);

    /** The manual that the build puts beside a plug-in or app binary: in the folder of
        the binary (LV2 bundle, standalone app) or in the bundle's Contents/Resources
        (VST3); a file that does not exist when there is none. */
    static juce::File findLocalManual (const juce::File& binary);
    /** The local manual of this binary, else the manual on the web. */
    static juce::URL manualUrl();
    static constexpr const char* webManualAddress = "https://quillfern.com/tindra/manual";
    static constexpr const char* makerAddress = "https://quillfern.com";

    // What tests and tools reach directly.
    juce::ToggleButton& getMidiInToggle() noexcept { return midiInToggle; }
    juce::ToggleButton& getMidiOutToggle() noexcept { return midiOutToggle; }
    juce::ToggleButton& getAudioOutToggle() noexcept { return audioOutToggle; }
    juce::ToggleButton& getPolyrhythmToggle() noexcept { return polyrhythmToggle; }
    juce::TextButton& getPhaseButton() noexcept { return phaseButton; }
    juce::ToggleButton& getChokeToggle() noexcept { return chokeToggle; }
    juce::ComboBox& getMidiInChannelBox() noexcept { return midiInChannelBox; }
    juce::TextButton& getThemeButton() noexcept { return themeButton; }
    juce::ComboBox& getChannelBox (int lane) { return rows[lane].channelBox; }
    StepperControl& getNoteStepper (int lane) { return rows[lane].noteStepper; }
    juce::Label& getNoteNameLabel (int lane) { return rows[lane].noteNameLabel; }
    juce::TextButton& getMuteButton (int lane) { return rows[lane].muteButton; }
    juce::TextButton& getSoloButton (int lane) { return rows[lane].soloButton; }
    juce::HyperlinkButton& getManualLink() noexcept { return manualLink; }
    juce::HyperlinkButton& getMakerLink() noexcept { return makerLink; }
    juce::Label& getOrLabel() noexcept { return orLabel; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void visibilityChanged() override;

private:
    struct LaneRow
    {
        juce::Label nameLabel, chLabel, noteLabel, noteNameLabel;
        juce::ComboBox channelBox;
        StepperControl noteStepper;
        juce::TextButton muteButton { "M" }, soloButton { "S" };
        std::unique_ptr<ComboBoxAttachment> channelAttachment;
        std::unique_ptr<ButtonAttachment> muteAttachment, soloAttachment;
        juce::AudioParameterInt* noteParameter = nullptr;
        int shownNote = -1; // the note whose name the label shows
    };

    void timerCallback() override;
    void refreshColours();
    void post (const juce::String& text, const juce::String& helpKey);
    void routingClicked (juce::ToggleButton&, const char* name, const char* helpKey);
    void polyrhythmClicked();
    void phaseClicked();
    void chokeClicked();
    void midiInChannelChanged();
    void themeClicked();
    void channelChanged (int lane);
    void noteChanged (int lane, double value);
    void muteClicked (int lane);
    void soloClicked (int lane);
    juce::String phaseText() const;

    TindraAudioProcessor& processor;
    PageContext& context;

    juce::ToggleButton midiInToggle { "MIDI In" }, midiOutToggle { "MIDI Out" }, audioOutToggle { "Audio Out" };
    std::unique_ptr<ButtonAttachment> midiInAttachment, midiOutAttachment, audioOutAttachment;
    juce::ToggleButton polyrhythmToggle { "Polyrhythm" };
    juce::TextButton phaseButton, themeButton;
    juce::ToggleButton chokeToggle { "Choke hats" };
    juce::Label routingLabel, themeLabel, orLabel, soundLabel, chokeCaption;
    juce::Label midiInLabel, midiInChannelLabel;
    juce::ComboBox midiInChannelBox; // item id = channel + 1; channel 0 is Omni
    LaneRow rows[8];
    juce::HyperlinkButton manualLink, makerLink;
    juce::Rectangle<int> topPanel, tablePanel, linkPanel;

    PageVisibility onScreen; // asked by the timer

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsTab)
};

} // namespace tindra
