/*
 * Tests the pattern model of DrumEngine: the defaults of a new processor and of a bare engine,
 * chain slot editing with clamping, per-step mode folding, lane sample slot choice and the edited
 * scene range. The helpers in the anonymous namespace read and write the engine's atomic arrays
 * and chain slots directly, so tests can seed any state and compare it in full. Each test builds
 * its own engine, so no state passes from one test to the next. The chain cases seed
 * hostSceneOverride with 5 and playingSlot with 2, so an operation that clears either shows up as
 * -1.
 */
#include "engine/TindraAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tindra;

namespace
{
    using Slots = std::vector<std::pair<int, int>>;   // {scene, bars} per chain slot

    /** Lists every step, volume, count and length that differs from the start pattern (kick on 0, 4, 8, 12 of scene 0). */
    std::string startPatternMismatches (const DrumEngine& e)
    {
        std::string out;
        for (int s = 0; s < numScenes; ++s)
            for (int l = 0; l < numLanes; ++l)
            {
                // Every lane of every scene must report 16 for both step count and length; a
                // mismatch is listed once per lane, not once per step.
                if (e.laneStepCounts[s][l].load() != 16 || e.laneLengths[s][l].load() != 16)
                    out += "count/length s" + std::to_string (s) + " l" + std::to_string (l) + "; ";

                for (int k = 0; k < maxSteps; ++k)
                {
                    // Only scene 0, lane 0 has hits, at k = 0, 4, 8 and 12; steps 16 up to
                    // maxSteps - 1 must be 0 in every lane, including lane 0.
                    const int expected = (s == 0 && l == 0 && k < 16 && k % 4 == 0) ? 1 : 0;
                    if (e.steps[s][l][k].load() != expected)
                        out += "step s" + std::to_string (s) + " l" + std::to_string (l) + " k" + std::to_string (k) + "; ";
                    // Each step volume must equal 1.0f exactly; any other value is listed with its
                    // scene, lane and step.
                    if (e.stepVolumes[s][l][k].load() != 1.0f)
                        out += "volume s" + std::to_string (s) + " l" + std::to_string (l) + " k" + std::to_string (k) + "; ";
                }
            }
        // An empty result means no mismatch, so comparing it with "" prints every differing entry
        // when the check fails.
        return out;
    }

    /** The first slots of the chain as {scene, bars}. */
    Slots chainOf (const DrumEngine& e, int count)
    {
        Slots out;
        for (int i = 0; i < count; ++i)
            out.emplace_back (e.chain[i].getScene(), e.chain[i].getBars());
        return out;
    }

    // Resets first so that the slots past the list hold the reset values, then writes each slot
    // with set and stores the list size as the length; an empty list leaves length 0, and the list
    // must not be longer than maxChainSlots.
    void setChain (DrumEngine& e, const Slots& slots)
    {
        e.resetChain();
        for (size_t i = 0; i < slots.size(); ++i)
            e.chain[i].set (slots[i].first, slots[i].second);
        e.chainLength.store ((int) slots.size());
    }

    /** A full chain whose slots all differ from {0, 1}. */
    Slots fullChain()
    {
        Slots s;
        for (int i = 0; i < maxChainSlots; ++i)
            s.emplace_back (i % numScenes, 1 + (i + 1) % 8);
        return s;
    }

    // Takes the list by value and returns the changed copy; index must lie inside the list.
    Slots withSlot (Slots s, size_t index, std::pair<int, int> value)
    {
        s[index] = value;
        return s;
    }
}

//==============================================================================
TEST (PatternModel, newProcessorStartsWithKickOnTheBeats)
{
    TindraAudioProcessor processor;
    const auto& e = processor.engine;

    EXPECT_EQ (startPatternMismatches (e), "");
    EXPECT_EQ (e.chainLength.load(), 1);
    // Every slot, including the 31 past length 1, holds {0, 1}.
    EXPECT_EQ (chainOf (e, maxChainSlots), Slots (maxChainSlots, { 0, 1 }));
    EXPECT_EQ (e.editedScene.load(), 0);
    // -1 is the value for no host scene override.
    EXPECT_EQ (e.hostSceneOverride.load(), -1);

    for (int l = 0; l < numLanes; ++l)
    {
        EXPECT_EQ (e.getLaneSampleSlot (l), 0) << "lane " << l;
        EXPECT_FALSE (e.perStepMode[l].load()) << "lane " << l;
    }
}

