/*
 * Exercises the Arranger page through a full plug-in editor on a real processor, hosted in a
 * window without a display. The fixture turns the page's cell, keypad and button positions into
 * pointer clicks, and reads results back from the engine's chain, the page's selected slot, the
 * message strip and drawn or assigned colours. Tests cover building, retyping, inserting, deleting
 * and resizing slots, a full chain, the arranger parameter, presets and themes. Others bounce
 * audio through the processor to check that the page follows playback, repaints only the playing
 * cells and clamps chains written straight into the engine.
 */
#include "editor/ThemePalette.h"
#include "editor/TindraAudioProcessorEditor.h"
#include "tabs/ArrangerTab.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tindra;

namespace
{
    // Tab index of the Arranger page within the editor's tabs.
    constexpr int arrangerPage = 1;
    using Chain = std::vector<std::pair<int, int>>;   // (scene, bars) per slot, scenes counted from 0

    // Text the strip must show when an addition is refused because no slot is free; written with
    // UTF-8 escapes so it compares exactly with the strip's juce::String.
    const juce::String chainFull (juce::CharPointer_UTF8 ("Chain is full \xe2\x80\x94 delete a slot to add more"));

    /** A plug-in editor on a real processor, in a window without a display, showing the Arranger page. */
    struct ArrangerFixture : public ::testing::Test
    {
        ArrangerFixture()
        {
            // Every test starts with the Arranger page showing, so its components are laid out for
            // clicks.
            editor.getTabs().setCurrentTabIndex (arrangerPage);
        }

        ArrangerTab& tab() { return editor.getArrangerTab(); }
        ArrangerTimeline& timeline() { return tab().getTimeline(); }
        DrumEngine& engine() { return rig.engine(); }

        Chain chain()
        {
            Chain c;
            // Reads only the slots up to chainLength, through the getters, so slots past the end
            // never enter a comparison.
            for (int i = 0; i < engine().chainLength.load(); ++i)
                c.emplace_back (engine().chain[i].getScene(), engine().chain[i].getBars());
            return c;
        }

        void setChain (const Chain& c)
        {
            // The first pair overwrites slot 0 with setChainSlot and each later pair is inserted
            // at its own index, keeping the pairs in order; an empty list only resets.
            engine().resetChain();
            for (size_t i = 0; i < c.size(); ++i)
            {
                if (i == 0)
                    engine().setChainSlot (0, c[0].first, c[0].second);
                else
                    engine().insertChainSlot ((int) i, c[i].first, c[i].second);
            }
            // The engine was edited behind the page's back, so the page is told to take the new
            // chain in.
            tab().chainChanged();
        }

        juce::Point<float> inWindow (juce::Rectangle<int> timelineArea)
        {
            // Clicks are given in window coordinates; this maps the centre of a timeline-local
            // area into the window.
            return window.getLocalPoint (&timeline(), timelineArea.getCentre().toFloat());
        }

        // What the musician does, through real pointer events.
        void clickCell (int slot) { window.click (inWindow (timeline().getCellBounds (slot))); }
        void clickAppendCell() { window.click (inWindow (timeline().getAppendCellBounds())); }
        // Key numbers here count from 1, as on the keypad's labels; the buttons are indexed from
        // 0.
        void tapKey (int number) { window.click (window.centreOf (timeline().getKeypadButton (number - 1))); }
        void clickButton (juce::Component& b) { window.click (window.centreOf (b)); }

        juce::String strip() { return editor.getMessageStrip().getText(); }
        // The strip shows the message, then " - " and a help text; this keeps the part before it,
        // so "Added scene 2 - On a slot..." gives "Added scene 2".
        juce::String message() { return strip().upToFirstOccurrenceOf (" - ", false, false); }

        juce::Colour keyColour (int number)
        {
            return timeline().getKeypadButton (number - 1).findColour (juce::TextButton::buttonColourId);
        }

