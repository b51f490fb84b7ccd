#pragma once

#include "tabs/CrossIconButton.h"
#include "tabs/EjectIconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tindra
{

class DrumEngine;
class TindraAudioProcessor;

/** The 32 sample slots, lanes as rows (kick at the bottom) and slots as columns.
    Clicking a cell auditions the slot, its eject button loads a WAV file into it
    and its cross button puts the built-in sound back. */
class SamplesTab : public juce::Component,
                   private juce::Timer
{
public:
    static constexpr int flashMilliseconds = 140;

    explicit SamplesTab (TindraAudioProcessor&);
    ~SamplesTab() override;

    /** Re-reads every slot's name and state (after a preset or a host restore). */
    void refreshSlotLabels();
    void updateSlotLabel (int lane, int slot);

    /** The eject button: asks for a file and loads it into the slot when the dialog ends. */
    void chooseSampleFile (int lane, int slot);
    /** What the file dialog's completion does with its result (an empty path means cancelled). */
    void loadChosenFile (int lane, int slot, const juce::File& file);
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
    juce::Rectangle<int> getCellBounds (int lane, int slot) const { return cellBounds[lane][slot]; }
    int getFlashLane() const noexcept { return flashLane; }
    int getFlashSlot() const noexcept { return flashSlot; }
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

private:
    void timerCallback() override;
    void refreshColours();
    void post (const juce::String& text, const juce::String& helpKey);
    void setWarning (const juce::String& text);
    juce::String slotText (int lane, int slot) const;

    static constexpr int lanes = 8, slots = 4;

    TindraAudioProcessor& processor;
    DrumEngine& engine;

    juce::Label headerLabels[slots];
    juce::Label slotLabels[lanes][slots];
    EjectIconButton ejectButtons[lanes][slots];
    CrossIconButton crossButtons[lanes][slots];
    juce::Rectangle<int> cellBounds[lanes][slots];

    int flashLane = -1, flashSlot = 0;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplesTab)
};

} // namespace tindra
