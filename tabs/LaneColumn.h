#pragma once

#include "engine/LaneTable.h"
#include "tabs/PageContext.h"
#include "tabs/UserClickButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tindra
{

class DrumEngine;
class TindraAudioProcessor;

/** The Grid page's lane column: each lane's name with its sample-slot, mute and solo
    buttons, beside the lane's row of cells. The slot button cycles slot 1 to 4 and
    per-step mode; mute and solo are bound to their parameters and report the user's own
    clicks (the editor keeps the two apart). A sound file dropped onto a lane's name or
    buttons loads into the slot the lane plays, lighting the lane while it hovers. */
class LaneColumn : public juce::Component,
                   public juce::FileDragAndDropTarget
{
public:
    LaneColumn (TindraAudioProcessor&, PageContext&);

    /** Shows each lane's slot ("1" to "4", "*" for per-step) where it changed. */
    void updateSampleSlotTexts();

    /** Asked for when a lane's slot or per-step mode changed, which the cells' labels show. */
    std::function<void()> onSampleSlotChange;

    /** Where a file dropped onto a lane loads: its name and the slot, mute and solo buttons. */
    juce::Rectangle<int> laneDropBounds (int lane) const noexcept;
    /** The lane under a point of this column, or -1. */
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

    void refreshColours();
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton& getSampleSlotButton (int lane) { return sampleSlotButtons[lane]; }
    juce::TextButton& getMuteButton (int lane) { return muteButtons[lane]; }
    juce::TextButton& getSoloButton (int lane) { return soloButtons[lane]; }

private:
    void sampleSlotClicked (int lane);
    void muteClicked (int lane);
    void soloClicked (int lane);
    void updateSampleSlotText (int lane);
    void setDropLane (int lane);
    void post (const juce::String& text, const juce::String& helpKey);

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    DrumEngine& model;
    PageContext& context;

    juce::TextButton sampleSlotButtons[numLanes];
    UserClickButton muteButtons[numLanes];
    std::unique_ptr<ButtonAttachment> muteAttachments[numLanes];
    UserClickButton soloButtons[numLanes];
    std::unique_ptr<ButtonAttachment> soloAttachments[numLanes];

    int dropLane = -1;
    bool soundInProject[numLanes] {}; // the lane plays a sound its project carried (its file is gone or changed)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneColumn)
};

} // namespace tindra
