/*
 * Drives the real editor's Grid page on a prepared processor and checks what each control does to
 * the engine's pattern arrays, the host parameters and the message strip, and how the page takes
 * in state changed elsewhere. Tests that write engine arrays directly then call refreshSteps,
 * refreshLaneBoxes or timerTick, which bring such writes into the page before it is checked. The
 * bounce helpers render one 120 BPM bar at exact positions and reduce the audio to onset sample
 * positions, so clicks and drags can be checked by where they sound. The last tests feed
 * out-of-range engine values and thousands of random gestures while audio runs, then check that
 * every stored value is in range.
 */
#include "editor/HelpTable.h"
#include "editor/ThemePalette.h"
#include "editor/TindraAudioProcessorEditor.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/StateInvariants.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>

using namespace tindra;

namespace
{
// Lane indexes 0 to 7 used as the lane argument throughout; the layout test puts lane l on row 7 −
// l, so kick is the bottom row.
enum { kick, snare, clap, closedHat, openHat, tom, perc, cymbal };

/** The real editor on a prepared processor, showing the Grid page. */
struct GridPage
{
    ProcessorRig rig;
    std::unique_ptr<TindraAudioProcessorEditor> editor;
    // Points into the editor, which owns the tab, so it is only valid while editor is alive.
    DrumTab* tab = nullptr;

    GridPage()
    {
        editor = std::make_unique<TindraAudioProcessorEditor> (*rig.processor);
        editor->getTabs().setCurrentTabIndex (0);
        tab = &editor->getDrumTab();
        pumpMessages();   // the lane filter's first message arrives once the editor is built
    }

    // Resetting here destroys the editor before any member, including the rig whose processor it
    // was built on.
    ~GridPage() { editor.reset(); }

    DrumEngine& engine() { return rig.engine(); }
    juce::String strip() { return editor->getMessageStrip().getText(); }


    // 10,10 lies inside any visible cell; the narrowest cells in these tests are 14 pixels wide.
    void clickCell (int lane, int step)
    {
        MouseDriver (tab->getStepButton (lane, step)).clickAt ({ 10.0f, 10.0f });
    }

    // Presses at 10,20 and moves by dy; a negative dy drags up, raising the volume or the selected
    // step attribute.
    void dragCell (int lane, int step, float dy)
    {
        MouseDriver (tab->getStepButton (lane, step)).drag ({ 10.0f, 20.0f }, dy);
    }

    /** Drags a lane box from its value to the target, 12 pixels a unit. */
    void dragBoxTo (NumberDragBox& box, int target)
    {
        // The move is an exact multiple of 12, so the rounding of half units never comes into it:
        // from 16 to 18 is 24 pixels up.
        MouseDriver (box).drag ({ 10.0f, 9.0f }, -12.0f * (float) (target - box.getValue()));
    }

    void setPolyrhythm (bool on)
    {
        // The page reads polyrhythm from the engine on a tick, so without timerTick the old layout
        // would remain.
        engine().polyrhythm = on;
        tab->timerTick();
    }

    void setLaneShape (int scene, int lane, int count, int length)
    {
        // Writes the engine arrays without refreshing the page; callers follow with setPolyrhythm
        // or timerTick before checking the cells.
        engine().laneStepCounts[scene][lane] = count;
        engine().laneLengths[scene][lane] = length;
    }

    // Reads the parameter's raw atomic value; the mute and solo switches are compared against 0.5.
    float raw (const juce::String& id) { return rig.processor->parameters.getRawParameterValue (id)->load(); }
};

// Appends each step value as decimal text, so a lane reads like "0001000000000000"; a value of 10
// or more would take two characters and break these fixed-width comparisons.
juce::String laneSteps (DrumEngine& e, int scene, int lane, int count = 16)
{
    juce::String s;
    for (int j = 0; j < count; ++j)
        s << e.steps[scene][lane][j].load();
    return s;
}

/** What the page may leave behind whatever the user does: every value in range. */
juce::String findPatternOutOfRange (DrumEngine& e)
{
    // Returns at the first bad value with its scene/lane/step, so a failure names a place to look;
    // an empty string means nothing was found.
    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
            for (int j = 0; j < maxSteps; ++j)
            {
                const int v = e.steps[s][l][j].load();
                const float volume = e.stepVolumes[s][l][j].load();
                if (v < 0 || v > slotsPerLane)
                    return "step value " + juce::String (v) + " at " + juce::String (s) + "/" + juce::String (l) + "/" + juce::String (j);
                // Written as a negated range test so NaN fails it too, since every comparison with
                // NaN is false.
                if (! (volume >= 0.0f && volume <= 1.0f))
                    return "step volume " + juce::String (volume) + " at " + juce::String (s) + "/" + juce::String (l) + "/" + juce::String (j);
            }
    // The edited scene must be a valid index, since the grid shows that scene.
    if (e.editedScene.load() < 0 || e.editedScene.load() >= numScenes)
        return "edited scene " + juce::String (e.editedScene.load());
    return {};
}

/** A short burst, so that each hit is one clear onset in the bounce. */
std::vector<float> burst (float amplitude)
{
    // No sample is zero, so each hit is one unbroken sound rather than pieces the onset search
    // could split.
    std::vector<float> samples (96);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * (i % 2 == 0 ? 1.0f : 0.6f);
    return samples;
}

constexpr int bounceBlock = 500;               // divides a sixteenth at 120 BPM and 48 kHz (6000 samples)
// 120 BPM at 48 kHz is 24000 samples per quarter note, so a sixteenth is 6000 samples; expected
// onsets are step index times this.
constexpr int samplesPerStep = 6000;

/** One bar from the start, at exact positions, from a freshly prepared processor. */
std::vector<float> bounceBar (ProcessorRig& rig)
{
    // Preparing again with a 500-sample block makes every sixteenth start exactly on a block
    // boundary.
    rig.processor->prepareToPlay (rig.sampleRate, bounceBlock);
    rig.head.playing = true;
    std::vector<float> out;
    // 16 steps of 6000 samples in 500-sample blocks make 192 blocks.
    for (int k = 0; k < 16 * samplesPerStep / bounceBlock; ++k)
    {
        // Each block's host position is set from its index: block k starts at k × 500 / 24000
        // quarter notes.
        rig.head.ppq = (double) k * bounceBlock / 24000.0;
        // Emptied before each block so MIDI left in the buffer by the previous block is not passed
        // in again.
        rig.midi.clear();
        rig.process (bounceBlock);
        // Both channels are summed into one track for the onset search.
        for (int n = 0; n < bounceBlock; ++n)
            out.push_back (rig.buffer.getSample (0, n) + rig.buffer.getSample (1, n));
    }
    // Stops the transport and renders one more block, whose audio is not kept, so the rig is left
    // stopped.
    rig.head.playing = false;
    rig.process (bounceBlock);
    return out;
}

/** Sample positions where sound starts after at least 2000 samples of silence. */
std::vector<int> onsets (const std::vector<float>& audio)
{
    std::vector<int> result;
    // Starting far below zero lets a sound at sample 0 count as an onset.
    int lastSound = -100000;
    for (int n = 0; n < (int) audio.size(); ++n)
        if (std::abs (audio[(size_t) n]) > 1.0e-4f)
        {
            // More than 2000 quiet samples are needed; steps are 6000 apart, so each step gives at
            // most one onset, and sounds closer than 2000 merge into one.
            if (n - lastSound > 2000)
                result.push_back (n);
            lastSound = n;
        }
    return result;
}
} // namespace

//==============================================================================
// Layout