TEST (PatternModel, bareEngineHoldsTheDocumentedDefaults)
{
    // The engine is built with a null argument, and every later test uses it this way.
    DrumEngine e (nullptr);

    EXPECT_EQ (startPatternMismatches (e), "");
    EXPECT_EQ (chainOf (e, maxChainSlots), Slots (maxChainSlots, { 0, 1 }));
    EXPECT_EQ (e.chainLength.load(), 1);
    EXPECT_EQ (e.playingScene.load(), 0);
    EXPECT_EQ (e.editedScene.load(), 0);
    EXPECT_EQ (e.hostSceneOverride.load(), -1);
    EXPECT_EQ (e.playingSlot.load(), -1);
    EXPECT_EQ (e.slotProgress.load(), 0.0f);
    EXPECT_FALSE (e.followPlayback.load());
    EXPECT_FALSE (e.polyrhythm.load());
    EXPECT_TRUE (e.phaseSync.load());
    EXPECT_EQ (e.sceneStart, 0.0);
    EXPECT_EQ (e.lastScene, -1);
    EXPECT_EQ (e.slotStart, 0.0);
    EXPECT_FALSE (e.slotStartValid.load());
    EXPECT_FALSE (e.wasRunning);
    EXPECT_EQ (e.audition.requestedLane.load(), -1);
    EXPECT_FALSE (e.audition.pending.load());
    EXPECT_FALSE (e.audition.active);

    for (int l = 0; l < numLanes; ++l)
    {
        SCOPED_TRACE ("lane " + std::to_string (l));
        EXPECT_EQ (e.lastStep[l], -1);
        EXPECT_EQ (e.playPosition[l].load(), 0);
        EXPECT_EQ (e.laneSampleSlot[l].load(), 0);
        EXPECT_FALSE (e.perStepMode[l].load());
        EXPECT_FALSE (e.voices[l].isActive());
        EXPECT_FALSE (e.stepFired[l]);
        EXPECT_TRUE (e.defaultSamples[(size_t) l].empty());

        // The constructor loads no sounds.
        for (int b = 0; b < slotsPerLane; ++b)
        {
            EXPECT_TRUE (e.isSlotEmpty (l, b));
            EXPECT_EQ (e.getSlotName (l, b), "");
            // Even empty slots report a source rate of 44100.
            EXPECT_EQ (e.sampleSlots[l][b].sourceRate, 44100.0);
        }
    }

    // findFormatForFileExtension returns nullptr when no registered format handles the extension,
    // so each of the three must be registered.
    for (auto* ext : { ".wav", ".aiff", ".flac" })
        EXPECT_NE (e.formatManager.findFormatForFileExtension (ext), nullptr) << ext;
}

