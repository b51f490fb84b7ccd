#pragma once

#include "tabs/GridToolbar.h"
#include "tabs/LaneColumn.h"
#include "tabs/MidiDragHandle.h"
#include "tabs/PageContext.h"
#include "tabs/PageVisibility.h"
#include "tabs/SceneSelectorComponent.h"
#include "tabs/StepGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tindra
{

class DrumEngine;
class TindraAudioProcessor;

/** The Grid page: edits one scene of the pattern. It lays out its pieces on three panels,
    slicing the page from the top: the GridToolbar; the LaneColumn (lane names, sample slot,
    mute and solo, sound files dropped onto a lane) beside the StepGrid (the cells, the play
    halos and the lane boxes); and the scene row (SceneSelectorComponent and the MIDI handle,
    which drags the scene out as a MIDI file). A 20 Hz timer mirrors what the audio side does:
    each lane's play position, the playing scene, and changes that arrive from elsewhere
    (presets, automation, the undo history, the polyrhythm switch). */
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

    /** Applies the window's palette to the pieces. */
    void refreshColours();

    /** Random and Mutate on the lanes the lane filter names (see GridToolbar). */
    void randomizeScene() { toolbar.randomizeScene(); }
    void mutateScene() { toolbar.mutateScene(); }
    juce::Random& getPatternRandom() noexcept { return toolbar.getPatternRandom(); }

    /** Where a lane's cell sits on the page: n steps spread evenly over the lane's L columns. */
    juce::Rectangle<int> stepBounds (int lane, int step) const noexcept;

    /** How many cells of a lane show: its step count under polyrhythm, else 16. */
    int effectiveStepCount (int lane) const noexcept { return stepGrid.effectiveStepCount (lane); }

    /** One tick of the 20 Hz timer (the timer skips it while the page is hidden). */
    void timerTick();

    /** Where a file dropped onto a lane loads, on the page: its name and the slot, mute and
        solo buttons. */
    juce::Rectangle<int> laneDropBounds (int lane) const noexcept;
    /** The lane whose name is under a point of the page, or -1. */
    int laneAt (juce::Point<int> position) const noexcept;
    int getDropLane() const noexcept { return laneColumn.getDropLane(); }
    int dropSlot (int lane) const noexcept { return laneColumn.dropSlot (lane); }
    void loadFileIntoLane (int lane, const juce::File& file) { laneColumn.loadFileIntoLane (lane, file); }

    // A file dragged anywhere over the page: only a lane's name and buttons take it.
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
    GridToolbar& getToolbar() noexcept { return toolbar; }
    LaneColumn& getLaneColumn() noexcept { return laneColumn; }
    StepGrid& getStepGrid() noexcept { return stepGrid; }
    StepButton& getStepButton (int lane, int step) { return stepGrid.getStepButton (lane, step); }
    NumberDragBox& getStepCountBox (int lane) { return stepGrid.getStepCountBox (lane); }
    NumberDragBox& getLengthBox (int lane) { return stepGrid.getLengthBox (lane); }
    juce::TextButton& getSampleSlotButton (int lane) { return laneColumn.getSampleSlotButton (lane); }
    juce::TextButton& getMuteButton (int lane) { return laneColumn.getMuteButton (lane); }
    juce::TextButton& getSoloButton (int lane) { return laneColumn.getSoloButton (lane); }
    juce::TextButton& getRandomButton() { return toolbar.getRandomButton(); }
    juce::TextButton& getMutateButton() { return toolbar.getMutateButton(); }
    juce::ComboBox& getLaneFilterBox() { return toolbar.getLaneFilterBox(); }
    juce::ComboBox& getRateBox() { return toolbar.getRateBox(); }
    juce::Slider& getSwingSlider() { return toolbar.getSwingSlider(); }
    juce::ToggleButton& getFollowToggle() { return toolbar.getFollowToggle(); }
    juce::TextButton& getShiftLeftButton() { return toolbar.getShiftLeftButton(); }
    juce::TextButton& getShiftRightButton() { return toolbar.getShiftRightButton(); }
    juce::TextButton& getClearButton() { return toolbar.getClearButton(); }
    juce::TextButton& getCopyButton() { return toolbar.getCopyButton(); }
    juce::TextButton& getPasteButton() { return toolbar.getPasteButton(); }
    SceneSelectorComponent& getSceneSelector() { return sceneSelector; }
    MidiDragHandle& getMidiHandle() { return midiHandle; }
    int getGridLeft() const noexcept { return gridLeft; }
    int getPlayPosition (int lane) const noexcept { return stepGrid.getPlayPosition (lane); }

private:
    void post (const juce::String& text, const juce::String& helpKey);
    void relayout();
    void timerCallback() override;

    DrumEngine& model;
    PageContext& context;

    GridToolbar toolbar;
    LaneColumn laneColumn;
    StepGrid stepGrid;
    SceneSelectorComponent sceneSelector;
    MidiDragHandle midiHandle;

    int lastFollowedScene = -1;

    // Layout values, written by resized: the page's panels, the cells' first column and the
    // pieces' areas (a page of no size keeps the last ones).
    int gridLeft = 184;
    juce::Rectangle<int> toolbarPanel, gridPanel, scenePanel, laneColumnArea, stepGridArea;

    PageVisibility onScreen; // asked by the timer

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumTab)
};

} // namespace tindra
