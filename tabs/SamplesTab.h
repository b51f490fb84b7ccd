#pragma once

#include "tabs/CrossIconButton.h"
#include "tabs/EjectIconButton.h"
#include "tabs/LaneSoundPanel.h"
#include "tabs/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tindra
{

class DrumEngine;
class TindraAudioProcessor;

/** The 32 sample slots, lanes as rows (kick at the bottom) and slots as columns.
    Clicking a cell auditions the slot, its eject button loads a sound file into it
    (WAV, AIFF, FLAC or Ogg Vorbis), a file dropped from the file manager onto a cell
    loads into that slot, and the cross button puts the built-in sound back. */
class SamplesTab : public juce::Component,
                   public juce::FileDragAndDropTarget,
                   private juce::Timer
{
public:
    static constexpr int flashMilliseconds = 140;

    SamplesTab (TindraAudioProcessor&, PageContext&);
    ~SamplesTab() override;

    /** Re-reads every slot's name and state (after a preset or a host restore). */
    void refreshSlotLabels();
    void updateSlotLabel (int lane, int slot);

    /** The eject button: asks for a file and loads it into the slot when the dialog ends. */
    void chooseSampleFile (int lane, int slot);
    /** Loads a file into a slot, for the file dialog, a drop on this page and one on a lane of
        the Grid page: the one place a user's file becomes a slot's sound. The outcome is reported
        for `from`, the page that asked (this page when null). An empty path (a cancelled dialog) does nothing. */
    void loadChosenFile (int lane, int slot, const juce::File& file, const juce::Component* from = nullptr);
    /** The cross button. */
    void resetSlot (int lane, int slot);
    /** Audition, without the highlight. */
    void playSlot (int lane, int slot);

    /** Ends the click highlight; the 140 ms timer calls it. */
    void timerTick();

    /** Opens the dialog; replaceable so tests can stand in for the user. */
    std::function<void (juce::FileChooser&, std::function<void (const juce::FileChooser&)>)> launchChooser;

    // What tests and tools reach directly.
    juce::Label& getSlotLabel (int lane, int slot) { return slotLabels[lane][slot]; }
    juce::Label& getHeaderLabel (int slot) { return headerLabels[slot]; }
    EjectIconButton& getEjectButton (int lane, int slot) { return ejectButtons[lane][slot]; }
    CrossIconButton& getCrossButton (int lane, int slot) { return crossButtons[lane][slot]; }
    LaneSoundPanel& getSoundPanel() { return soundPanel; }

    /** Width kept right of the slots for each lane's sound-shaping knobs (with the gap before them). */
    static constexpr int soundColumnWidth = LaneSoundPanel::preferredWidth + 12;
    juce::Rectangle<int> getCellBounds (int lane, int slot) const { return cellBounds[lane][slot]; }
    int getFlashLane() const noexcept { return flashLane; }
    int getFlashSlot() const noexcept { return flashSlot; }
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    /** The cell under a point of the page as { lane, slot }, or { -1, -1 } between cells. */
    juce::Point<int> cellAt (juce::Point<int> position) const;
    /** The cell a dragged file hovers over, lit until it is dropped or leaves; { -1, -1 } when none. */
    juce::Point<int> getDropTarget() const noexcept { return dropTarget; }

    // Files dragged in from the file manager: any file is taken, so that a drop of one that
    // is no sound gets the same warning as choosing it would.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

private:
    void timerCallback() override;
    void refreshColours();
    void post (const juce::String& text, const juce::String& helpKey, const juce::Component* from = nullptr);
    void setWarning (const juce::String& text, const juce::Component* from = nullptr);
    juce::String slotText (int lane, int slot) const;
    void setDropTarget (juce::Point<int> cell);

    static constexpr int lanes = 8, slots = 4;

    TindraAudioProcessor& processor;
    PageContext& context;
    DrumEngine& engine;

    juce::Label headerLabels[slots];
    juce::Label slotLabels[lanes][slots];
    EjectIconButton ejectButtons[lanes][slots];
    CrossIconButton crossButtons[lanes][slots];
    LaneSoundPanel soundPanel;
    juce::Rectangle<int> cellBounds[lanes][slots];

    int flashLane = -1, flashSlot = 0;
    juce::Point<int> dropTarget { -1, -1 };
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplesTab)
};

} // namespace tindra
