#pragma once

#include "tabs/ArrangerTimeline.h"
#include "tabs/PageContext.h"
#include "tabs/PageVisibility.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tindra
{

class TindraAudioProcessor;
class DrumEngine;

/** The Arranger page: the Arranger switch and the chain editor. The page owns the
    selection (a slot, or the append cell after the last slot); the chain itself
    lives in the engine and is changed only through its chain operations. */
class ArrangerTab : public juce::Component,
                    private juce::Timer
{
public:
    ArrangerTab (TindraAudioProcessor&, PageContext&);
    ~ArrangerTab() override;

    /** Re-reads the chain after a preset or a restored state: selects the append cell. */
    void chainChanged();

    /** Selects slot i, or the append cell when i is the chain length; anything else is ignored. */
    void selectSlot (int i);
    int getSelectedSlot() const noexcept { return selectedSlot; }

    /** The chain length as the page draws it: 0..32 whatever the engine holds. */
    int chainLength() const noexcept;

    /** Scene and bars of a slot, clamped into 0..15 and 1..8. */
    int slotScene (int slot) const noexcept;
    int slotBars (int slot) const noexcept;

    DrumEngine& getEngine() noexcept { return engine; }

    // Edits, as the timeline's controls call them.
    void keypadPressed (int scene);
    void insertPressed();
    void deletePressed();
    void clearPressed();
    void lengthChanged (double value);
    void slotClicked (int slot);
    void appendCellClicked();

    /** One 20 Hz tick: the play marker, a changed polyrhythm switch or chain length.
        The timer runs it while the page is showing. */
    void timerTick();

    ArrangerTimeline& getTimeline() noexcept { return timeline; }
    juce::ToggleButton& getArrangerToggle() noexcept { return arrangerToggle; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void refreshTimeline();
    void normaliseChain();
    void post (const juce::String& text, const juce::String& helpKey);
    juce::String lengthUnit (int bars) const;

    TindraAudioProcessor& processor;
    PageContext& context;
    DrumEngine& engine;
    ArrangerTimeline timeline;
    juce::Rectangle<int> toolbar;
    juce::ToggleButton arrangerToggle { "Arranger" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> arrangerAttachment;
    juce::TextButton clearButton { "Clear" };
    int selectedSlot = 0;
    bool polyrhythmCache = false;
    int laidOutLength = -1;

    PageVisibility onScreen; // asked by the timer

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangerTab)
};

} // namespace tindra