TEST (GridPage, gridLeftCentresTheColumnsAndMakesRoomForTheLaneBoxes)
{
    GridPage page;
    auto& tab = *page.tab;
    EXPECT_EQ (tab.getWidth(), 1012);
    EXPECT_EQ (tab.getHeight(), 556);

    // gridLeft centres the 1012-pixel layout: without polyrhythm it is 205 + (width − 1012) / 2,
    // and polyrhythm gives 21 pixels to the lane boxes. 1400 gives 205 + 194 = 399, or 378 with
    // polyrhythm; 900 would give 149, so the floor of 184 holds in both modes.
    struct Case { int width; bool poly; int gridLeft; };
    for (const auto& c : { Case { 1012, false, 205 }, Case { 1012, true, 184 }, Case { 900, false, 184 },
                           Case { 900, true, 184 }, Case { 1400, false, 399 }, Case { 1400, true, 378 } })
    {
        SCOPED_TRACE ("width " + std::to_string (c.width) + (c.poly ? ", polyrhythm" : ""));
        page.setPolyrhythm (c.poly);
        tab.setSize (c.width, 556);
        EXPECT_EQ (tab.getGridLeft(), c.gridLeft);
        EXPECT_EQ (tab.getSceneSelector().getBounds(), juce::Rectangle<int> (0, 506, c.width, 38));
        // The key's bounds are written in page coordinates, then shifted by the selector's y of
        // 506 into its own coordinates.
        EXPECT_EQ (tab.getSceneSelector().getKey (0).getBounds(), juce::Rectangle<int> (c.gridLeft, 510, 38, 30).translated (0, -506));
        for (int l = 0; l < numLanes; ++l)
        {
            // Lane rows are 48 pixels apart from y 98 with lane 0 lowest; the 24-pixel buttons sit
            // 7 down to centre on a 38-pixel row.
            const int y = (7 - l) * 48 + 98;
            EXPECT_EQ (boundsIn (tab, tab.getSampleSlotButton (l)), juce::Rectangle<int> (c.gridLeft - 96, y + 7, 24, 24));
            EXPECT_EQ (boundsIn (tab, tab.getSoloButton (l)), juce::Rectangle<int> (c.gridLeft - 32, y + 7, 24, 24));
            // The boxes stack 20 pixels apart at gridLeft + 766, right of the last cell, which
            // spans 720 to 758.
            EXPECT_EQ (boundsIn (tab, tab.getStepCountBox (l)), juce::Rectangle<int> (c.gridLeft + 766, y, 34, 18));
            EXPECT_EQ (boundsIn (tab, tab.getLengthBox (l)), juce::Rectangle<int> (c.gridLeft + 766, y + 20, 34, 18));
            EXPECT_EQ (tab.getStepCountBox (l).isVisible(), c.poly);
            EXPECT_EQ (tab.getLengthBox (l).isVisible(), c.poly);
        }
        // These buttons are placed from the right edge, so they move with the width but not with
        // gridLeft.
        EXPECT_EQ (boundsIn (tab, tab.getPasteButton()), juce::Rectangle<int> (c.width - 84, 20, 60, 26));
        EXPECT_EQ (boundsIn (tab, tab.getShiftLeftButton()), juce::Rectangle<int> (c.width - 287, 20, 25, 26));
    }

    // A zero size keeps the last layout.
    tab.setSize (0, 0);
    EXPECT_EQ (tab.getGridLeft(), 378);
}

