#pragma once

#include "engine/LaneTable.h"
#include "engine/ScenePattern.h"
#include "tabs/MidiDragHandle.h"
#include "tabs/NumberDragBox.h"
#include "tabs/PageContext.h"
#include "tabs/SceneSelectorComponent.h"
#include "tabs/StepButton.h"
#include "tabs/UserClickButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace tindra
{

class DrumEngine;
class TindraAudioProcessor;

/** The Grid page: edits one scene of the pattern (eight lanes of up to 32 steps,
    the lanes' sample slots, mute and solo) and holds the scene-wide tools. A
    20 Hz timer mirrors what the audio side does: each lane's play position, the
    playing scene, and changes that arrive from elsewhere (presets, automation,
    the polyrhythm switch). Every user action writes the engine in place and posts
    one line to the message strip; the editor keeps mute and solo apart. A sound file dropped onto a lane's name loads into
    the slot the lane plays, and the MIDI handle drags the scene out as a MIDI file. */
class DrumTab : public juce::Component,
                public SceneSelectorComponent::Listener,
                public juce::FileDragAndDropTarget,
                private juce::Timer
{
public:
    DrumTab (TindraAudioProcessor&, PageContext&);
    ~DrumTab() override;

    /** Pushes the edited scene's steps, volumes and per-step labels into the cells. */
    void refreshSteps();

    /** Pushes the edited scene's step counts and lengths into the lane boxes. */
    void refreshLaneBoxes();

    /** Applies the active palette to the children. */
    void refreshColours();

    /** Random and Mutate on the lanes the lane filter names, drawing from the
        page's pattern generator; both end with refreshSteps. */
    void randomizeScene();
    void mutateScene();

    /** The generator behind Random and Mutate: seeded randomly when the page is
        built, and seedable (unlike the framework's shared generator, which
        ignores setSeed) so that a seed always gives the same scene. */
    juce::Random& getPatternRandom() noexcept { return patternRandom; }

    /** Where a lane's cell sits: n steps spread evenly over the lane's L columns. */
    juce::Rectangle<int> stepBounds (int lane, int step) const noexcept;

    /** How many cells of a lane show: its step count under polyrhythm, else 16. */
    int effectiveStepCount (int lane) const noexcept;

    /** One tick of the 20 Hz timer (the timer skips it while the page is hidden). */
    void timerTick();

    /** Where a file dropped onto a lane loads: its name and the slot, mute and solo buttons. */
    juce::Rectangle<int> laneDropBounds (int lane) const noexcept;
    /** The lane whose name is under a point of the page, or -1. */
    int laneAt (juce::Point<int> position) const noexcept;
    /** The lane a dragged file hovers over, lit until it is dropped or leaves; -1 when none. */
    int getDropLane() const noexcept { return dropLane; }
    /** The slot a file dropped onto a lane goes into: the lane's slot, or slot 1 (the sound a
        per-step lane plays for new steps and for live MIDI) in per-step mode. */
    int dropSlot (int lane) const noexcept;
    /** Loads a file into a lane's drop slot, as a drop onto that slot of the Samples page would. */
    void loadFileIntoLane (int lane, const juce::File& file);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void sceneClicked (int sceneIndex) override;

    //==========================================================================
    // What tests and tools reach directly.
    StepButton& getStepButton (int lane, int step) { return stepButtons[lane][step]; }
    NumberDragBox& getStepCountBox (int lane) { return stepCountBoxes[lane]; }
    NumberDragBox& getLengthBox (int lane) { return lengthBoxes[lane]; }
    juce::TextButton& getSampleSlotButton (int lane) { return sampleSlotButtons[lane]; }
    juce::TextButton& getMuteButton (int lane) { return muteButtons[lane]; }
    juce::TextButton& getSoloButton (int lane) { return soloButtons[lane]; }
    juce::TextButton& getRandomButton() { return randomButton; }
    juce::TextButton& getMutateButton() { return mutateButton; }
    juce::ComboBox& getLaneFilterBox() { return laneFilterBox; }
    juce::ComboBox& getRateBox() { return rateBox; }
    juce::Slider& getSwingSlider() { return swingSlider; }
    juce::ToggleButton& getFollowToggle() { return followToggle; }
    juce::TextButton& getShiftLeftButton() { return shiftLeftButton; }
    juce::TextButton& getShiftRightButton() { return shiftRightButton; }
    juce::TextButton& getClearButton() { return clearButton; }
    juce::TextButton& getCopyButton() { return copyButton; }
    juce::TextButton& getPasteButton() { return pasteButton; }
    SceneSelectorComponent& getSceneSelector() { return sceneSelector; }
    MidiDragHandle& getMidiHandle() { return midiHandle; }
    int getGridLeft() const noexcept { return gridLeft; }
    int getPlayPosition (int lane) const noexcept { return playPositions[lane]; }


private:
    //==========================================================================
    // Handlers (one message each)
    void stepClicked (int lane, int step);
    void stepVolumeChanged (int lane, int step, float volume);
    void stepCountChanged (int lane, int count);
    void lengthChanged (int lane, int length);
    void sampleSlotClicked (int lane);
    void muteClicked (int lane);
    void soloClicked (int lane);
    void randomClicked();
    void mutateClicked();
    void laneFilterChanged();
    void rateChanged();
    void swingChanged();
    void followClicked();
    void shiftClicked (int direction);
    void clearClicked();
    void copyClicked();
    void pasteClicked();

    void post (const juce::String& text, const juce::String& helpKey);
    void beginEdit (const juce::String& name, const juce::String& mergeKey = {});
    void relayout();
    void setDropLane (int lane);
    void updateSampleSlotText (int lane);
    bool followMeansSomething() const noexcept;
    juce::Rectangle<int> haloBounds (int lane, int position) const noexcept;
    int editedScene() const noexcept;

    void timerCallback() override;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    TindraAudioProcessor& processor;
    PageContext& context;
    DrumEngine& model;

    SceneSelectorComponent sceneSelector;
    MidiDragHandle midiHandle;
    StepButton stepButtons[numLanes][maxSteps];
    NumberDragBox stepCountBoxes[numLanes];
    NumberDragBox lengthBoxes[numLanes];
    juce::TextButton sampleSlotButtons[numLanes];
    UserClickButton muteButtons[numLanes];
    std::unique_ptr<ButtonAttachment> muteAttachments[numLanes];
    UserClickButton soloButtons[numLanes];
    std::unique_ptr<ButtonAttachment> soloAttachments[numLanes];
    juce::TextButton randomButton { "Random" };
    juce::TextButton mutateButton { "Mutate" };
    juce::ComboBox laneFilterBox;
    juce::Label rateLabel;
    juce::ComboBox rateBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> rateAttachment;
    juce::Label swingLabel;
    juce::Slider swingSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> swingAttachment;
    juce::TextButton shiftLeftButton { "<" };
    juce::TextButton shiftRightButton { ">" };
    juce::TextButton clearButton { "Clear" };
    juce::TextButton copyButton { "Copy" };
    juce::TextButton pasteButton { "Paste" };
    juce::ToggleButton followToggle { "Follow" };

    int playPositions[numLanes] {};
    int laneCountCache[numLanes] {};
    int laneLengthCache[numLanes] {};
    bool polyrhythmCache = false;
    int lastFollowedScene = -1;
    int dropLane = -1;
    std::optional<ScenePattern> clipboard;   // Copy and Paste: one scene
    juce::Random patternRandom;

    // Layout values, written by resized.
    int gridLeft = 184;
    juce::Rectangle<int> toolbarPanel, gridPanel, scenePanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumTab)
};

} // namespace tindra