        /** The fill of a slot's cell as drawn, sampled away from its text and play marker. */
        juce::Colour cellFill (int slot)
        {
            // Samples the timeline as drawn, 7 pixels above a cell's bottom and 6 pixels in from
            // the side the play marker is not on. With a cell from x 100 to 140 and progress 0.2
            // the marker is near the left, so x is 134.
            const auto image = timeline().createComponentSnapshot (timeline().getLocalBounds(), false);
            const auto c = timeline().getCellBounds (slot);
            const float progress = engine().slotProgress.load();
            const int x = progress < 0.5f ? c.getRight() - 6 : c.getX() + 6;
            return image.getPixelAt (x, c.getBottom() - 7);
        }

        // Members are built in this order: the editor needs the processor, and the window needs
        // the editor.
        ProcessorRig rig;
        TindraAudioProcessorEditor editor { *rig.processor };
        HeadlessWindow window { editor, TindraAudioProcessorEditor::NominalWidth, TindraAudioProcessorEditor::PluginHeight };
    };
}

//==============================================================================
TEST_F (ArrangerFixture, KeypadOnTheAppendCellBuildsTheChain)
{
    // A fresh engine holds one slot of scene 0, one bar long, and the selection sits on the append
    // cell, whose index equals the chain's length.
    ASSERT_EQ (chain(), (Chain { { 0, 1 } }));
    EXPECT_EQ (tab().getSelectedSlot(), 1) << "a fresh page selects the append cell";
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ (keyColour (k), editor.getPalette().inset) << "the append cell highlights no key";

    tapKey (1);
    EXPECT_EQ (message(), "Added scene 1");
    tapKey (1);
    tapKey (2);
    // Each tap adds a one-bar slot of key minus one at the end, and the selection follows the
    // append cell to index 4.
    EXPECT_EQ (chain(), (Chain { { 0, 1 }, { 0, 1 }, { 0, 1 }, { 1, 1 } }));
    EXPECT_EQ (tab().getSelectedSlot(), 4) << "the append cell stays selected";
    EXPECT_EQ (strip(), "Added scene 2 - On a slot, retypes its scene (tap its own scene to extend by a bar). "
                        "On the append cell, adds the scene to the end.");
    // Cells sit 50 pixels apart, so the append cell lies one pitch past the last slot.
    EXPECT_EQ (timeline().getAppendCellBounds(), timeline().getCellBounds (3).translated (50, 0));
}

TEST_F (ArrangerFixture, TappingASlotsOwnSceneExtendsItAndAnotherSceneRetypesIt)
{
    struct Case { int key; Chain expected; int selected; const char* message; };
    // Slot 1 holds scene 2 (key 3). Its own key inserts a one-bar copy after it and selects the
    // copy; another key retypes it and keeps its four bars and its selection.
    const Case cases[] = {
        { 3, { { 0, 1 }, { 2, 4 }, { 2, 1 }, { 5, 2 } }, 2, "Added scene 3" },
        { 5, { { 0, 1 }, { 4, 4 }, { 5, 2 } }, 1, "Slot 2: scene 5" },
    };
    for (const auto& c : cases)
    {
        setChain ({ { 0, 1 }, { 2, 4 }, { 5, 2 } });
        clickCell (1);
        EXPECT_EQ (strip(), "Arranger slot 2 selected - Select a slot to edit it: the keypad retypes its scene and Length sets its bars.");
        // Selecting a slot lights the key of its scene and loads its bars into the length stepper.
        EXPECT_EQ (keyColour (3), editor.getPalette().accent) << "the selected slot's scene is lit";
        EXPECT_EQ (keyColour (5), editor.getPalette().inset);
        EXPECT_EQ (timeline().getLengthStepper().getValue(), 4.0);

        tapKey (c.key);
        EXPECT_EQ (chain(), c.expected) << "key " << c.key;
        EXPECT_EQ (tab().getSelectedSlot(), c.selected) << "key " << c.key;
        EXPECT_EQ (message(), c.message);
        EXPECT_EQ (keyColour (c.key), editor.getPalette().accent) << "key " << c.key;
    }
}

