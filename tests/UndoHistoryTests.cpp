// The undo history on a real processor: every kind of edit, a long random session, the
// redo rules, host restores and the memory bounds.

#include "engine/TindraAudioProcessor.h"
#include "engine/PatternGenerators.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/StateFingerprint.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tindra;

namespace
{
/** A few short user sounds in a temporary folder. */
struct SoundFiles
{
    // Writes three short WAVs, hit0 to hit2, at 44.1 kHz and 16 bits: i = 0 gives 1 channel and
    // 500 samples, i = 1 gives 2 channels and 800, i = 2 gives 1 channel and 1100. The sine's rate
    // grows with i and shifts with the channel, so no two files or channels decode to the same
    // audio.
    SoundFiles()
    {
        folder.createDirectory();
        for (int i = 0; i < 3; ++i)
        {
            files.add (folder.getChildFile ("hit" + juce::String (i) + ".wav"));
            writeTestWav (files[i], 1 + i % 2, 44100.0, 16, 500 + 300 * i,
                          [i] (int c, int n) { return 0.5f * std::sin (0.01f * (float) (n * (i + 1) + c)); });
        }
    }
    // Removes the folder with everything in it, including big.wav, which the memory test writes
    // into the same folder.
    ~SoundFiles() { folder.deleteRecursively(); }

    // getNonexistentChildFile picks a name not yet on disk, so a leftover folder from an earlier
    // run is never reused.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tindra-undo-sounds", {}, false) };
    juce::Array<juce::File> files;
};

struct UndoRig
{
    ProcessorRig rig;
    TindraAudioProcessor& p = *rig.processor;
    DrumEngine& e = rig.engine();
    // A reference into the rig's processor, so it stays valid only while rig lives; UndoRig is
    // therefore kept on the stack or in a single scope.
    UndoHistory& history = rig.processor->undoHistory;

    UndoRig() { history.clear(); }   // the rig's own set-up is not an edit
};

/** One edit of each kind, as the pages make it: name, then change. */
struct EditCase
{
    const char* name;
    std::function<void (UndoRig&, const SoundFiles&)> edit;
    // Passed as the third argument of beginEdit; only the Preset case sets it, and the random and
    // memory tests pass true for their preset changes too.
    bool withParameters = false;
};

// Each lambda makes one change after the test has called beginEdit. The steps, stepVolumes,
// laneStepCounts and laneLengths arrays are indexed scene first, then lane, as the random test's
// bounds show.
std::vector<EditCase> editCases()
{
    return {
        { "Step", [] (UndoRig& r, const SoundFiles&) { r.e.steps[3][2][7] = 3; } },
        { "Step volume", [] (UndoRig& r, const SoundFiles&) { r.e.stepVolumes[0][5][31] = 0.3337f; } },
        { "Lane steps", [] (UndoRig& r, const SoundFiles&) { r.e.laneStepCounts[2][1] = 27; } },
        { "Lane length", [] (UndoRig& r, const SoundFiles&) { r.e.laneLengths[15][7] = 5; r.e.laneStepCounts[15][7] = 5; } },
        { "Random", [] (UndoRig& r, const SoundFiles&) { juce::Random g (7); PatternGenerators::randomizeScene (r.e, {}, g); } },
        { "Mutate", [] (UndoRig& r, const SoundFiles&) {
              // Fixed seeds here and in "Random" make each case change the same things on every
              // run, so a failure repeats.
              juce::Random g (3);
              PatternGenerators::generateLanePattern (r.e, 0, 0, g);
              PatternGenerators::mutateScene (r.e, {}, g); } },
        { "Clear", [] (UndoRig& r, const SoundFiles&) { for (auto& lane : r.e.steps[0]) for (auto& s : lane) s = 0; } },
        { "Slot choice", [] (UndoRig& r, const SoundFiles&) { r.e.setLaneSampleSlot (4, 2); } },
        { "Per-step mode", [] (UndoRig& r, const SoundFiles&) { r.e.steps[0][6][3] = 4; r.e.setPerStepMode (6, true); } },
        { "Arranger insert", [] (UndoRig& r, const SoundFiles&) { r.e.insertChainSlot (1, 9, 4); } },
        { "Arranger clear", [] (UndoRig& r, const SoundFiles&) { r.e.resetChain(); } },
        { "Polyrhythm", [] (UndoRig& r, const SoundFiles&) { r.e.polyrhythm = true; } },
        { "Phase", [] (UndoRig& r, const SoundFiles&) { r.e.phaseSync = false; } },
        { "Choke hats", [] (UndoRig& r, const SoundFiles&) { r.e.chokeHats = true; } },
        { "Load sample", [] (UndoRig& r, const SoundFiles& f) { ASSERT_TRUE (r.e.loadSampleFile (3, 1, f.files[1])); } },
        { "Reset sample", [] (UndoRig& r, const SoundFiles&) { r.e.resetSlotToDefault (3, 1); } },
        { "Missing sample", [] (UndoRig& r, const SoundFiles&) { r.e.markSlotMissing (0, 0, "/nowhere/gone.wav"); } },
        { "Preset", [] (UndoRig& r, const SoundFiles&) { ASSERT_TRUE (r.p.presetStore.applyPresetByIndex (3)); }, true },
    };
}
} // namespace

