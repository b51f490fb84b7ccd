#pragma once

#include "editor/InlineDialog.h"
#include "editor/MessageStrip.h"
#include "editor/MuteSoloExclusion.h"
#include "editor/TindraLookAndFeel.h"
#include "tabs/ArrangerTab.h"
#include "tabs/DrumTab.h"
#include "tabs/MixerTab.h"
#include "tabs/PageContext.h"
#include "tabs/SamplesTab.h"
#include "tabs/SettingsTab.h"
#include "tabs/StepperControl.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>

namespace tindra
{

class TindraAudioProcessor;

/** The plug-in window: header (standalone transport and tempo), preset bar,
    five tab pages and the message strip, laid out on one fixed-size content
    component that is scaled uniformly into whatever size the window has. It is
    the pages' PageContext, holds the theme in its own look-and-feel, and keeps
    each lane's mute and solo apart while it is open. */
class TindraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public PageContext,
                                   private juce::Timer
{
public:
    static constexpr int NominalWidth = 1012;
    static constexpr int PluginHeight = 672;
    static constexpr int StandaloneHeight = 704;
    static constexpr int messageTicks = 60;

    explicit TindraAudioProcessorEditor (TindraAudioProcessor&);
    ~TindraAudioProcessorEditor() override;

    int getNominalHeight() const noexcept;

    //==========================================================================
    // Message strip
    void postMessage (const juce::String& text);
    void postHelpMessage (const juce::String& text, const juce::String& helpKey);
    void setWarning (const juce::String& text);
    void refreshStrip();

    //==========================================================================
    // What the pages ask for (PageContext)
    void postMessage (const juce::Component& from, const juce::String& text) override;
    void postHelpMessage (const juce::Component& from, const juce::String& text, const juce::String& helpKey) override;
    void postIfUserAction (const juce::Component& source, const juce::String& text, const juce::String& helpKey) override;
    void beginEdit (const juce::String& name, const juce::String& mergeKey) override;
    void setWarning (const juce::Component& from, const juce::String& text) override;
    void loadSoundIntoSlot (int lane, int slot, const juce::File& file, const juce::Component& from) override;
    /** Stores the theme in the user settings and repaints the window in it. */
    void setTheme (int theme) override;
    bool isExcludingMuteOrSolo() const noexcept override { return muteSolo.isSwitchingOff(); }

    //==========================================================================
    // Themes
    void applyTheme();
    const ThemePalette& getPalette() const noexcept { return lookAndFeel.getPalette(); }

    //==========================================================================
    /** An in-window dialog covering the content, owned by the editor until
        closeInlineDialog; opening another closes the one before. */
    InlineDialog* showInlineDialog (const juce::String& title, const juce::String& message);
    void closeInlineDialog (InlineDialog* dialog);
    InlineDialog* getOpenDialog() const noexcept { return openDialog.get(); }

    /** Re-reads the pages and the missing-samples warning after a preset or a host restore. */
    void refreshFromProcessor();

    //==========================================================================
    // Undo and redo (Ctrl+Z; Ctrl+Shift+Z or Ctrl+Y): each names on the strip what it did.
    void undo();
    void redo();
    bool keyPressed (const juce::KeyPress&) override;

    //==========================================================================
    // Preset bar
    void refreshPresetList();
    void updateSaveButtonText();
    void showSavePresetDialog();

    //==========================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The 30 Hz tick: the message strip's countdown, and the notice of a host save that
        could not carry every sound. */
    void timerCallback() override;

    /** The strip's text when a host save kept count user sounds as paths only. */
    static juce::String soundsLeftOutText (int count);

    // What tests and tools reach directly.
    TindraAudioProcessor& getProcessor() noexcept { return processor; }
    juce::Component& getContent() noexcept { return content; }
    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    MessageStrip& getMessageStrip() noexcept { return messageStrip; }
    const juce::String& getWarning() const noexcept { return warning; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    StepperControl& getBpmStepper() noexcept { return bpmStepper; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    juce::TextButton& getPrevPresetButton() noexcept { return prevPresetButton; }
    juce::TextButton& getNextPresetButton() noexcept { return nextPresetButton; }
    juce::TextButton& getSavePresetButton() noexcept { return savePresetButton; }
    DrumTab& getDrumTab() noexcept { return drumTab; }
    ArrangerTab& getArrangerTab() noexcept { return arrangerTab; }
    SamplesTab& getSamplesTab() noexcept { return samplesTab; }
    MixerTab& getMixerTab() noexcept { return mixerTab; }
    SettingsTab& getSettingsTab() noexcept { return settingsTab; }
    MuteSoloExclusion& getMuteSoloExclusion() noexcept { return muteSolo; }
    int getStoredTheme();
    juce::ComponentBoundsConstrainer* getSizeConstrainer() noexcept { return constrainer.get(); }

    /** The user settings file (theme): <user application data>/Quillfern/Tindra.settings. */
    static juce::PropertiesFile::Options settingsOptions();

private:
    void togglePlay();
    void tempoChanged (double value);
    void presetChosen();
    void stepPreset (int direction);
    // The id and name are copies: closing the dialog destroys the handler that holds them.
    void saveDialogResult (int result, InlineDialog* dialog, juce::String currentId,
                           juce::String currentName, int position);
    void deleteConfirmationResult (int result, InlineDialog* dialog, juce::String currentId,
                                   juce::String currentName, int position);
    void showMissingSamplesWarning();
    bool reportPresetFileError();
    void installRestoreCallback();
    void refreshAfterUndo();
    std::array<juce::Component*, 5> pages() noexcept;
    /** Whether a page's component is in the window now (a hidden tab's page is not). */
    bool isInWindow (const juce::Component& c) const { return content.isParentOf (&c); }

    /** At every press of the mouse anywhere in the window: ends a run of merged edits, and
        gives the keyboard to the editor when the press left it nowhere inside (the step cells
        and lane boxes take no focus), so that the undo keys arrive. */
    struct PressWatcher : public juce::MouseListener
    {
        explicit PressWatcher (TindraAudioProcessorEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent&) override;
        TindraAudioProcessorEditor& editor;
    };

    TindraAudioProcessor& processor;
    TindraLookAndFeel lookAndFeel;
    juce::ApplicationProperties appProperties;

    MessageStrip messageStrip;
    juce::String transientMessage, warning;
    int messageTicksLeft = 0;
    bool stripReady = false;
    int soundsLeftOutShown = 0; // told once per count, not at every save

    juce::Component content;

    juce::TextButton playButton;
    juce::Label bpmLabel;
    StepperControl bpmStepper;

    juce::Label presetsLabel;
    juce::ComboBox presetBox;
    juce::TextButton prevPresetButton, nextPresetButton, savePresetButton;

    // Before the pages: it outlives them, and what it still has to do when the window
    // closes it does once they are gone.
    MuteSoloExclusion muteSolo;

    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    DrumTab drumTab;
    ArrangerTab arrangerTab;
    SamplesTab samplesTab;
    MixerTab mixerTab;
    SettingsTab settingsTab;

    std::unique_ptr<InlineDialog> openDialog;
    PressWatcher pressWatcher { *this };
    std::unique_ptr<juce::ComponentBoundsConstrainer> constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TindraAudioProcessorEditor)
};

} // namespace tindra