TEST_F (ArrangerFixture, DeleteKeepsASensibleSelection)
{
    const Chain six { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 } };
    struct Case { const char* what; int select; Chain expected; int selected; const char* message; };
    // Deleting inside the chain keeps the index, so the next slot moves into the selection;
    // deleting the last slot selects the new last; on the append cell the last slot goes and the
    // append cell stays selected, now at index 5.
    const Case cases[] = {
        { "slot 4 of 6", 3, { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 4, 1 }, { 5, 1 } }, 3, "Deleted arranger slot 4" },
        { "the last slot", 5, { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 } }, 4, "Deleted arranger slot 6" },
        { "the append cell", 6, { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 } }, 5, "Deleted arranger slot 6" },
        { "the first slot", 0, { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 } }, 0, "Deleted arranger slot 1" },
    };
    for (const auto& c : cases)
    {
        setChain (six);
        if (c.select < 6)
            clickCell (c.select);
        else
            clickAppendCell();
        clickButton (timeline().getDeleteButton());
        EXPECT_EQ (chain(), c.expected) << c.what;
        EXPECT_EQ (tab().getSelectedSlot(), c.selected) << c.what;
        EXPECT_EQ (strip(), juce::String (c.message) + " - Delete the selected slot from the chain.") << c.what;
    }

    // The last slot cannot go: nothing happens and nothing is said.
    setChain ({ { 7, 3 } });
    clickCell (0);
    const auto before = strip();
    clickButton (timeline().getDeleteButton());
    EXPECT_EQ (chain(), (Chain { { 7, 3 } }));
    EXPECT_EQ (strip(), before);
}

TEST_F (ArrangerFixture, InsertCopiesTheSelectedSceneAfterIt)
{
    setChain ({ { 0, 1 }, { 6, 3 }, { 2, 1 } });
    clickCell (1);
    clickButton (timeline().getInsertButton());
    // Insert copies the selected slot's scene with one bar, places it right after and selects the
    // copy.
    EXPECT_EQ (chain(), (Chain { { 0, 1 }, { 6, 3 }, { 6, 1 }, { 2, 1 } }));
    EXPECT_EQ (tab().getSelectedSlot(), 2);
    EXPECT_EQ (message(), "Added arranger slot 3");

    clickAppendCell();
    clickButton (timeline().getInsertButton());
    // From the append cell, Insert copies the last slot's scene to the end and selects the new
    // slot, index 4 in a chain of five.
    EXPECT_EQ (chain().back(), (std::pair<int, int> { 2, 1 })) << "the append cell appends a copy of the last scene";
    EXPECT_EQ (tab().getSelectedSlot(), 4);
    EXPECT_EQ (message(), "Added arranger slot 5");
}

TEST_F (ArrangerFixture, AFullChainRefusesAdditionsWithItsMessage)
{
    Chain full;
    // Fills every slot with a varied scene and 1 to 8 bars; slot 20 gets 5 bars.
    for (int i = 0; i < maxChainSlots; ++i)
        full.emplace_back (i % numScenes, 1 + i % 8);
    setChain (full);

    // A full chain still shows its append cell after cell 31, but Insert is disabled.
    EXPECT_EQ (timeline().getAppendCellBounds(), timeline().getCellBounds (31).translated (50, 0));
    EXPECT_FALSE (timeline().getInsertButton().isEnabled());

    tapKey (9);   // on the append cell
    EXPECT_EQ (chain(), full);
    EXPECT_EQ (message(), chainFull);

    clickCell (20);   // scene 5
    tapKey (5);       // its own scene: would add a slot
    EXPECT_EQ (chain(), full);
    EXPECT_EQ (message(), chainFull);
    EXPECT_EQ (tab().getSelectedSlot(), 20);

    // The marker proves the strip is untouched afterwards: insertPressed on a full chain neither
    // edits nor reports.
    editor.postMessage ("marker");
    tab().insertPressed();   // the disabled button's action does nothing and says nothing
    EXPECT_EQ (chain(), full);
    EXPECT_EQ (strip(), "marker");

    tapKey (12);   // retyping still works
    // Retyping changes no length, so it works on a full chain and keeps the slot's 5 bars.
    EXPECT_EQ (chain()[20], (std::pair<int, int> { 11, 5 }));

    clickButton (timeline().getDeleteButton());
    // Deleting one slot frees room and enables Insert again.
    EXPECT_EQ (chain().size(), 31u);
    EXPECT_TRUE (timeline().getInsertButton().isEnabled());
}

