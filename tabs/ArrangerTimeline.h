#pragma once

#include "engine/LaneTable.h"
#include "tabs/StepperControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tindra
{

class ArrangerTab;

/** The arranger's chain panel: one cell per slot and the append cell, the scene
    keypad, Insert, Delete and the slot Length stepper. Edits go to its ArrangerTab. */
class ArrangerTimeline : public juce::Component
{
public:
    explicit ArrangerTimeline (ArrangerTab&);
    ~ArrangerTimeline() override;

    /** Places the slot cells and the append cell for the current chain length. */
    void layoutCells();

    /** Keypad highlight, Length stepper format and value, Insert enablement. */
    void syncControls();

    /** Follows the play marker: repaints only the cells whose playing state or
        marker position changed since the last call. */
    void updatePlayState();

    /** The slot drawn as playing (-1: none) and its marker offset in pixels, as last drawn or updated. */
    int getShownPlayingSlot() const noexcept { return shownPlayingSlot; }
    int getShownMarkerOffset() const noexcept { return shownMarkerOffset; }

    juce::Rectangle<int> getCellBounds (int slot) const;
    juce::Rectangle<int> getAppendCellBounds() const noexcept { return appendCell; }
    juce::TextButton& getKeypadButton (int scene) { return keypadButtons[(size_t) scene]; }
    juce::TextButton& getInsertButton() noexcept { return insertButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    StepperControl& getLengthStepper() noexcept { return lengthStepper; }

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void refreshColours();
    void playState (int& playing, int& markerOffset) const;

    ArrangerTab& tab;

    juce::Label titleLabel, sceneLabel, lengthLabel;
    std::array<juce::TextButton, numScenes> keypadButtons;
    juce::TextButton insertButton { "Insert" }, deleteButton { "Delete" };
    StepperControl lengthStepper;

    std::array<juce::Rectangle<int>, maxChainSlots> cells;
    juce::Rectangle<int> appendCell;

    int shownPlayingSlot = -1;
    int shownMarkerOffset = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangerTimeline)
};

} // namespace tindra