//==============================================================================
TEST (UndoHistory, EveryKindOfEditRoundTripsExactly)
{
    // Built once for all cases, since every case only reads the files and each rig below is fresh.
    const SoundFiles sounds;
    for (const auto& c : editCases())
    {
        SCOPED_TRACE (c.name);
        // A new rig per case, so one case's history or state cannot carry into the next.
        UndoRig r;

        // A state away from the defaults: a user sound in the slot the sample cases touch,
        // a chain of three, a step volume no three decimals can hold.
        ASSERT_TRUE (r.e.loadSampleFile (3, 1, sounds.files[0]));
        r.e.insertChainSlot (1, 4, 2);
        r.e.insertChainSlot (2, 5, 3);
        r.e.steps[0][0][0] = 1;
        r.e.stepVolumes[0][0][0] = 0.12345f;
        // Clears the set-up edits so the single undo below empties the history, which canUndo then
        // checks.
        r.history.clear();

        const auto before = fingerprint (r.p);
        // beginEdit comes before the change, so the step keeps the state from before it; the name
        // given here is what undo and redo return.
        r.history.beginEdit (c.name, {}, c.withParameters);
        c.edit (r, sounds);
        const auto after = fingerprint (r.p);
        // Without this, a case whose edit did nothing would pass the round trip trivially.
        ASSERT_NE (before, after) << "the edit changed nothing";

        EXPECT_EQ (r.history.undo(), c.name);
        EXPECT_EQ (fingerprint (r.p), before);
        EXPECT_EQ (r.history.redo(), c.name);
        EXPECT_EQ (fingerprint (r.p), after);
        // A second undo after the redo checks that redo left a step that still undoes to the same
        // state.
        EXPECT_EQ (r.history.undo(), c.name);
        EXPECT_EQ (fingerprint (r.p), before);
        EXPECT_FALSE (r.history.canUndo());
    }
}

TEST (UndoHistory, UndoingALoadPutsBackTheSameAudioWithoutReadingTheFile)
{
    const SoundFiles sounds;
    UndoRig r;
    ASSERT_TRUE (r.e.loadSampleFile (2, 0, sounds.files[2]));
    // The raw sample pointer is kept to prove below that the undo puts back this very buffer.
    const auto* audio = r.e.sampleSlots[2][0].buffer.getReadPointer (0);
    const auto before = fingerprint (r.p);

    r.history.beginEdit ("Load sample");
    ASSERT_TRUE (r.e.loadSampleFile (2, 0, sounds.files[0]));
    ASSERT_TRUE (sounds.files[2].deleteFile());   // gone from disk: only the kept sound can come back

    EXPECT_EQ (r.history.undo(), "Load sample");
    EXPECT_EQ (fingerprint (r.p), before);
    EXPECT_EQ (r.e.sampleSlots[2][0].buffer.getReadPointer (0), audio) << "the very buffer, not a new decode";
    EXPECT_FALSE (r.e.isSlotMissing (2, 0));
    // After the undo, the sound it removed stays held for the redo, so held audio is above zero.
    EXPECT_GT (r.history.getHeldAudioBytes(), 0) << "the redo keeps the sound the undo took out";
}