TEST_F (ArrangerFixture, LengthStepperEditsTheSelectedOrLastSlotInBarsOrLoops)
{
    setChain ({ { 0, 2 }, { 1, 1 }, { 4, 3 } });
    auto& stepper = timeline().getLengthStepper();

    // The append cell shows and edits the last slot.
    EXPECT_EQ (stepper.getValue(), 3.0);
    EXPECT_EQ (stepper.getValueLabel().getText(), "3 bars");
    clickButton (stepper.getPlusButton());
    EXPECT_EQ (chain()[2], (std::pair<int, int> { 4, 4 }));
    EXPECT_EQ (strip(), "Slot 3: 4 bars - Selected slot length: bars, or pattern loops under Polyrhythm.");
    EXPECT_EQ (tab().getSelectedSlot(), 3) << "still on the append cell";

    clickCell (2);
    clickButton (stepper.getMinusButton());
    clickButton (stepper.getMinusButton());
    EXPECT_EQ (chain()[2], (std::pair<int, int> { 4, 2 }));
    EXPECT_EQ (message(), "Slot 3: 2 bars");

    clickCell (1);
    EXPECT_EQ (stepper.getValueLabel().getText(), "1 bar");
    // At the minimum of 1 the stepper does not step, and the slot keeps 1 bar.
    clickButton (stepper.getMinusButton());   // already at the bottom
    EXPECT_EQ (chain()[1], (std::pair<int, int> { 1, 1 }));

    // Under polyrhythm the same lengths count loops; the page notices on its next tick.
    engine().polyrhythm = true;
    // The page reads the polyrhythm switch only on a tick; then the same length is labelled in
    // loops.
    tab().timerTick();
    EXPECT_EQ (stepper.getValueLabel().getText(), "1 loop");
    clickButton (stepper.getPlusButton());
    EXPECT_EQ (message(), "Slot 2: 2 loops");
    EXPECT_EQ (stepper.getValueLabel().getText(), "2 loops");

    // Lengths stop at 8.
    for (int i = 0; i < 10; ++i)
        clickButton (stepper.getPlusButton());
    // Starting from 2, ten presses stop at the stepper's maximum of 8.
    EXPECT_EQ (chain()[1].second, 8);
}

TEST_F (ArrangerFixture, ArrangerToggleWritesItsParameterAndReports)
{
    auto* parameter = rig.processor->parameters.getRawParameterValue ("drumarrangeron");
    ASSERT_EQ (parameter->load(), 0.0f);
    clickButton (tab().getArrangerToggle());
    EXPECT_EQ (parameter->load(), 1.0f);
    EXPECT_EQ (strip(), "Arranger: on - On: the chain below drives which scene plays. Off: the scene picked on the Grid tab loops.");
    clickButton (tab().getArrangerToggle());
    EXPECT_EQ (parameter->load(), 0.0f);
    EXPECT_EQ (message(), "Arranger: off");

    // A host-side parameter change moves the toggle without a click.
    rig.set ("drumarrangeron", 1.0f);
    EXPECT_TRUE (tab().getArrangerToggle().getToggleState()) << "the toggle follows the host";
}

TEST_F (ArrangerFixture, ClearResetsTheChain)
{
    setChain ({ { 3, 2 }, { 4, 1 }, { 5, 8 } });
    clickCell (1);
    clickButton (tab().getClearButton());
    EXPECT_EQ (chain(), (Chain { { 0, 1 } }));
    // After clearing, the selection moves to the append cell, index 1 in the single-slot chain.
    EXPECT_EQ (tab().getSelectedSlot(), 1);
    EXPECT_EQ (strip(), "Arranger chain cleared - Reset the chain to a single default slot.");
}