TEST (GridPage, cellsSpreadEachLanesStepsOverItsColumns)
{
    struct Case
    {
        const char* what;
        bool poly;
        int count, length;
        int visible;
        std::vector<int> x, width;   // x relative to gridLeft, for the first cells
    };
    // A lane covers length × 48 pixels cut into count parts; each cell starts at its rounded part
    // boundary and ends 10 pixels before the next. Worked: 5 over 16 cuts 768 into 153.6-pixel
    // parts, so cells start at 0, 154, 307, 461, 614 and the second is 307 − 154 − 10 = 143 wide.
    // The display uses at least one and at most 32 cells over at most 16 columns.
    const Case cases[] = {
        { "5 steps over 16", true, 5, 16, 5, { 0, 154, 307, 461, 614 }, { 144, 143, 144, 143, 144 } },
        { "6 steps over 3", true, 6, 3, 6, { 0, 24, 48, 72, 96, 120 }, { 14, 14, 14, 14, 14, 14 } },
        { "stored counts do not matter without polyrhythm", false, 5, 3, 16, { 0, 48, 96, 720 }, { 38, 38, 38, 38 } },
        { "32 steps over 16", true, 32, 16, 32, { 0, 24, 744 }, { 14, 14, 14 } },
        { "a count of 0 over 1 shows one cell", true, 0, 1, 1, { 0 }, { 38 } },
        { "a count of 99 over 40 shows 32 cells over 16 columns", true, 99, 40, 32, { 0, 24, 744 }, { 14, 14, 14 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridPage page;
        page.setLaneShape (0, snare, c.count, c.length);
        page.setPolyrhythm (c.poly);
        auto& tab = *page.tab;
        const int left = tab.getGridLeft();

        for (int i = 0; i < maxSteps; ++i)
            EXPECT_EQ (tab.getStepButton (snare, i).isVisible(), i < c.visible) << "step " << i;

        const size_t last = c.x.size() - 1;
        for (size_t k = 0; k < c.x.size(); ++k)
        {
            // The last listed cell is the lane's last visible one.
            const int step = k == last && c.x.size() > 2 ? c.visible - 1 : (int) k;
            const auto b = boundsIn (tab, tab.getStepButton (snare, step));
            // Snare is lane 1, on row 6, so its cells sit at y 6 × 48 + 98.
            EXPECT_EQ (b, juce::Rectangle<int> (left + c.x[k], 6 * 48 + 98, c.width[k], 38)) << "step " << step;
        }
        // Cells never leave the grid panel, whatever the stored counts.
        for (int i = 0; i < c.visible; ++i)
            EXPECT_LE (boundsIn (tab, tab.getStepButton (snare, i)).getRight(), left + 16 * 48) << "step " << i;
    }
}

//==============================================================================
// Step cells

TEST (GridPage, stepClicksToggleOrCycleAndReportThemselves)
{
    struct Case
    {
        const char* what;
        bool perStep;
        int before;
        float volumeBefore;
        int after;
        float volumeAfter;
        const char* label;
        const char* suffix;
    };
    const float keep = 0.45f;
    // A normal lane clears any nonzero value and lights an off step as 1 at volume 1.0. A per-step
    // lane clamps its value to slots 1..4 and moves to the next, so 7 counts as 4 and goes off
    // while -3 counts as 1 and becomes 2. Only lighting from 0 resets the volume, and only lit
    // per-step cells show a slot label. Messages count steps from 1, so index 6 is "step 7".
    const Case cases[] = {
        { "an unlit step lights at full volume", false, 0, 0.3f, 1, 1.0f, "", ": on" },
        { "a lit step goes off and keeps its volume", false, 1, keep, 0, keep, "", ": off" },
        { "a slot number left in a normal lane is a hit, so the click clears it", false, 3, keep, 0, keep, "", ": off" },
        { "a per-step lane lights an off step as slot 1", true, 0, 0.3f, 1, 1.0f, "1", ": slot 1" },
        { "a per-step slot 2 becomes 3 without a volume reset", true, 2, keep, 3, keep, "3", ": slot 3" },
        { "a per-step slot 4 goes off", true, 4, keep, 0, keep, "", ": off" },
        { "a per-step 7 plays as slot 4, so it goes off", true, 7, keep, 0, keep, "", ": off" },
        { "a per-step -3 plays as slot 1, so it becomes 2", true, -3, keep, 2, keep, "2", ": slot 2" },
        { "a normal -3 is a hit, so it clears", false, -3, keep, 0, keep, "", ": off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridPage page;
        auto& e = page.engine();
        e.setPerStepMode (clap, c.perStep);
        e.steps[0][clap][6] = c.before;
        e.stepVolumes[0][clap][6] = c.volumeBefore;
        // Copies the direct writes into the cells before the click reads them.
        page.tab->refreshSteps();

        page.clickCell (clap, 6);

        auto& cell = page.tab->getStepButton (clap, 6);
        EXPECT_EQ (e.steps[0][clap][6].load(), c.after);
        EXPECT_FLOAT_EQ (e.stepVolumes[0][clap][6].load(), c.volumeAfter);
        EXPECT_EQ (cell.getOn(), c.after != 0);
        EXPECT_FLOAT_EQ (cell.getVolume(), c.volumeAfter);
        EXPECT_EQ (cell.getLabel(), juce::String (c.label));
        EXPECT_EQ (page.strip(), messageWithHelp (juce::String ("Clap step 7") + c.suffix, "action.step"));
    }
}

// After the drag, clicks cycle 2, 3, 4, then off, keeping the dragged 0.5; the next click lights
// the step from off, which resets the volume to 1.0.
TEST (GridPage, perStepCellCyclesThroughTheSlotsKeepingADraggedVolume)
{
    GridPage page;
    auto& e = page.engine();
    e.setPerStepMode (tom, true);
    page.tab->refreshSteps();

    page.clickCell (tom, 0);
    EXPECT_FLOAT_EQ (e.stepVolumes[0][tom][0].load(), 1.0f);
    page.dragCell (tom, 0, 30.0f);            // 30 pixels down: half the range
    EXPECT_FLOAT_EQ (e.stepVolumes[0][tom][0].load(), 0.5f);

    for (int expected : { 2, 3, 4, 0 })
    {
        page.clickCell (tom, 0);
        EXPECT_EQ (e.steps[0][tom][0].load(), expected);
        EXPECT_FLOAT_EQ (e.stepVolumes[0][tom][0].load(), 0.5f);
    }
    page.clickCell (tom, 0);
    EXPECT_EQ (e.steps[0][tom][0].load(), 1);
    EXPECT_FLOAT_EQ (e.stepVolumes[0][tom][0].load(), 1.0f) << "lighting an off step resets its volume";
}

TEST (GridPage, draggingAStepSetsItsVolumeLitOrNot)
{
    struct Case { float start; float dy; float volume; const char* percent; };
    // The new volume is start − dy / 60 clamped to 0..1 and shown as a rounded percent: 0.5 +
    // 12/60 = 0.7, and 0.9 + 0.5 clamps to 1.0.
    for (const auto& c : { Case { 0.5f, -12.0f, 0.7f, "70%" },
                           Case { 0.5f, 22.5f, 0.125f, "13%" },     // 12.5 rounds away from zero
                           Case { 0.2f, 60.0f, 0.0f, "0%" },
                           Case { 0.9f, -30.0f, 1.0f, "100%" } })
    {
        SCOPED_TRACE (c.percent);
        GridPage page;
        auto& e = page.engine();
        e.stepVolumes[0][closedHat][1] = c.start;
        page.tab->refreshSteps();

        page.dragCell (closedHat, 1, c.dy);

        EXPECT_FLOAT_EQ (e.stepVolumes[0][closedHat][1].load(), c.volume);
        EXPECT_EQ (e.steps[0][closedHat][1].load(), 0) << "a drag never lights a step";
        EXPECT_FALSE (page.tab->getStepButton (closedHat, 1).getOn());
        EXPECT_EQ (page.strip(), messageWithHelp (juce::String ("Closed Hat step 2: volume ") + c.percent, "action.stepvolume"));
    }
}

//==============================================================================
// Lane boxes

TEST (GridPage, stepCountBoxSetsTheCountAndReLaysTheLaneOut)
{
    GridPage page;
    page.setPolyrhythm (true);
    auto& box = page.tab->getStepCountBox (openHat);
    // The count box's maximum is twice the lane length, so 32 over the default 16.
    EXPECT_EQ (box.getMaximum(), 32);

    // 18 cells share 768 pixels, about 42.7 each, so cells 0 to 17 show and 18 is hidden.
    page.dragBoxTo (box, 18);
    EXPECT_EQ (page.engine().laneStepCounts[0][openHat].load(), 18);
    EXPECT_EQ (page.strip(), messageWithHelp ("Open Hat: 18 steps over 16", "action.lanesteps"));
    EXPECT_TRUE (page.tab->getStepButton (openHat, 17).isVisible());
    EXPECT_FALSE (page.tab->getStepButton (openHat, 18).isVisible());
    EXPECT_EQ (page.tab->getStepButton (openHat, 1).getWidth(), 32);   // 43 to 85, less the gap

    // Double-clicking sets 16, within the 2..32 range, and posts the count message again.
    MouseDriver (box).doubleClickAt ({ 5.0f, 5.0f });
    EXPECT_EQ (page.engine().laneStepCounts[0][openHat].load(), 16);
    EXPECT_EQ (page.strip(), messageWithHelp ("Open Hat: 16 steps over 16", "action.lanesteps"));
}

// A new length carries a count that equalled the old length; any other count is cut to twice the
// new length when above it, and the message then says "steps over" instead of "loop length".
// Worked: 12 over 8 to 4 cuts to 8, 6 over 16 to 4 keeps 6, and 32 over 16 to 15 cuts to 30.
TEST (GridPage, lengthBoxCarriesOrCutsTheStepCount)
{
    struct Case { int count, length, newLength, newCount; const char* message; };
    const Case cases[] = {
        { 12, 8, 4, 8, "Kick: 8 steps over 4" },
        { 8, 8, 4, 4, "Kick: loop length 4 of 16" },
        { 16, 16, 4, 4, "Kick: loop length 4 of 16" },
        { 6, 16, 4, 6, "Kick: loop length 4 of 16" },
        { 10, 16, 4, 8, "Kick: 8 steps over 4" },
        { 10, 12, 16, 10, "Kick: loop length 16 of 16" },
        { 12, 12, 16, 16, "Kick: loop length 16 of 16" },
        { 32, 16, 15, 30, "Kick: 30 steps over 15" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message + juce::String (" from ") + juce::String (c.count) + "/" + juce::String (c.length));
        GridPage page;
        page.setLaneShape (0, kick, c.count, c.length);
        page.setPolyrhythm (true);

        page.dragBoxTo (page.tab->getLengthBox (kick), c.newLength);

        EXPECT_EQ (page.engine().laneLengths[0][kick].load(), c.newLength);
        EXPECT_EQ (page.engine().laneStepCounts[0][kick].load(), c.newCount);
        EXPECT_EQ (page.tab->getStepCountBox (kick).getValue(), c.newCount);
        // The count box's maximum follows the new length, capped at 32.
        EXPECT_EQ (page.tab->getStepCountBox (kick).getMaximum(), juce::jmin (2 * c.newLength, 32));
        EXPECT_EQ (page.strip(), messageWithHelp (c.message, "action.lanelength"));
        // The lane shows exactly newCount cells.
        EXPECT_FALSE (page.tab->getStepButton (kick, c.newCount).isVisible());
        EXPECT_TRUE (page.tab->getStepButton (kick, c.newCount - 1).isVisible());
    }
}

//==============================================================================
// Lane buttons

TEST (GridPage, sampleSlotButtonCyclesOneToFourThenStar)
{
    GridPage page;
    auto& e = page.engine();
    // Lit steps 0 and 4 give the per-step label something to show, and step 5 stays unlit.
    e.steps[0][kick][0] = 1;
    e.steps[0][kick][4] = 1;
    page.tab->refreshSteps();
    auto& button = page.tab->getSampleSlotButton (kick);
    EXPECT_EQ (button.getButtonText(), "1");

    // The stored slot counts from 0 and stays at 3 while per-step is on; only then does lit step 4
    // show its value 1 as a label.
    struct Expect { const char* text; int slot; bool perStep; const char* message; const char* label; };
    for (const auto& x : { Expect { "2", 1, false, "Kick sample: slot 2", "" }, Expect { "3", 2, false, "Kick sample: slot 3", "" },
                           Expect { "4", 3, false, "Kick sample: slot 4", "" }, Expect { "*", 3, true, "Kick sample: per-step", "1" },
                           Expect { "1", 0, false, "Kick sample: slot 1", "" } })
    {
        SCOPED_TRACE (x.message);
        click (button);
        EXPECT_EQ (button.getButtonText(), juce::String (x.text));
        EXPECT_EQ (e.laneSampleSlot[kick].load(), x.slot);
        EXPECT_EQ (e.perStepMode[kick].load(), x.perStep);
        EXPECT_EQ (page.strip(), messageWithHelp (x.message, "action.sampleslot"));
        EXPECT_EQ (page.tab->getStepButton (kick, 4).getLabel(), juce::String (x.label)) << "lit steps show their slot only per step";
        EXPECT_EQ (page.tab->getStepButton (kick, 5).getLabel(), juce::String()) << "unlit steps never have a label";
    }
}

TEST (GridPage, muteAndSoloOfALaneExcludeEachOtherOnlyWhenTheUserClicks)
{
    // The help key of each message is the id of the clicked parameter.
    const auto muteId = laneParamId (snare, LaneParam::mute), soloId = laneParamId (snare, LaneParam::solo);
    struct Case { bool mute, solo; bool clickMute; bool muteAfter, soloAfter; const char* message; };
    // Clicking a switch that is off turns it on and the other off; clicking one that is on turns
    // only it off.
    const Case cases[] = {
        { false, true, true, true, false, "Snare muted" },
        { true, false, false, false, true, "Snare solo on" },
        { true, false, true, false, false, "Snare unmuted" },
        { false, true, false, false, false, "Snare solo off" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        GridPage page;
        page.rig.set (muteId, c.mute ? 1.0f : 0.0f);
        page.rig.set (soloId, c.solo ? 1.0f : 0.0f);

        click (c.clickMute ? page.tab->getMuteButton (snare) : page.tab->getSoloButton (snare));
        pumpMessages();   // the other switch goes off on the message loop's next turn

        EXPECT_EQ (page.raw (muteId) >= 0.5f, c.muteAfter);
        EXPECT_EQ (page.raw (soloId) >= 0.5f, c.soloAfter);
        EXPECT_EQ (page.tab->getMuteButton (snare).getToggleState(), c.muteAfter);
        EXPECT_EQ (page.tab->getSoloButton (snare).getToggleState(), c.soloAfter);
        EXPECT_EQ (page.strip(), messageWithHelp (c.message, c.clickMute ? muteId : soloId));
    }

    // Automation: the Grid page reports nothing (the open editor keeps the two
    // exclusive, the later change winning).
    GridPage page;
    const auto before = page.strip();
    // Solo first, then mute: mute is the later change, so it stays on and solo goes off.
    page.rig.set (soloId, 1.0f);
    page.rig.set (muteId, 1.0f);
    pumpMessages();
    EXPECT_EQ (page.strip(), before);
    EXPECT_GE (page.raw (muteId), 0.5f);
    EXPECT_LT (page.raw (soloId), 0.5f);
    EXPECT_TRUE (page.tab->getMuteButton (snare).getToggleState());
    EXPECT_FALSE (page.tab->getSoloButton (snare).getToggleState());
}

//==============================================================================
// Toolbar

TEST (GridPage, toolbarControlsReportAndWriteTheirParameters)
{
    GridPage page;
    auto& tab = *page.tab;
    EXPECT_EQ (page.strip(), messageWithHelp ("Lane filter: All", "action.lanefilter")) << "posted once after the editor was built";

    // Lane filter ids are the lane index plus 2, so tom (5) is id 7; "All" was the first message
    // shown.
    tab.getLaneFilterBox().setSelectedId (tom + 2, juce::sendNotificationSync);
    EXPECT_EQ (page.strip(), messageWithHelp ("Lane filter: Tom", "action.lanefilter"));

    // Rate id 3 stores 2.0 and reads as 1/8.
    tab.getRateBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (page.raw (ParamIds::rate), 2.0f);
    EXPECT_EQ (page.strip(), messageWithHelp ("Rate: 1/8", "drumrate"));

    // Swing set from outside the mouse's reach (automation, a preset) posts nothing.
    tab.getSwingSlider().setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (page.raw (ParamIds::swing), 0.5f);
    EXPECT_EQ (page.strip(), messageWithHelp ("Rate: 1/8", "drumrate"));

    // Follow is disabled while only the grid picks the scene; the arranger enables it.
    click (tab.getFollowToggle());
    // The toggle was still disabled, so that click left followPlayback off.
    EXPECT_FALSE (page.engine().followPlayback.load());
    page.rig.set (ParamIds::arrangerOn, 1.0f);
    // A tick picks up the arrangerOn change and enables the toggle.
    tab.timerTick();
    click (tab.getFollowToggle());
    EXPECT_TRUE (page.engine().followPlayback.load());
    EXPECT_EQ (page.strip(), messageWithHelp ("Follow: on", "action.arrangerfollow"));
    click (tab.getFollowToggle());
    EXPECT_FALSE (page.engine().followPlayback.load());
    EXPECT_EQ (page.strip(), messageWithHelp ("Follow: off", "action.arrangerfollow"));

    // With the filter on Tom, Random and Mutate touch the tom lane only.
    auto& e = page.engine();
    // A hit on kick step 3 marks the lane: after Random and Mutate with the Tom filter, kick must
    // still read exactly it.
    e.steps[0][kick][3] = 1;
    click (tab.getRandomButton());
    EXPECT_EQ (page.strip(), messageWithHelp ("Random pattern", "action.randomize"));
    click (tab.getMutateButton());
    EXPECT_EQ (page.strip(), messageWithHelp ("Mutate", "action.mutate"));
    EXPECT_EQ (laneSteps (e, 0, kick), "0001000000000000");
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ (tab.getStepButton (tom, j).getOn(), e.steps[0][tom][j].load() != 0) << "the cells show the new tom lane";
}

TEST (GridPage, shiftRotatesEachLaneWithinItsOwnStepCount)
{
    struct Case { const char* what; bool poly; int lane, count; int direction; juce::String before, after; };
    // Shift rotates steps 0 to n − 1 by one, where n is 16 without polyrhythm and the lane's
    // count, at least 1, with it. Worked: right over 5 turns 10023 into 31002. A count of 0
    // rotates a single step, which changes nothing.
    const Case cases[] = {
        { "left without polyrhythm", false, kick, 5, -1, "1200000000000034", "2000000000000341" },
        { "right without polyrhythm", false, kick, 5, 1, "1200000000000034", "4120000000000003" },
        { "right over 5 steps", true, snare, 5, 1, "1002300000000000", "3100200000000000" },
        { "left over 5 steps", true, snare, 5, -1, "1002300000000000", "0023100000000000" },
        { "a count of 0 leaves the lane alone", true, clap, 0, 1, "1200000000000034", "1200000000000034" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridPage page;
        auto& e = page.engine();
        for (int j = 0; j < maxSteps; ++j)
        {
            // Steps 16 to 31 get a j % 3 pattern so a rotation reaching them shows, and volumes of
            // 0.01 × j show if any volume moves.
            e.steps[0][c.lane][j] = j < 16 ? c.before[j] - '0' : (j % 3 == 0 ? 1 : 0);
            e.stepVolumes[0][c.lane][j] = 0.01f * (float) j;
        }
        e.laneStepCounts[0][c.lane] = c.count;
        page.setPolyrhythm (c.poly);

        click (c.direction < 0 ? page.tab->getShiftLeftButton() : page.tab->getShiftRightButton());

        EXPECT_EQ (laneSteps (e, 0, c.lane), c.after);
        const int n = c.poly ? juce::jmax (1, c.count) : 16;
        for (int j = juce::jmax (16, n); j < maxSteps; ++j)
            EXPECT_EQ (e.steps[0][c.lane][j].load(), j % 3 == 0 ? 1 : 0) << "step " << j << " is beyond the loop";
        for (int j = 0; j < maxSteps; ++j)
            EXPECT_FLOAT_EQ (e.stepVolumes[0][c.lane][j].load(), 0.01f * (float) j) << "volumes stay in place";
        EXPECT_EQ (page.tab->getStepButton (c.lane, 0).getOn(), c.after[0] != '0');
        EXPECT_EQ (page.strip(), c.direction < 0 ? messageWithHelp ("Shifted left", "action.shiftleft")
                                                 : messageWithHelp ("Shifted right", "action.shiftright"));
    }
}

// Paste with nothing copied only reports. Clear zeroes all 32 steps of every lane in the edited
// scene but keeps volumes and lane shapes; Paste into another scene writes steps, volumes, lengths
// and counts, cutting a count above twice the length.
TEST (GridPage, clearCopyAndPasteMoveScenesAndRescaleCounts)
{
    GridPage page;
    auto& e = page.engine();
    auto& tab = *page.tab;

    // Paste before any copy changes nothing.
    e.steps[2][perc][3] = 1;
    // Key 2 makes scene index 2 the edited scene, the one Paste writes into.
    click (tab.getSceneSelector().getKey (2));
    click (tab.getPasteButton());
    EXPECT_EQ (page.strip(), messageWithHelp ("Clipboard empty", "action.paste"));
    EXPECT_EQ (laneSteps (e, 2, perc), "0001000000000000");

    // Copy scene 1 with a lane of 12 steps over 5.
    click (tab.getSceneSelector().getKey (0));
    e.steps[0][kick][1] = 3;
    e.stepVolumes[0][kick][1] = 0.25f;
    page.setLaneShape (0, kick, 12, 5);
    page.setLaneShape (0, snare, 7, 4);
    click (tab.getCopyButton());
    EXPECT_EQ (page.strip(), messageWithHelp ("Copied scene", "action.copy"));

    click (tab.getClearButton());
    EXPECT_EQ (page.strip(), messageWithHelp ("Cleared scene", "action.clear"));
    for (int l = 0; l < numLanes; ++l)
        EXPECT_EQ (laneSteps (e, 0, l, 32), juce::String::repeatedString ("0", 32));
    EXPECT_FLOAT_EQ (e.stepVolumes[0][kick][1].load(), 0.25f) << "Clear keeps volumes";
    EXPECT_EQ (e.laneStepCounts[0][kick].load(), 12) << "Clear keeps counts";

    // With polyrhythm on, the pasted count and length show in the lane boxes and the cells.
    page.setPolyrhythm (true);
    click (tab.getSceneSelector().getKey (2));
    click (tab.getPasteButton());
    EXPECT_EQ (page.strip(), messageWithHelp ("Pasted scene", "action.paste"));
    EXPECT_EQ (laneSteps (e, 2, kick), "0300000000000000");
    EXPECT_EQ (laneSteps (e, 2, perc), "0000000000000000");
    EXPECT_FLOAT_EQ (e.stepVolumes[2][kick][1].load(), 0.25f);
    EXPECT_EQ (e.laneLengths[2][kick].load(), 5);
    EXPECT_EQ (e.laneStepCounts[2][kick].load(), 10) << "12 steps over 5 paste as 10";
    EXPECT_EQ (e.laneStepCounts[2][snare].load(), 7);
    EXPECT_EQ (tab.getStepCountBox (kick).getValue(), 10);
    EXPECT_EQ (tab.getLengthBox (kick).getValue(), 5);
    EXPECT_TRUE (tab.getStepButton (kick, 1).getOn());
    EXPECT_FALSE (tab.getStepButton (kick, 10).isVisible());
}

//==============================================================================
// Scenes and the timer

TEST (GridPage, sceneKeysSwitchTheEditedSceneAndSayWhoPlays)
{
    // A key click sets editedScene and shows that scene's steps. With the arranger off and a host
    // scene override of 0 or more, the message warns that playback follows the host Scene
    // parameter and has no help; a tick afterwards must keep the edited key.
    struct Case { float arranger; int hostScene; bool withHelp; };
    for (const auto& c : { Case { 0.0f, -1, true }, Case { 1.0f, 2, true }, Case { 0.0f, 2, false } })
    {
        SCOPED_TRACE ("arranger " + std::to_string (c.arranger) + ", host scene " + std::to_string (c.hostScene));
        GridPage page;
        page.rig.set (ParamIds::arrangerOn, c.arranger);
        page.engine().hostSceneOverride = c.hostScene;
        page.engine().steps[3][clap][2] = 1;

        click (page.tab->getSceneSelector().getKey (3));

        EXPECT_EQ (page.engine().editedScene.load(), 3);
        EXPECT_TRUE (page.tab->getStepButton (clap, 2).getOn());
        EXPECT_EQ (page.strip(), c.withHelp ? messageWithHelp ("Editing scene 4", "action.scene")
                                            : juce::String ("Editing scene 4 - playback follows the host Scene parameter"));
        page.tab->timerTick();
        EXPECT_EQ (page.tab->getSceneSelector().getEditedKey(), 3);
    }
}

TEST (GridPage, followJumpsToEachNewPlayingSceneOfTheArranger)
{
    GridPage page;
    auto& e = page.engine();
    auto& rig = page.rig;
    auto& tab = *page.tab;

    tab.timerTick();
    EXPECT_FALSE (tab.getFollowToggle().isEnabled()) << "nothing but the grid picks the scene";

    rig.set (ParamIds::arrangerOn, 1.0f);
    // By the checks below, this chain plays scene index 0 in the first bar, 1 in the second and 0
    // again in the third.
    e.setChainSlot (0, 0, 1);
    e.insertChainSlot (1, 1, 1);
    e.insertChainSlot (2, 0, 1);
    e.steps[1][kick][5] = 1;
    tab.timerTick();
    ASSERT_TRUE (tab.getFollowToggle().isEnabled());
    click (tab.getFollowToggle());

    rig.head.playing = true;
    // Renders 512-sample blocks until the host position reaches the bar (4 quarter notes each),
    // then ticks so the page can follow.
    auto playTo = [&] (double bars)
    {
        while (*rig.head.ppq < bars * 4.0)
            rig.process (512);
        tab.timerTick();
    };

    playTo (0.5);
    EXPECT_EQ (e.editedScene.load(), 0);
    playTo (1.5);
    EXPECT_EQ (e.editedScene.load(), 1);
    EXPECT_TRUE (tab.getStepButton (kick, 5).getOn()) << "the grid shows the followed scene";
    EXPECT_EQ (tab.getSceneSelector().getPlayingKey(), 1);

    // Follow moves the edited scene only when the playing scene changes: from 1.5 to 1.8 bars
    // scene 1 keeps playing, so the user's pick of index 6 stands until bar 3 brings scene 0.
    click (tab.getSceneSelector().getKey (6));
    playTo (1.8);
    EXPECT_EQ (e.editedScene.load(), 6) << "between changes the user may edit another scene";
    playTo (2.5);
    EXPECT_EQ (e.editedScene.load(), 0);

    // Without a playing chain slot or a host scene nothing follows.
    rig.set (ParamIds::arrangerOn, 0.0f);
    e.playingSlot = -1;
    e.playingScene = 5;
    tab.timerTick();
    EXPECT_EQ (e.editedScene.load(), 0);
    EXPECT_FALSE (tab.getFollowToggle().isEnabled());
}

TEST (GridPage, changesMadeElsewhereReachThePageWithinOneTick)
{
    GridPage page;
    auto& tab = *page.tab;
    EXPECT_EQ (tab.getGridLeft(), 205);

    // Engine writes made without the page reach it on the next tick: polyrhythm moves gridLeft
    // from 205 to 184 and shows the boxes, the lane shape sets the boxes and hides cells from 6
    // on, and the slot and per-step changes update the lane button texts.
    page.setLaneShape (0, tom, 6, 3);
    page.engine().polyrhythm = true;
    tab.timerTick();
    EXPECT_EQ (tab.getGridLeft(), 184);
    EXPECT_TRUE (tab.getLengthBox (tom).isVisible());
    EXPECT_EQ (tab.getStepCountBox (tom).getValue(), 6);
    EXPECT_EQ (tab.getLengthBox (tom).getValue(), 3);
    EXPECT_FALSE (tab.getStepButton (tom, 6).isVisible());

    page.engine().polyrhythm = false;
    page.engine().setLaneSampleSlot (perc, 2);
    page.engine().setPerStepMode (cymbal, true);
    tab.timerTick();
    EXPECT_EQ (tab.getGridLeft(), 205);
    EXPECT_FALSE (tab.getLengthBox (tom).isVisible());
    EXPECT_TRUE (tab.getStepButton (tom, 15).isVisible());
    // Slot 2 counts from 0, so the button reads "3"; per-step mode reads "*".
    EXPECT_EQ (tab.getSampleSlotButton (perc).getButtonText(), "3");
    EXPECT_EQ (tab.getSampleSlotButton (cymbal).getButtonText(), "*");
}

// Stopped, every lane's play position is its first step, so each first cell has a halo. The pixel
// 2 left of cell 0 must differ from the panel by more than 40 summed over red, green and blue,
// while the same spot beside cell 1 must be plain panel; both palettes are checked.
TEST (GridPage, stoppedTransportHaloesEveryFirstCellInBothThemes)
{
    for (const auto* palette : { &lightPalette, &darkPalette })
    {
        GridPage page;
        // Theme 1 is the dark palette, 0 the light.
        page.editor->setTheme (palette == &darkPalette ? 1 : 0);
        auto& tab = *page.tab;
        // The page with its pieces (the halos are the step grid's); the pixels read lie
        // beside the cells, not on them.
        const auto image = tab.createComponentSnapshot (tab.getLocalBounds(), true, 1.0f);
        for (int l = 0; l < numLanes; ++l)
        {
            const auto first = tab.stepBounds (l, 0), second = tab.stepBounds (l, 1);
            const auto halo = image.getPixelAt (first.getX() - 2, first.getCentreY());
            const auto none = image.getPixelAt (second.getX() - 2, second.getCentreY());
            EXPECT_EQ (none, palette->panel) << "lane " << l;
            const int difference = std::abs (halo.getRed() - palette->panel.getRed()) + std::abs (halo.getGreen() - palette->panel.getGreen())
                                 + std::abs (halo.getBlue() - palette->panel.getBlue());
            EXPECT_GT (difference, 40) << "lane " << l << (palette->isDark ? " dark" : " light") << ": the halo must stand out";
        }
    }
}

TEST (GridPage, aTickRepaintsOnlyTheHaloesThatMoved)
{
    GridPage page;
    auto& tab = *page.tab;
    auto& rig = page.rig;
    // A lit step on the first column, so the tick before recording has drawn it already.
    page.engine().steps[0][kick][0] = 1;
    tab.timerTick();
    auto& repaints = RepaintRecorder::install (tab);

    // Stopped: nothing changes, nothing repaints.
    for (int i = 0; i < 3; ++i)
    {
        rig.process (512);
        tab.timerTick();
    }
    EXPECT_TRUE (repaints.nothingRepainted());

    // Playing across one step boundary: the lanes' old halos and their new ones, each column's
    // halos joined into one strip (with the pixel between two halos), nothing else.
    rig.head.playing = true;
    // Renders until lane 0 leaves step 0, which crosses exactly one step boundary.
    while (page.engine().playPosition[0].load() == 0)
        rig.process (512);
    tab.timerTick();
    EXPECT_FALSE (repaints.wholeComponent);
    juce::Rectangle<int> oldColumn, newColumn;
    for (int l = 0; l < numLanes; ++l)
    {
        EXPECT_EQ (tab.getPlayPosition (l), 1);
        // Each halo's repaint area is its cell grown by 4 pixels; the union over all lanes is one
        // column strip.
        oldColumn = oldColumn.getUnion (tab.stepBounds (l, 0).expanded (4));
        newColumn = newColumn.getUnion (tab.stepBounds (l, 1).expanded (4));
    }
    ASSERT_EQ (repaints.areas.size(), (size_t) 2);
    for (const auto& column : { oldColumn, newColumn })
    {
        // The two areas may come in either order, so each column is matched to an area by x.
        const auto& area = repaints.areas[0].getX() == column.getX() ? repaints.areas[0] : repaints.areas[1];
        EXPECT_EQ (area.getX(), column.getX());
        EXPECT_EQ (area.getWidth(), column.getWidth());
        EXPECT_LE (area.getY(), column.getY());
        EXPECT_GE (area.getBottom(), column.getBottom());
        EXPECT_LE (area.getHeight(), column.getHeight() + 2);   // a pixel above and below at most
    }

    // Playing within the same step: nothing to draw.
    repaints.reset();
    rig.process (512);
    tab.timerTick();
    EXPECT_TRUE (repaints.nothingRepainted());

    // Detaches the tab's cached component image before the page is destroyed.
    tab.setCachedComponentImage (nullptr);
}

//==============================================================================
// End to end: what the clicks sound like

TEST (GridPage, clickedCellsSoundAtTheirStepsInTheBounce)
{
    GridPage page;
    auto& rig = page.rig;
    rig.loadSound (kick, 0, burst (0.5f), 48000.0);
    rig.loadSound (snare, 0, burst (0.3f), 48000.0);

    // Click while the processor renders with the transport running.
    rig.head.playing = true;
    // Kick steps 0, 4, 8, 12 and snare 2, 6 give onsets at steps 0, 2, 4, 6, 8, 12; snare 10 is
    // lit here and cleared below, so step 10 stays silent.
    const std::pair<int, int> clicks[] = { { kick, 0 }, { kick, 4 }, { snare, 2 }, { kick, 8 }, { snare, 6 }, { kick, 12 }, { snare, 10 } };
    for (const auto& [lane, step] : clicks)
    {
        // A block before and after each click, so the pattern changes between audio callbacks.
        rig.process (512);
        page.clickCell (lane, step);
        rig.process (512);
    }
    page.clickCell (snare, 10);   // and off again
    rig.head.playing = false;
    rig.process (512);

    const auto audio = bounceBar (rig);
    const std::vector<int> expected { 0, 2 * samplesPerStep, 4 * samplesPerStep, 6 * samplesPerStep, 8 * samplesPerStep, 12 * samplesPerStep };
    EXPECT_EQ (onsets (audio), expected);
}

// Restores the same start state and reseeds the pattern generator before each Random click, so the
// two bars must match sample for sample and both resulting states must serialise to the same JSON.
TEST (GridPage, randomOnASeededGeneratorGivesTheSameAudioTwice)
{
    GridPage page;
    auto& rig = page.rig;
    const auto before = rig.processor->captureState();

    auto randomBar = [&]
    {
        rig.processor->applyState (before);
        // applyState changes the engine without the page, so refreshSteps brings the cells back in
        // line before Random runs.
        page.tab->refreshSteps();
        page.tab->getPatternRandom().setSeed (4711);
        click (page.tab->getRandomButton());
        return bounceBar (rig);
    };

    const auto first = randomBar();
    const auto firstScene = rig.processor->captureState();
    const auto second = randomBar();

    EXPECT_FALSE (onsets (first).empty());
    EXPECT_EQ (first, second);
    EXPECT_EQ (juce::JSON::toString (firstScene), juce::JSON::toString (rig.processor->captureState()));
}

//==============================================================================
// Bad input

TEST (GridPage, outOfRangeEngineValuesAreDrawnClampedAndNeverIndexedWith)
{
    // Out-of-range values are drawn clamped: per-step 7 shows slot 4 and -3 slot 1, volumes 1.7
    // and NaN draw at 1.0 and -0.5 at 0. The boxes clamp kick's 0 over 1 to 2 over 3, snare's 99
    // over 40 to 32 over 16 and clap's -5 to 2, and slot 9 shows 4, while the cells show what
    // plays, one cell for a count of 0.
    GridPage page;
    auto& e = page.engine();
    auto& tab = *page.tab;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    e.polyrhythm = true;
    e.setPerStepMode (snare, true);
    e.steps[0][snare][0] = 7;
    e.steps[0][snare][1] = -3;
    e.steps[0][kick][0] = 7;
    e.stepVolumes[0][kick][0] = 1.7f;
    e.stepVolumes[0][kick][1] = nan;
    e.stepVolumes[0][kick][2] = -0.5f;
    page.setLaneShape (0, kick, 0, 1);
    page.setLaneShape (0, snare, 99, 40);
    page.setLaneShape (0, clap, -5, -5);
    e.playPosition[kick] = 99;
    e.playPosition[snare] = -5;
    e.laneSampleSlot[tom] = 9;

    tab.refreshSteps();
    tab.refreshLaneBoxes();
    tab.timerTick();

    EXPECT_EQ (tab.getStepButton (snare, 0).getLabel(), "4");
    EXPECT_EQ (tab.getStepButton (snare, 1).getLabel(), "1");
    EXPECT_FLOAT_EQ (tab.getStepButton (kick, 0).getVolume(), 1.0f);
    EXPECT_FLOAT_EQ (tab.getStepButton (kick, 1).getVolume(), 1.0f);
    EXPECT_FLOAT_EQ (tab.getStepButton (kick, 2).getVolume(), 0.0f);
    EXPECT_EQ (tab.getStepCountBox (kick).getValue(), 2);
    EXPECT_EQ (tab.getLengthBox (kick).getValue(), 3);
    EXPECT_EQ (tab.getStepCountBox (snare).getValue(), 32);
    EXPECT_EQ (tab.getLengthBox (snare).getValue(), 16);
    EXPECT_EQ (tab.getStepCountBox (clap).getValue(), 2);
    EXPECT_EQ (tab.getSampleSlotButton (tom).getButtonText(), "4");
    EXPECT_TRUE (tab.getStepButton (kick, 0).isVisible()) << "a count of 0 still shows the one step that plays";
    EXPECT_FALSE (tab.getStepButton (kick, 1).isVisible());

    // Draw everything, also with an edited scene no key names.
    auto snapshot = [&] { return page.editor->createComponentSnapshot (page.editor->getLocalBounds()); };
    EXPECT_GT (snapshot().getWidth(), 0);
    // 99 names no scene; the selector falls back to the last key, index 15.
    e.editedScene = 99;
    tab.refreshSteps();
    tab.refreshLaneBoxes();
    tab.timerTick();
    EXPECT_GT (snapshot().getWidth(), 0);
    EXPECT_EQ (tab.getSceneSelector().getEditedKey(), 15) << "the key of the scene the grid shows";

    // Then use every control once.
    e.editedScene = 0;
    tab.refreshSteps();
    tab.refreshLaneBoxes();
    // Clicks every visible cell, then Shift, Copy and Paste once each; pasting scene 0 onto itself
    // writes its lane shapes back clamped, as the last checks show.
    for (int l = 0; l < numLanes; ++l)
        for (int j = 0; j < maxSteps; ++j)
            if (tab.getStepButton (l, j).isVisible())
                page.clickCell (l, j);
    for (auto* b : { &tab.getShiftLeftButton(), &tab.getShiftRightButton(), &tab.getCopyButton(), &tab.getPasteButton() })
        click (*b);

    // Slot 9 counts as slot 4, so the next click turns per-step on, and the one after returns to
    // slot 1.
    click (tab.getSampleSlotButton (tom));
    EXPECT_TRUE (e.perStepMode[tom].load()) << "slot 9 counts as slot 4, so the next is per-step";
    EXPECT_EQ (tab.getSampleSlotButton (tom).getButtonText(), "*");
    click (tab.getSampleSlotButton (tom));
    EXPECT_EQ (e.laneSampleSlot[tom].load(), 0);
    EXPECT_FALSE (e.perStepMode[tom].load());

    EXPECT_EQ (e.laneLengths[0][clap].load(), 3) << "a paste writes lengths in range";
    EXPECT_EQ (e.laneStepCounts[0][clap].load(), 2);
    EXPECT_EQ (e.laneStepCounts[0][snare].load(), 32);
}

// Seeds from TINDRA_UI_SEED when set, otherwise from the clock, and prints the seed so a failing
// run can be repeated. Each of 4000 actions picks one of 20 equally likely cases: cells, drags,
// lane boxes, lane buttons, toolbar controls, scene keys, the polyrhythm switch, a tick, and two
// cases (18 and 19) that render audio.
TEST (GridPage, thousandsOfRandomGesturesWhileAudioRunsLeaveEveryValueInRange)
{
    const char* fromEnvironment = std::getenv ("TINDRA_UI_SEED");
    const juce::int64 seed = fromEnvironment != nullptr ? juce::String (fromEnvironment).getLargeIntValue()
                                                        : juce::Time::currentTimeMillis();
    std::cout << "randomised Grid gestures, seed " << seed << " (set TINDRA_UI_SEED to repeat)" << std::endl;
    SCOPED_TRACE ("TINDRA_UI_SEED=" + std::to_string (seed));

    GridPage page;
    auto& e = page.engine();
    auto& tab = *page.tab;
    auto& rig = page.rig;
    juce::Random r (seed);
    // The pattern generator gets the same seed, so Random and Mutate repeat too.
    tab.getPatternRandom().setSeed (seed);
    rig.head.playing = true;

    auto anyLane = [&] { return r.nextInt (numLanes); };
    for (int action = 0; action < 4000; ++action)
    {
        switch (r.nextInt (20))
        {
            case 0: case 1: case 2: page.clickCell (anyLane(), r.nextInt (maxSteps)); break;
            case 3: case 4:
            {
                MouseDriver mouse (tab.getStepButton (anyLane(), r.nextInt (maxSteps)));
                mouse.press ({ 10.0f, 20.0f });
                // Sends 1 to 5 moves of -150 to 149 pixels, well past the 60-pixel volume range.
                for (int m = r.nextInt (5); m >= 0; --m)
                    mouse.moveBy ((float) (r.nextInt (300) - 150));
                mouse.release();
                break;
            }
            case 5:
            {
                auto& box = r.nextBool() ? tab.getStepCountBox (anyLane()) : tab.getLengthBox (anyLane());
                MouseDriver mouse (box);
                // One time in four a double-click, otherwise a drag of up to 250 pixels, about 21
                // units, beyond either end of the box ranges.
                if (r.nextInt (4) == 0)
                    mouse.doubleClickAt ({ 5.0f, 5.0f });
                else
                    mouse.drag ({ 5.0f, 9.0f }, (float) (r.nextInt (500) - 250));
                break;
            }
            case 6: click (tab.getSampleSlotButton (anyLane())); break;
            case 7: click (r.nextBool() ? tab.getMuteButton (anyLane()) : tab.getSoloButton (anyLane())); break;
            case 8: click (r.nextBool() ? tab.getRandomButton() : tab.getMutateButton()); break;
            case 9: click (r.nextBool() ? tab.getShiftLeftButton() : tab.getShiftRightButton()); break;
            case 10:
            {
                juce::TextButton* buttons[] = { &tab.getClearButton(), &tab.getCopyButton(), &tab.getPasteButton() };
                click (*buttons[r.nextInt (3)]);
                break;
            }
            case 11: click (tab.getSceneSelector().getKey (r.nextInt (16))); break;
            // Ids 1 to 9: All plus one per lane.
            case 12: tab.getLaneFilterBox().setSelectedId (1 + r.nextInt (9), juce::sendNotificationSync); break;
            case 13: tab.getRateBox().setSelectedId (1 + r.nextInt (3), juce::sendNotificationSync); break;
            case 14: tab.getSwingSlider().setValue (r.nextDouble(), juce::sendNotificationSync); break;
            case 15: click (tab.getFollowToggle()); break;
            case 16: e.polyrhythm = r.nextInt (3) != 0; break;   // the Settings page's switch
            case 17: tab.timerTick(); break;
            default: rig.process (1 + r.nextInt (512)); break;   // never above the prepared block size
        }

        // Checked every 100 actions, stopping at the first fault, so the cause lies within the
        // last 100 actions.
        if (action % 100 == 99)
        {
            const auto fault = findPatternOutOfRange (e);
            ASSERT_TRUE (fault.isEmpty()) << fault << " after action " << action;
        }
    }
    // findStateOutOfRange checks the processor's whole state as well as the pattern.
    EXPECT_EQ (findStateOutOfRange (*rig.processor), juce::String());
    EXPECT_EQ (findPatternOutOfRange (e), juce::String());
}

TEST (GridPage, stepEditDragsSetChanceRepeatsAndNudgeAndTheBounceFollows)
{
    GridPage page;
    auto& e = page.engine();
    auto& rig = page.rig;
    rig.loadSound (kick, 0, burst (0.5f), 48000.0);
    for (int step : { 0, 4, 8, 12 })
        page.clickCell (kick, step);

    auto edit = [&page] (const char* name)
    {
        // Selects a step edit mode by its item text, then checks that the strip announces it.
        auto& box = page.tab->getToolbar().getStepEditBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
        EXPECT_EQ (page.strip(), messageWithHelp (juce::String ("Step edit: ") + name, "action.stepedit"));
    };
    auto attribute = [&e] (int step, StepAttribute a) { return e.patterns.getStepAttribute (0, kick, step, a); };

    edit ("Repeats");
    page.dragCell (kick, 4, -40.0f);   // 60 pixels span 1 to 4
    // 40 pixels are two thirds of the 60-pixel span of 3, so the default 1 becomes 3.
    EXPECT_EQ (attribute (4, StepAttribute::repeats), 3);
    EXPECT_EQ (page.strip(), messageWithHelp ("Kick step 5: repeats 3", "action.steprepeats"));
    EXPECT_EQ (page.tab->getStepButton (kick, 4).getAttribute (StepAttribute::repeats), 3);

    edit ("Nudge");
    page.dragCell (kick, 8, 15.0f);   // 60 pixels span -50 to +50 %
    // 15 down is a quarter of 60, and a quarter of the 100-point span is -25.
    EXPECT_EQ (attribute (8, StepAttribute::nudge), -25);
    EXPECT_EQ (page.strip(), messageWithHelp ("Kick step 9: nudge -25%", "action.stepnudge"));

    edit ("Chance");
    page.dragCell (kick, 12, 60.0f);
    // 60 down covers the whole range, taking chance from 100 to 0.
    EXPECT_EQ (attribute (12, StepAttribute::chance), 0);
    EXPECT_EQ (page.strip(), messageWithHelp ("Kick step 13: chance 0%", "action.stepchance"));
    const auto before = page.strip();
    page.dragCell (kick, 2, -30.0f);   // an unlit cell has no attributes to set
    EXPECT_EQ (attribute (2, StepAttribute::chance), 100);
    EXPECT_EQ (e.stepVolumes[0][kick][2].load(), 1.0f);
    EXPECT_EQ (page.strip(), before);

    edit ("Volume");
    page.dragCell (kick, 0, 30.0f);
    EXPECT_FLOAT_EQ (e.stepVolumes[0][kick][0].load(), 0.5f);

    // Heard where the steps are: step 5 three times, step 9 a quarter step early, step 13 never.
    const auto audio = bounceBar (rig);
    // Hits are split at 500 quiet samples, not 2000 as in onsets(): the three repeats of step 5
    // are 2000 apart (6000 / 3). Step 1 still sounds at half volume, step 9 is 1500 samples early,
    // and step 13 at chance 0 is silent.
    std::vector<int> hits;
    int lastSound = -100000;
    for (int n = 0; n < (int) audio.size(); ++n)
        if (std::abs (audio[(size_t) n]) > 1.0e-4f)
        {
            if (n - lastSound > 500)
                hits.push_back (n);
            lastSound = n;
        }
    const std::vector<int> expected { 0, 4 * samplesPerStep, 4 * samplesPerStep + 2000, 4 * samplesPerStep + 4000,
                                      8 * samplesPerStep - samplesPerStep / 4 };
    EXPECT_EQ (hits, expected);

    // Each drag is one undo step.
    page.editor->undo();
    // Undo works newest first, one drag per call: the volume drag, then the chance drag, then the
    // nudge drag.
    EXPECT_EQ (e.stepVolumes[0][kick][0].load(), 1.0f);
    page.editor->undo();
    EXPECT_EQ (attribute (12, StepAttribute::chance), 100);
    page.editor->undo();
    EXPECT_EQ (attribute (8, StepAttribute::nudge), 0);
}