TEST (UndoHistory, ThousandRandomEditsUndoToTheStartAndRedoToTheEnd)
{
    const SoundFiles sounds;
    UndoRig r;
    juce::Random random (1234);
    // Case 10 picks presets by index, and with more than one preset a preset change can differ
    // from the current state.
    const int numPresets = (int) r.p.presetStore.getPresets().size();
    ASSERT_GT (numPresets, 1);

    const auto start = fingerprint (r.p);
    for (int n = 0; n < 1000; ++n)
    {
        // Drawn on every pass, even by cases that ignore them, so the sequence of random numbers
        // stays fixed for seed 1234.
        const int s = random.nextInt (numScenes), l = random.nextInt (numLanes), k = random.nextInt (maxSteps);
        // Values 0 to 10 are edits and 11 falls to the default no-op, about one pass in twelve.
        switch (random.nextInt (12))
        {
            case 0:  r.history.beginEdit ("Step"); r.e.steps[s][l][k] = random.nextInt (5); break;
            case 1:
                // A drag: many changes, one step.
                for (int i = 0; i < 5; ++i)
                {
                    // The five calls share one merge key, so a drag makes one undo step;
                    // breakMerge below ends it so the next pass starts a new step even when it
                    // draws the same cell.
                    r.history.beginEdit ("Volume", "volume " + juce::String (s) + juce::String (l) + juce::String (k));
                    r.e.stepVolumes[s][l][k] = random.nextFloat();
                }
                r.history.breakMerge();
                break;
            case 2:  r.history.beginEdit ("Steps"); r.e.laneStepCounts[s][l] = 2 + random.nextInt (31); break;
            case 3:  r.history.beginEdit ("Length"); r.e.laneLengths[s][l] = 3 + random.nextInt (14); break;
            case 4:  r.history.beginEdit ("Random"); r.e.setEditedScene (s); PatternGenerators::randomizeScene (r.e, {}, random); break;
            case 5:  r.history.beginEdit ("Mutate"); r.e.setEditedScene (s); PatternGenerators::mutateScene (r.e, {}, random); break;
            case 6:
                r.history.beginEdit ("Chain");
                if (random.nextBool()) r.e.insertChainSlot (random.nextInt (8), s, 1 + random.nextInt (8));
                else r.e.removeChainSlot (random.nextInt (8));
                break;
            case 7:
                r.history.beginEdit ("Slot");
                if (random.nextBool()) r.e.setLaneSampleSlot (l, random.nextInt (4));
                else r.e.setPerStepMode (l, random.nextBool());
                break;
            case 8:  r.history.beginEdit ("Switches"); r.e.polyrhythm = random.nextBool(); r.e.phaseSync = random.nextBool(); break;
            case 9:
                r.history.beginEdit ("Sound");
                // k % slotsPerLane turns the step index into a slot within the lane.
                if (random.nextInt (3) == 0) r.e.resetSlotToDefault (l, k % slotsPerLane);
                else if (random.nextInt (4) == 0) r.e.markSlotMissing (l, k % slotsPerLane, "/gone/" + juce::String (n) + ".wav");
                else r.e.loadSampleFile (l, k % slotsPerLane, sounds.files[random.nextInt (3)]);
                break;
            case 10: r.history.beginEdit ("Preset", {}, true); r.p.presetStore.applyPresetByIndex (random.nextInt (numPresets)); break;
            default: r.history.beginEdit ("Nothing"); break;   // a refused edit changes nothing
        }
    }

    const auto end = fingerprint (r.p);
    ASSERT_NE (start, end);
    // Each pass adds at most one step, merged drags included, so 1000 passes give at most 1000.
    EXPECT_LE (r.history.getNumUndoSteps(), 1000);

    int undos = 0;
    while (r.history.undo().isNotEmpty())
        ++undos;
    EXPECT_EQ (fingerprint (r.p), start);
    EXPECT_GT (undos, 600) << "the no-op edits are passed over, the rest all undo";

    // Redo runs until it returns an empty name, like the undo loop, and must land exactly on the
    // end state.
    while (r.history.redo().isNotEmpty()) {}
    EXPECT_EQ (fingerprint (r.p), end);
}

TEST (UndoHistory, ANewEditClearsRedoAndRestoresCleanly)
{
    UndoRig r;
    r.history.beginEdit ("First");
    r.e.steps[0][0][1] = 1;
    r.history.beginEdit ("Second");
    r.e.steps[0][0][2] = 1;

    EXPECT_EQ (r.history.undo(), "Second");
    EXPECT_TRUE (r.history.canRedo());
    r.history.beginEdit ("Third");
    r.e.steps[0][0][3] = 1;
    // Editing after an undo drops the redo step, so "Second" can never come back.
    EXPECT_FALSE (r.history.canRedo());
    EXPECT_EQ (r.history.redo(), "");
    EXPECT_EQ (r.e.steps[0][0][2].load(), 0) << "the undone edit stays undone";

    EXPECT_EQ (r.history.undo(), "Third");
    EXPECT_EQ (r.history.undo(), "First");
    EXPECT_EQ (r.history.undo(), "");
    // All three cells back at zero: "Third" and "First" undid, and "Second" stayed undone.
    EXPECT_EQ (r.e.steps[0][0][1].load() + r.e.steps[0][0][2].load() + r.e.steps[0][0][3].load(), 0);
}