TEST_F (ArrangerFixture, AChainBuiltByTapsPlaysInOrderAndThePageFollowsIt)
{
    // Scene 1: a kick on the first step; scene 2: a snare on the first step.
    engine().steps[0][0][0] = 1;
    engine().steps[1][1][0] = 1;

    // Scenes 1, 2, 1 with lengths 2, 1, 1, built on the page.
    clickCell (0);
    // Cell 0 grows from one to two bars before the other slots are appended.
    clickButton (timeline().getLengthStepper().getPlusButton());
    clickAppendCell();
    tapKey (2);
    tapKey (1);
    ASSERT_EQ (chain(), (Chain { { 0, 2 }, { 1, 1 }, { 0, 1 } }));
    clickButton (tab().getArrangerToggle());

    // Bounce five bars at 120 BPM through the processor; ticks follow each block.
    const int kickNote = LaneTable[0].defaultMidiNote, snareNote = LaneTable[1].defaultMidiNote;
    // Notes other than kick and snare are recorded as lane -1 so they fail the comparison.
    std::vector<std::pair<double, int>> hits;   // (quarter note, lane)
    rig.head.playing = true;
    rig.head.ppq = 0.0;
    // A quarter note is 24000 samples here, and 375 is 1/64 of that; slot ends at quarters 8, 12
    // and 16 are multiples of 1/64, so each starts a block.
    constexpr int block = 375;   // 1/64 quarter note at 48 kHz and 120 BPM: slot ends fall on block starts
    int checkedTicks = 0;
    while (*rig.head.ppq < 20.0)
    {
        const double start = *rig.head.ppq;
        rig.midi.clear();
        rig.process (block);
        for (const auto m : rig.midi)
        {
            const auto msg = m.getMessage();
            if (msg.isNoteOn())
                hits.emplace_back (start + rig.head.qnPerSample (rig.sampleRate) * m.samplePosition,
                                   msg.getNoteNumber() == kickNote ? 0 : (msg.getNoteNumber() == snareNote ? 1 : -1));
        }

        // The chain lasts 16 quarters (8 + 4 + 4) and loops; the page's shown slot and marker are
        // checked against the slot computed from the position. At quarter 10, slot 1 is halfway
        // through, so the marker should sit 20 of its 40 pixels in.
        tab().timerTick();
        const double inLoop = std::fmod (start, 16.0);
        const int slot = inLoop < 8.0 ? 0 : (inLoop < 12.0 ? 1 : 2);
        const double slotStart = slot == 0 ? 0.0 : (slot == 1 ? 8.0 : 12.0);
        const double progress = (inLoop - slotStart) / (slot == 0 ? 8.0 : 4.0);
        EXPECT_EQ (timeline().getShownPlayingSlot(), slot) << "at " << start;
        EXPECT_NEAR (timeline().getShownMarkerOffset(), 40.0 * progress, 1.0) << "at " << start;
        ++checkedTicks;
    }
    // Twenty quarters at 64 blocks each is 1280 ticks.
    EXPECT_GT (checkedTicks, 1200);

    // Kicks on each bar of the two-bar first slot, the snare at 8, scene 0 again at 12, and the
    // loop's restart at 16.
    const std::vector<std::pair<double, int>> expected { { 0.0, 0 }, { 4.0, 0 }, { 8.0, 1 }, { 12.0, 0 }, { 16.0, 0 } };
    ASSERT_EQ (hits.size(), expected.size());
    for (size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_NEAR (hits[i].first, expected[i].first, 1.0e-6) << "hit " << i;
        EXPECT_EQ (hits[i].second, expected[i].second) << "hit " << i;
    }

    // The playing cell is drawn in the accent colour, the others not.
    EXPECT_EQ (cellFill (0), editor.getPalette().accent);
    EXPECT_EQ (cellFill (1), editor.getPalette().inset);
}