//==============================================================================
TEST (PatternModel, chainOperationsClampAndKeepFreedSlotsClean)
{
    // before seeds the chain through setChain, after lists the expected leading slots, length is
    // the expected chainLength, and the two flags say whether the override and the playing slot
    // must end up as -1.
    struct Case
    {
        const char* name;
        Slots before;
        std::function<void (DrumEngine&)> operation;
        Slots after;        // slots past this list must hold {0, 1}
        int length;
        bool clearsOverride;
        bool clearsPlayingSlot;
    };

    const Slots two { { 1, 2 }, { 2, 3 } };
    const Slots three { { 1, 2 }, { 2, 3 }, { 3, 4 } };
    const auto full = fullChain();
    // Removing slot 0 shifts every slot left by one and refills slot 31 with {0, 1}.
    const Slots fullWithoutFirst (full.begin() + 1, full.end());

    // Insert into a full chain changes nothing and keeps both markers. Insert clamps its index to
    // 0..length, the scene to 0..15 and the bars to 1..8. Remove ignores a one-slot chain and
    // out-of-range indices. set past the length but below 32 writes the slot and keeps the length:
    // setChainSlot (3, 20, 0) puts {15, 1} in slot 3 while the length stays 1.
    const Case cases[] = {
        { "insert into a full chain", full, [] (DrumEngine& e) { e.insertChainSlot (0, 5, 2); }, full, 32, false, false },
        { "insert at -5 goes to the front", two, [] (DrumEngine& e) { e.insertChainSlot (-5, 7, 4); }, { { 7, 4 }, { 1, 2 }, { 2, 3 } }, 3, true, false },
        { "insert at 40 appends", two, [] (DrumEngine& e) { e.insertChainSlot (40, 7, 4); }, { { 1, 2 }, { 2, 3 }, { 7, 4 } }, 3, true, false },
        { "insert clamps scene and bars", two, [] (DrumEngine& e) { e.insertChainSlot (1, 99, 0); }, { { 1, 2 }, { 15, 1 }, { 2, 3 } }, 3, true, false },
        { "insert clamps negative scene, long bars", two, [] (DrumEngine& e) { e.insertChainSlot (2, -3, 9); }, { { 1, 2 }, { 2, 3 }, { 0, 8 } }, 3, true, false },
        { "insert fills the 32nd slot", Slots (full.begin(), full.end() - 1), [] (DrumEngine& e) { e.insertChainSlot (31, 4, 4); }, withSlot (full, 31, { 4, 4 }), 32, true, false },
        { "remove from a one-slot chain", { { 4, 2 } }, [] (DrumEngine& e) { e.removeChainSlot (0); }, { { 4, 2 } }, 1, false, false },
        { "remove from the middle", three, [] (DrumEngine& e) { e.removeChainSlot (1); }, { { 1, 2 }, { 3, 4 } }, 2, true, true },
        { "remove the last slot", three, [] (DrumEngine& e) { e.removeChainSlot (2); }, { { 1, 2 }, { 2, 3 } }, 2, true, true },
        { "remove the first of a full chain", full, [] (DrumEngine& e) { e.removeChainSlot (0); }, fullWithoutFirst, 31, true, true },
        { "remove at chain length", three, [] (DrumEngine& e) { e.removeChainSlot (3); }, three, 3, false, false },
        { "remove at -1", three, [] (DrumEngine& e) { e.removeChainSlot (-1); }, three, 3, false, false },
        { "set beyond the chain length clamps", { { 1, 2 } }, [] (DrumEngine& e) { e.setChainSlot (3, 20, 0); }, { { 1, 2 }, { 0, 1 }, { 0, 1 }, { 15, 1 } }, 1, true, false },
        { "set clamps negative scene, long bars", two, [] (DrumEngine& e) { e.setChainSlot (0, -4, 12); }, { { 0, 8 }, { 2, 3 } }, 2, true, false },
        { "set at index 32", two, [] (DrumEngine& e) { e.setChainSlot (32, 3, 3); }, two, 2, false, false },
        { "set at index -1", two, [] (DrumEngine& e) { e.setChainSlot (-1, 3, 3); }, two, 2, false, false },
        { "reset", full, [] (DrumEngine& e) { e.resetChain(); }, {}, 1, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DrumEngine e (nullptr);
        setChain (e, c.before);
        // Sentinels: an operation that clears them shows -1, and one that leaves them shows 5 and
        // 2.
        e.hostSceneOverride.store (5);
        e.playingSlot.store (2);

        c.operation (e);

        // Pads the expected slots to maxChainSlots with {0, 1}, the value freed slots must hold.
        const auto expected = [&]
        {
            auto s = c.after;
            s.resize (maxChainSlots, { 0, 1 });
            return s;
        }();

        EXPECT_EQ (chainOf (e, maxChainSlots), expected);
        EXPECT_EQ (e.chainLength.load(), c.length);
        EXPECT_EQ (e.hostSceneOverride.load(), c.clearsOverride ? -1 : 5);
        EXPECT_EQ (e.playingSlot.load(), c.clearsPlayingSlot ? -1 : 2);
    }
}

TEST (PatternModel, chainEditsStayInsideTheChainWhateverItsLengthSays)
{
    // A length written past the chain (as a corrupt state could) must not move
    // the edits outside the 32 slots.
    for (const int corrupt : { 33, 99, -4 })
    {
        DrumEngine e (nullptr);
        setChain (e, fullChain());
        // Bypasses the chain API to store an out-of-range length directly.
        e.chainLength.store (corrupt);
        // Each of these calls must bound its index against the 32 slots, not against the stored
        // length.
        e.removeChainSlot (40);
        e.insertChainSlot (40, 3, 3);
        e.removeChainSlot (31);
        // Only the range 0..maxChainSlots is checked; the exact length after the three calls is
        // not.
        EXPECT_GE (e.chainLength.load(), 0) << corrupt;
        EXPECT_LE (e.chainLength.load(), maxChainSlots) << corrupt;
    }
}

TEST (PatternModel, resetChainAlsoClearsProgress)
{
    DrumEngine e (nullptr);
    setChain (e, fullChain());
    e.slotProgress.store (0.5f);

    e.resetChain();

    // A reset also puts slotProgress back to 0.
    EXPECT_EQ (e.slotProgress.load(), 0.0f);
}

//==============================================================================
TEST (PatternModel, perStepModeFoldsSlotChoicesOnlyWhenSwitchedOn)
{
    DrumEngine e (nullptr);
    constexpr int snare = 1;

    // (s + l + k) % 5 gives every lane zeros as well as values 2 to 4, so folding a lane visibly
    // changes it.
    auto fill = [&]
    {
        for (int s = 0; s < numScenes; ++s)
            for (int l = 0; l < numLanes; ++l)
                for (int k = 0; k < maxSteps; ++k)
                    e.steps[s][l][k].store ((s + l + k) % 5);   // 0..4 everywhere
    };
    auto snapshot = [&]
    {
        std::vector<int> v;
        for (int s = 0; s < numScenes; ++s)
            for (int l = 0; l < numLanes; ++l)
                for (int k = 0; k < maxSteps; ++k)
                    v.push_back (e.steps[s][l][k].load());
        return v;
    };

    fill();
    const auto filled = snapshot();

    // Switching on: every non-zero snare value in every scene becomes 1; other lanes keep theirs.
    e.setPerStepMode (snare, true);
    EXPECT_TRUE (e.perStepMode[snare].load());
    // index walks the same scene, lane, step order that snapshot used, so filled[index] is the
    // value that step held.
    int index = 0;
    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
            for (int k = 0; k < maxSteps; ++k, ++index)
            {
                const int before = filled[(size_t) index];
                // On the snare lane any non-zero value becomes 1, so 3 turns into 1 while 0 stays
                // 0; other lanes keep their values.
                const int expected = (l == snare && before != 0) ? 1 : before;
                ASSERT_EQ (e.steps[s][l][k].load(), expected) << "scene " << s << " lane " << l << " step " << k;
            }

    // Switching off, storing the flag, and switching on while already on change no step.
    fill();
    e.setPerStepMode (snare, false);
    EXPECT_FALSE (e.perStepMode[snare].load());
    EXPECT_EQ (snapshot(), filled);

    // storePerStepMode only records the flag and leaves the steps as they are.
    e.storePerStepMode (snare, true);
    EXPECT_TRUE (e.perStepMode[snare].load());
    EXPECT_EQ (snapshot(), filled);

    // Already on, so no fold happens even though values above 1 are present again.
    e.setPerStepMode (snare, true);
    EXPECT_EQ (snapshot(), filled);

    // Lanes outside 0..7 are ignored.
    for (int lane : { -1, numLanes })
    {
        e.setPerStepMode (lane, true);
        e.storePerStepMode (lane, true);
    }
    EXPECT_EQ (snapshot(), filled);
    // After the out-of-range calls, the snare lane is the only lane with the flag set.
    for (int l = 0; l < numLanes; ++l)
        EXPECT_EQ (e.perStepMode[l].load(), l == snare) << "lane " << l;
}

//==============================================================================
TEST (PatternModel, laneSampleSlotClampsAndSilencesOnlyOnChange)
{
    DrumEngine e (nullptr);
    constexpr int kick = 0, clap = 2;

    // Both voices sound, so the test can see which of them the slot change stops.
    e.triggerLane (kick, 1.0f);
    e.triggerLane (clap, 1.0f);
    ASSERT_TRUE (e.voices[clap].isActive());

    // 7 is clamped to 3, and the change stops only the clap voice.
    e.setLaneSampleSlot (clap, 7);
    EXPECT_EQ (e.getLaneSampleSlot (clap), 3);
    EXPECT_FALSE (e.voices[clap].isActive());
    EXPECT_TRUE (e.voices[kick].isActive());

    // Same value again: the sounding voice keeps playing.
    e.triggerLane (clap, 1.0f);
    e.setLaneSampleSlot (clap, 3);
    EXPECT_TRUE (e.voices[clap].isActive());

    // Negative values clamp to 0.
    e.setLaneSampleSlot (clap, -2);
    EXPECT_EQ (e.getLaneSampleSlot (clap), 0);

    for (int l = 0; l < numLanes; ++l)
        e.setLaneSampleSlot (l, 2);
    // Out-of-range lanes are ignored, so every lane stays at 2.
    for (int lane : { -1, numLanes, 9 })
        e.setLaneSampleSlot (lane, 1);
    for (int l = 0; l < numLanes; ++l)
        EXPECT_EQ (e.getLaneSampleSlot (l), 2) << "lane " << l;

    // The getter returns 0 for any lane outside 0..numLanes - 1.
    EXPECT_EQ (e.getLaneSampleSlot (9), 0);
    EXPECT_EQ (e.getLaneSampleSlot (numLanes), 0);
    EXPECT_EQ (e.getLaneSampleSlot (-1), 0);
}

TEST (PatternModel, editedSceneIgnoresOutOfRange)
{
    DrumEngine e (nullptr);

    e.setEditedScene (5);
    EXPECT_EQ (e.editedScene.load(), 5);

    // Scenes outside 0..15 leave the previous value, 5, in place.
    for (int scene : { -1, 16, 1000 })
    {
        e.setEditedScene (scene);
        EXPECT_EQ (e.editedScene.load(), 5) << scene;
    }

    e.setEditedScene (15);
    EXPECT_EQ (e.editedScene.load(), 15);
}