TEST (UndoHistory, MergedEditsAreOneStepUntilBroken)
{
    UndoRig r;
    const auto start = fingerprint (r.p);
    // Three calls with the same key before any break merge into one step whose undo goes back to
    // start.
    for (float v : { 0.9f, 0.7f, 0.5f })
    {
        r.history.beginEdit ("Volume", "volume 0 0 0");
        r.e.stepVolumes[0][0][0] = v;
    }
    const auto firstDrag = fingerprint (r.p);
    r.history.breakMerge();   // the mouse was pressed again: a second drag on the same cell
    for (float v : { 0.4f, 0.2f })
    {
        r.history.beginEdit ("Volume", "volume 0 0 0");
        r.e.stepVolumes[0][0][0] = v;
    }

    // One step per drag: three merged values, then two merged values after the break.
    EXPECT_EQ (r.history.getNumUndoSteps(), 2);
    r.history.undo();
    EXPECT_EQ (fingerprint (r.p), firstDrag);
    r.history.undo();
    EXPECT_EQ (fingerprint (r.p), start);
}

TEST (UndoHistory, AHostRestoreClearsTheHistory)
{
    const SoundFiles sounds;
    UndoRig r;
    juce::MemoryBlock saved;
    // Saved before any edit, so the restore goes back to the default state.
    r.p.getStateInformation (saved);

    r.history.beginEdit ("Load sample");
    ASSERT_TRUE (r.e.loadSampleFile (1, 1, sounds.files[0]));
    r.history.beginEdit ("Step");
    r.e.steps[0][1][1] = 1;
    ASSERT_TRUE (r.history.canUndo());

    r.p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (r.history.canUndo());
    EXPECT_FALSE (r.history.canRedo());
    // Memory 0 shows that held audio, such as the loaded sound's, is freed along with the steps.
    EXPECT_EQ (r.history.getMemoryBytes(), 0);
    EXPECT_EQ (r.history.undo(), "");
}

TEST (UndoHistory, MemoryStaysWithinItsBounds)
{
    // Many preset changes (every scene each) and loads of a large sound: the history drops its
    // oldest steps and sounds but never grows past its budgets, and what it keeps still undoes.
    const SoundFiles sounds;
    const auto big = sounds.folder.getChildFile ("big.wav");
    // 30 s of stereo at 48 kHz is 1,440,000 frames; kept as 32-bit floats that is 1,440,000 × 2 ×
    // 4 = 11,520,000 bytes, the 11.5 MB below.
    ASSERT_TRUE (writeTestWav (big, 2, 48000.0, 16, 48000 * 30, [] (int, int n) { return (float) (n % 200) / 400.0f; }));

    UndoRig r;
    const int numPresets = (int) r.p.presetStore.getPresets().size();
    // The bound depends on the parameter count, since a preset step also keeps parameters.
    const auto bound = UndoHistory::worstCaseBytes (r.p.getParameters().size());
    EXPECT_LT (bound, (juce::int64) 150 * 1024 * 1024);
    // Stored in the test's XML report so the figure can be followed across runs.
    RecordProperty ("worstCaseBytes", juce::String (bound).toStdString());

    juce::int64 most = 0;
    for (int n = 0; n < 1500; ++n)
    {
        // Every 100th pass loads the big sound, 15 loads in all, on lanes in turn from n / 100 %
        // numLanes.
        if (n % 100 == 0)
        {
            r.history.beginEdit ("Load sample");
            ASSERT_TRUE (r.e.loadSampleFile (n / 100 % numLanes, 0, big));   // 11.5 MB of audio each
        }
        r.history.beginEdit ("Preset", {}, true);
        r.p.presetStore.applyPresetByIndex (n % numPresets);
        most = juce::jmax (most, r.history.getMemoryBytes());
        // The snapshot budget is the bound less the audio budget, so the two checks together keep
        // the total within the bound.
        EXPECT_LE (r.history.getSnapshotBytes(), bound - UndoHistory::maxHeldAudioBytes);
        EXPECT_LE (r.history.getHeldAudioBytes(), UndoHistory::maxHeldAudioBytes);
    }
    EXPECT_LE (most, bound);
    EXPECT_LE (r.history.getNumUndoSteps(), UndoHistory::maxEdits);
    // Oldest steps are dropped, but more than 100 must remain.
    EXPECT_GT (r.history.getNumUndoSteps(), 100) << "a good stretch of history is still there";

    const auto end = fingerprint (r.p);
    // Read once, since undo changes the count; the same number of undos and redos must return to
    // end.
    const int steps = r.history.getNumUndoSteps();
    for (int i = 0; i < steps; ++i)
        r.history.undo();
    for (int i = 0; i < steps; ++i)
        r.history.redo();
    EXPECT_EQ (fingerprint (r.p), end);
}