TEST_F (ArrangerFixture, NoCellIsDrawnAsPlayingWhileTheHostSceneOverrides)
{
    setChain ({ { 0, 1 }, { 1, 1 }, { 2, 1 } });
    rig.set ("drumarrangeron", 1.0f);
    rig.head.playing = true;
    // With three one-bar slots, quarter 4.5 lies in the second slot, index 1.
    rig.head.ppq = 4.5;   // inside slot 2
    rig.process (512);
    tab().timerTick();
    ASSERT_EQ (timeline().getShownPlayingSlot(), 1);
    EXPECT_EQ (cellFill (1), editor.getPalette().accent);

    // A host-picked scene overrides the chain; the page then shows no playing cell while the
    // engine's playing slot keeps counting.
    rig.set ("drumscene", 3.0f);   // the host picks scene 3
    ASSERT_GE (engine().hostSceneOverride.load(), 0);
    for (int b = 0; b < 10; ++b)
    {
        rig.process (512);
        tab().timerTick();
        EXPECT_EQ (timeline().getShownPlayingSlot(), -1);
    }
    EXPECT_GE (engine().playingSlot.load(), 0) << "the clock still runs the chain underneath";
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (cellFill (slot), editor.getPalette().inset) << slot;
}

TEST_F (ArrangerFixture, TicksRepaintOnlyWhatPlaybackChanged)
{
    setChain ({ { 0, 1 }, { 1, 1 } });
    rig.set ("drumarrangeron", 1.0f);
    auto& repaints = window.peer().repaints;
    tab().timerTick();
    // The first tick may repaint anything; only later repaints are collected.
    repaints.clear();

    // Stopped: ticks repaint nothing.
    for (int tick = 0; tick < 20; ++tick)
    {
        rig.process (512);
        tab().timerTick();
    }
    EXPECT_TRUE (repaints.empty()) << repaints.size();

    // Playing: only the cells of the playing slots are redrawn.
    rig.head.playing = true;
    // The allowed repaint areas are the two cells grown by 2 pixels, in window coordinates.
    const auto cell0 = window.getLocalArea (&timeline(), timeline().getCellBounds (0).expanded (2));
    const auto cell1 = window.getLocalArea (&timeline(), timeline().getCellBounds (1).expanded (2));
    for (int tick = 0; tick < 200; ++tick)
    {
        // 2400 samples per tick is 20 ticks a second at 48 kHz; 200 ticks cover 20 quarters,
        // several passes of the two-bar chain.
        rig.process (2400);   // 20 Hz
        tab().timerTick();
    }
    EXPECT_FALSE (repaints.empty());
    for (const auto& area : repaints)
        EXPECT_TRUE (area == cell0 || area == cell1) << area.toString();
}

TEST_F (ArrangerFixture, AppliedPresetsSelectTheAppendCell)
{
    clickCell (0);
    for (const auto& entry : rig.processor->presetStore.getPresets())
    {
        if (entry.name == "Jazz")
        {
            ASSERT_TRUE (rig.processor->presetStore.applyPresetById (entry.id));
        }
    }
    // The preset is applied behind the editor's back, so the editor is refreshed before the page
    // is checked.
    editor.refreshFromProcessor();
    EXPECT_EQ (chain(), (Chain { { 0, 2 }, { 1, 2 }, { 2, 2 }, { 3, 2 } }));
    EXPECT_EQ (tab().getSelectedSlot(), 4);
    EXPECT_FALSE (timeline().getCellBounds (3).isEmpty());
    EXPECT_EQ (timeline().getLengthStepper().getValueLabel().getText(), "2 bars");
}

TEST_F (ArrangerFixture, HandEditedChainsDrawClampAndNeverWriteOutOfRangeValues)
{
    struct Case { const char* what; int length; int scene, bars; };
    // Chains written straight into the engine with lengths and values outside the page's ranges;
    // each slot gets the same scene and bars.
    const Case cases[] = {
        { "empty chain", 0, 0, 1 }, { "one slot", 1, 3, 2 }, { "full chain", 32, 5, 1 },
        { "negative length", -5, 0, 1 }, { "length beyond 32", 40, 0, 1 },
        { "scenes and bars out of range", 6, 99, 50 }, { "negative scenes and bars", 6, -3, -7 },
        { "extreme values", 3, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
    {
        engine().resetChain();
        for (int i = 0; i < maxChainSlots; ++i)
        {
            engine().chain[i].scene = c.scene;
            engine().chain[i].bars = c.bars;
        }
        engine().chainLength = c.length;
        tab().chainChanged();
        engine().playingSlot = juce::jmax (0, c.length - 1);
        // A NaN progress and a playing slot at the last index are drawn by the tick and the
        // snapshot.
        engine().slotProgress = std::numeric_limits<float>::quiet_NaN();
        tab().timerTick();
        timeline().createComponentSnapshot (timeline().getLocalBounds(), false);

        // The page shows between 0 and 32 slots, such as 32 for a length of 40 and 0 for a
        // negative one, and the stepper stays within 1 to 8.
        const int shown = juce::jlimit (0, 32, c.length);
        EXPECT_EQ (tab().chainLength(), shown) << c.what;
        EXPECT_GE (timeline().getLengthStepper().getValue(), 1.0) << c.what;
        EXPECT_LE (timeline().getLengthStepper().getValue(), 8.0) << c.what;

        // Every edit the page offers, in turn; afterwards each slot is either as it was or valid.
        auto before = std::vector<std::pair<int, int>> ((size_t) maxChainSlots);
        for (int i = 0; i < maxChainSlots; ++i)
            before[(size_t) i] = { engine().chain[i].getScene(), engine().chain[i].getBars() };

        auto check = [&] (const char* action)
        {
            const int length = engine().chainLength.load();
            // A length may stay as written or become a valid one; a slot may keep its raw values,
            // but any slot an edit changed must hold a valid scene and 1 to 8 bars. Changed slots
            // become the new baseline for the next action.
            EXPECT_TRUE (length == c.length || (length >= 1 && length <= maxChainSlots)) << c.what << ", " << action;
            for (int i = 0; i < maxChainSlots; ++i)
            {
                const std::pair<int, int> now { engine().chain[i].getScene(), engine().chain[i].getBars() };
                if (now != before[(size_t) i])
                {
                    EXPECT_TRUE (now.first >= 0 && now.first < numScenes && now.second >= 1 && now.second <= 8)
                        << c.what << ", " << action << ": slot " << i << " became " << now.first << "/" << now.second;
                    before[(size_t) i] = now;
                }
            }
        };

        // An empty shown chain has no cell to click, so the keypad then acts on whatever the page
        // has selected.
        if (shown > 0)
            clickCell (0);
        tapKey (4);
        check ("keypad");
        tapKey (4);
        check ("keypad again");
        clickButton (timeline().getLengthStepper().getPlusButton());
        check ("length");
        clickButton (timeline().getInsertButton());
        check ("insert");
        clickButton (timeline().getDeleteButton());
        check ("delete");
        clickAppendCell();
        tapKey (16);
        check ("append");
        timeline().createComponentSnapshot (timeline().getLocalBounds(), false);
    }
}

TEST_F (ArrangerFixture, ThemeSwitchRecoloursTheKeypad)
{
    setChain ({ { 2, 1 } });
    clickCell (0);
    // Theme 1 and then theme 0, so the keypad is recoloured in both directions; key 3 is lit as
    // the slot's scene, key 4 is not.
    for (const int theme : { 1, 0 })
    {
        editor.setTheme (theme);
        const auto& p = paletteForTheme (theme);
        EXPECT_EQ (keyColour (3), p.accent) << theme;
        EXPECT_EQ (keyColour (4), p.inset) << theme;
        EXPECT_EQ (timeline().getKeypadButton (3).findColour (juce::TextButton::textColourOffId), p.text) << theme;
        EXPECT_EQ (tab().getArrangerToggle().findColour (juce::ToggleButton::textColourId), p.text) << theme;
    }
}
