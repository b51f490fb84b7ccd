// Grooves beyond the plain grid: live notes on their samples, and each step's chance, repeats
// and nudge, heard in the audio, sent as MIDI and kept in the state.

#include "tests/support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tindra;

namespace
{
    /** A click that starts at full level on its first sample. */
    const std::vector<float> click (8, 1.0f);

    /** Samples where the signal rises above a small threshold after silence. */
    std::vector<juce::int64> onsetsOf (const std::vector<float>& audio)
    {
        // Collects every sample whose level exceeds 1e-4 while the sample before it does not, with
        // sample 0 counting whenever it is loud; {0, 0, 1, 1, 0, 1} gives {2, 5}, so a held sound
        // gives one onset and only a return to silence lets the next hit register.
        std::vector<juce::int64> onsets;
        for (size_t n = 0; n < audio.size(); ++n)
            if (std::abs (audio[n]) > 1.0e-4f && (n == 0 || std::abs (audio[n - 1]) <= 1.0e-4f))
                onsets.push_back ((juce::int64) n);
        return onsets;
    }

    /** Plays the rig for numSamples in blocks of blockSize; returns the left channel and the
        samples of the note-ons it sent. */
    struct Played
    {
        // The left channel of every block, joined end to end in playing order.
        std::vector<float> audio;
        // Note-on positions counted from the first sample played, not from the start of their own
        // block.
        std::vector<juce::int64> noteOns;
    };

    Played play (ProcessorRig& rig, juce::int64 numSamples, int blockSize)
    {
        Played out;
        // The last block is cut short to fit: 1000 samples in blocks of 512 play as 512 and then
        // 488.
        for (juce::int64 done = 0; done < numSamples; done += blockSize)
        {
            const int n = (int) juce::jmin ((juce::int64) blockSize, numSamples - done);
            // Cleared before each block so the buffer read after process holds only this block's
            // messages, and no input is fed in.
            rig.midi.clear();
            rig.process (n);
            out.audio.insert (out.audio.end(), rig.buffer.getReadPointer (0), rig.buffer.getReadPointer (0) + n);
            for (const auto m : rig.midi)
                if (m.getMessage().isNoteOn())
                    out.noteOns.push_back (done + m.samplePosition);
        }
        return out;
    }

    void setAttribute (DrumEngine& e, int scene, int lane, int step, StepAttribute a, int value)
    {
        e.patterns.setStepAttribute (scene, lane, step, a, value);
    }

    /** The sample a hit at quarter-note position t lands on: the nearest, a tie going later. */
    juce::int64 sampleOf (double t, double samplesPerQN)
    {
        // Rounds the exact position to a sample index: 100.4 samples gives ceil (99.9) = 100, and
        // 100.6 gives ceil (100.1) = 101.
        return (juce::int64) std::ceil (t * samplesPerQN - 0.5);
    }
}

//==============================================================================
TEST (LiveMidi, everyNoteStartsOnItsOwnSampleAtAnyBlockSize)
{
    // Two of them in one block at every size but 1.
    const juce::int64 notes[] = { 1000, 25000, 30000, 30010, 48100, 70500 };

    // At size 1 every note gets its own block; the larger sizes put 30000 and 30010 into one
    // block, and 8192 puts several notes into one block.
    for (const int blockSize : { 1, 64, 512, 2048, 8192 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));
        ProcessorRig rig (48000.0, blockSize);
        rig.set (ParamIds::midiIn, 1.0f);
        // The note used is read from lane 1's own midiNote setting, so the test follows whatever
        // note that lane is set to.
        rig.loadSound (1, 0, click, 48000.0);
        const int snareNote = (int) rig.engine().params.laneValue (1, LaneParam::midiNote);

        std::vector<float> audio;
        // Full blocks are always processed, so the last one can run past 72000; the latest note,
        // at 70500, is still inside.
        for (juce::int64 done = 0; done < 72000; done += blockSize)
        {
            rig.midi.clear();
            for (auto at : notes)
                if (at >= done && at < done + blockSize)
                    rig.midi.addEvent (juce::MidiMessage::noteOn (10, snareNote, (juce::uint8) 100), (int) (at - done));
            rig.process (blockSize);
            audio.insert (audio.end(), rig.buffer.getReadPointer (0), rig.buffer.getReadPointer (0) + blockSize);
        }

        // The click is 8 samples long, so the test expects 30008 and 30009 to be quiet and 30010
        // to read as a new onset rather than part of the earlier one.
        EXPECT_EQ (onsetsOf (audio), std::vector<juce::int64> (std::begin (notes), std::end (notes)));
    }
}

TEST (LiveMidi, aClosedHatLaterInTheBlockChokesAnOpenHatStartedEarlierInIt)
{
    constexpr double rate = 48000.0;
    constexpr int fade = 240;   // 5 ms
    ProcessorRig rig (rate, 2048);
    rig.set (ParamIds::midiIn, 1.0f);
    // With chokeHats off, the closed hat would leave the open hat sounding, and the checks after
    // sample 300 would not hold.
    rig.engine().chokeHats = true;
    // At 4000 samples the open hat is longer than the 2048-sample block, so only a choke can
    // silence it inside the block.
    rig.loadSound (openHatLane, 0, std::vector<float> (4000, 0.5f), rate);
    // The closed hat is silent, so every sample measured here comes from the open hat alone.
    rig.loadSound (closedHatLane, 0, std::vector<float> (100, 0.0f), rate);
    const int openNote = (int) rig.engine().params.laneValue (openHatLane, LaneParam::midiNote);
    const int closedNote = (int) rig.engine().params.laneValue (closedHatLane, LaneParam::midiNote);

    rig.midi.addEvent (juce::MidiMessage::noteOn (1, openNote, (juce::uint8) 127), 100);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, closedNote, (juce::uint8) 127), 300);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, openNote, (juce::uint8) 127), 1200);
    // The open and closed hats share sample 1200, testing same-sample order against the choke at
    // 300.
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, closedNote, (juce::uint8) 127), 1200);
    rig.process (2048);
    const auto* out = rig.buffer.getReadPointer (0);

    // Nothing may sound before the first note-on at sample 100.
    EXPECT_LT (std::abs (out[99]), 1.0e-6f);
    EXPECT_GT (std::abs (out[299]), 0.1f) << "the open hat sounds until the closed hat";
    EXPECT_LT (std::abs (out[300 + fade / 2]), std::abs (out[299])) << "and fades from there";
    // Once the 240-sample fade after 300 has passed, the choked open hat must be fully silent.
    EXPECT_LT (std::abs (out[300 + fade + 1]), 1.0e-6f);
    // Silence just before 1200 shows the choke really stopped the hit from sample 100, rather than
    // it ending on its own.
    EXPECT_LT (std::abs (out[1199]), 1.0e-6f);
    EXPECT_GT (std::abs (out[2000]), 0.1f) << "struck on one sample, the open hat sounds in full";
}

//==============================================================================
TEST (StepChance, zeroNeverPlaysAHundredAlwaysDoesAndFiftyIsACoinToss)
{
    // One pass of the loop per four quarter notes; the clock is asked at step 0 and step 8.
    auto countHits = [] (int chance, std::uint64_t seed)
    {
        DrumEngine e (nullptr);
        // The count depends only on this seed and the chance, as the checks at the end require.
        e.chanceSeed = seed;
        // Lane 0, step 0 of scene 0 is the only step switched on.
        e.patterns.setStep (0, 0, 0, 1);
        e.patterns.setStepAttribute (0, 0, 0, StepAttribute::chance, chance);
        ClockSettings settings;
        int hits = 0;
        for (int pass = 0; pass < 4096; ++pass)
        {
            bool fired[numLanes];
            // advanceSteps fills fired with one flag per lane; only the call at the pass's step 0
            // is counted.
            e.advanceSteps (settings, true, pass * 4.0, 0.0, fired);
            hits += fired[0] ? 1 : 0;
            // This second call at +2.0 quarter notes lies between consecutive step-0 calls, and
            // its result is ignored.
            e.advanceSteps (settings, true, pass * 4.0 + 2.0, 0.0, fired);
        }
        return hits;
    };

    EXPECT_EQ (countHits (0, defaultChanceSeed), 0);
    // At 100 every one of the 4096 passes fires.
    EXPECT_EQ (countHits (100, defaultChanceSeed), 4096);

    // Binomial(4096, 0.5): mean 2048, standard deviation 32; 99.9 % lie within 3.29 of them.
    for (std::uint64_t seed : { defaultChanceSeed, (std::uint64_t) 1, (std::uint64_t) 987654321 })
    {
        const int hits = countHits (50, seed);
        // The tolerance is 3.29 × 32 ≈ 105 hits, so each of the three seeds must land between 1943
        // and 2153.
        EXPECT_NEAR (hits, 2048, 105) << "seed " << seed;
    }
    EXPECT_NE (countHits (50, 1), countHits (50, 2)) << "the seed decides";
    // The same seed must give the same count in a fresh engine, so nothing random carries over
    // between engines.
    EXPECT_EQ (countHits (50, 7), countHits (50, 7));
}

//==============================================================================
TEST (StepRepeats, everyRepeatLandsOnItsSampleAtAnySwingAndRate)
{
    // "1/16" at 137 BPM; steps 0 to 3 of the kick hold 1 to 4 repeats, step 5 (the second of
    // its pair, moved by swing) three. Swing moves a step, not the spacing of its repeats.
    constexpr double bpm = 137.0, d = 0.25;
    // That makes 3 × 3 × 2 = 18 runs, each with a new rig.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float swing : { 0.0f, 0.5f, 1.0f })
            for (const int blockSize : { 61, 4096 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, swing " + juce::String (swing) + ", blocks of " + juce::String (blockSize));
                ProcessorRig rig (rate, blockSize);
                rig.head.bpm = bpm;
                rig.set (ParamIds::swing, swing);
                rig.loadSound (0, 0, click, rate);
                auto& e = rig.engine();
                // Step 4 holds 0 repeats and is left off; the nonzero entries give 1 + 2 + 3 + 4 +
                // 3 = 13 hits before merging.
                const int repeatsOf[] = { 1, 2, 3, 4, 0, 3 };
                for (int k = 0; k < 6; ++k)
                    if (repeatsOf[k] > 0)
                    {
                        e.patterns.setStep (0, 0, k, 1);
                        setAttribute (e, 0, 0, k, StepAttribute::repeats, repeatsOf[k]);
                    }
                rig.head.playing = true;

                // At 48000 Hz and 137 BPM this is about 21021.9 samples, not a whole number, so
                // rounding is tested too.
                const double samplesPerQN = rate * 60.0 / bpm;
                // Four quarter notes cover one 16-step bar at d = 0.25.
                const auto played = play (rig, (juce::int64) (4.0 * samplesPerQN), blockSize);

                // Full swing leaves the second step of a pair half a step: the last repeat of
                // step 1 then meets step 2 on one sample, and plays once.
                std::vector<juce::int64> expected;
                for (int k = 0; k < 6; ++k)
                    for (int j = 0; j < repeatsOf[k]; ++j)
                        expected.push_back (sampleOf (stepStartOffset (k, 16, d, swing) + j * d / repeatsOf[k], samplesPerQN));
                std::sort (expected.begin(), expected.end());
                expected.erase (std::unique (expected.begin(), expected.end()), expected.end());

                EXPECT_EQ (onsetsOf (played.audio), expected);
                // Audio and MIDI out must agree sample for sample, merged hits included.
                EXPECT_EQ (played.noteOns, expected) << "the MIDI out sends every repeat on its sample";
            }
}

TEST (StepNudge, hitsMoveByTheirShareOfAStepAcrossLoopEndsAndArrangerSlots)
{
    // Scene 0: the kick on steps 0, 4, 8 and 12 nudged by -50, -25, +25 and +50 %, two of
    // them with two repeats. Scene 1 starts with a kick nudged -50 %. The chain plays
    // scene 0, scene 1, scene 0 for a bar each, then loops.
    constexpr double rate = 48000.0, bpm = 120.0, d = 0.25;
    // 48000 × 60 / 120 = 24000 samples per quarter note.
    const double samplesPerQN = rate * 60.0 / bpm;

    for (const int blockSize : { 1, 100, 4096 })
    {
        SCOPED_TRACE ("blocks of " + juce::String (blockSize));
        ProcessorRig rig (rate, blockSize);
        rig.loadSound (0, 0, click, rate);
        auto& e = rig.engine();
        const int nudges[] = { -50, -25, 25, 50 };
        for (int i = 0; i < 4; ++i)
        {
            e.patterns.setStep (0, 0, 4 * i, 1);
            setAttribute (e, 0, 0, 4 * i, StepAttribute::nudge, nudges[i]);
        }
        // Step 8 starts at 2.0 + 0.25 × 0.25 = 2.0625 quarter notes, and its second repeat half a
        // step later at 2.1875.
        setAttribute (e, 0, 0, 8, StepAttribute::repeats, 2);
        e.patterns.setStep (1, 0, 0, 1);
        setAttribute (e, 1, 0, 0, StepAttribute::nudge, -50);
        e.patterns.setStep (1, 0, 8, 1);
        e.resetChain();
        e.setChainSlot (0, 0, 1);
        e.insertChainSlot (1, 1, 1);
        e.insertChainSlot (2, 0, 1);
        // The chain set up above is only followed once arrangerOn is set.
        rig.set (ParamIds::arrangerOn, 1.0f);
        rig.head.playing = true;

        // Sixteen quarter notes are 384000 samples: the three slots plus one bar of the chain
        // played again from slot 0.
        const auto played = play (rig, (juce::int64) (16.0 * samplesPerQN), blockSize);

        std::vector<double> hits;
        auto sceneZero = [&] (double bar)
        {
            // In later bars a −50 % nudge moves step 0 to bar − 0.125, so it sounds inside the
            // slot before it.
            hits.push_back (bar == 0.0 ? 0.0 : bar - 0.5 * d);   // the very first plays on the first sample
            hits.push_back (bar + 1.0 - 0.25 * d);
            hits.push_back (bar + 2.0 + 0.25 * d);
            hits.push_back (bar + 2.0 + 0.25 * d + 0.5 * d);
            hits.push_back (bar + 3.0 + 0.5 * d);
        };
        sceneZero (0.0);
        // 3.875 × 24000 gives sample 93000, which falls in scene 0's slot even though the hit
        // belongs to scene 1.
        hits.push_back (4.0 - 0.5 * d);   // scene 1 early, across the slot's end
        hits.push_back (6.0);
        sceneZero (8.0);
        sceneZero (12.0);                 // the chain loops back to slot 0: scene 0 again
        // 15.875 × 24000 gives sample 381000, inside the 384000 samples played.
        hits.push_back (16.0 - 0.5 * d);  // and looks ahead into slot 1, scene 1

        std::vector<juce::int64> expected;
        for (double t : hits)
            expected.push_back (sampleOf (t, samplesPerQN));
        std::sort (expected.begin(), expected.end());
        expected.erase (std::unique (expected.begin(), expected.end()), expected.end());

        EXPECT_EQ (onsetsOf (played.audio), expected);
        EXPECT_EQ (played.noteOns, expected);
    }
}

//==============================================================================
TEST (StepAttributesState, savedWhenUsedDefaultsWhenMissingOrMalformedAndClamped)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    auto& e = rig.engine();

    // Captured before any attribute is changed, so every step still holds its default.
    auto plain = p.captureState();
    for (const auto& info : stepAttributeInfo)
        EXPECT_FALSE (plain.hasProperty (info.key)) << "a pattern without attributes saves as it always did";

    setAttribute (e, 3, 2, 7, StepAttribute::chance, 40);
    // Scene 15, lane 7, step 31 reaches the far corner of the arrays, so the highest index is
    // saved and read back too.
    setAttribute (e, 15, 7, 31, StepAttribute::repeats, 4);
    setAttribute (e, 0, 0, 0, StepAttribute::nudge, -50);
    const auto saved = p.captureState();
    for (const auto& info : stepAttributeInfo)
        ASSERT_TRUE (saved[info.key].isArray()) << info.key;
    // Each lane is saved as a comma-separated string with step 0 first; only step 7 of this lane
    // changed, so it starts with the default 100.
    EXPECT_EQ (saved["chances"][3][2].toString().upToFirstOccurrenceOf (",", false, false), "100");

    // Back into a processor whose attributes differ everywhere.
    ProcessorRig other;
    for (int a = 0; a < numStepAttributes; ++a)
        for (int s = 0; s < numScenes; ++s)
            for (int l = 0; l < numLanes; ++l)
                for (int k = 0; k < maxSteps; ++k)
                    other.engine().stepAttributes[a][s][l][k] = stepAttributeInfo[a].minimum;
    other.processor->applyState (saved);
    for (int s = 0; s < numScenes; ++s)
        EXPECT_TRUE (other.engine().patterns.read (s).sameAs (e.patterns.read (s))) << "scene " << s;

    // Missing keys, malformed lanes and values out of range.
    auto edited = juce::JSON::parse (juce::JSON::toString (saved));
    auto* object = edited.getDynamicObject();
    object->removeProperty ("repeats");
    auto* chances = object->getProperty ("chances").getArray();
    // Reading left to right gives 7, default for x, default for the empty field, −20 clamped to 0,
    // 250 clamped to 100, 55 with its spaces trimmed, and default for 3.5; step 7 is absent and
    // falls back too.
    chances->getReference (3).getArray()->set (2, "7,x,,-20,250, 55 ,3.5");
    // A bare number in place of the string is read as step 0 alone.
    chances->getReference (4).getArray()->set (1, juce::var (12));
    // A string in place of the scene's array leaves every lane of scene 5 at the default.
    chances->set (5, "not a scene");
    // With nudges clamped to −50 … 50, −99 reads back as −50 and 99 as 50.
    object->getProperty ("nudges").getArray()->getReference (0).getArray()->set (0, "-99,99");
    other.processor->applyState (edited);

    auto& o = other.engine();
    auto chance = [&o] (int s, int l, int k) { return o.patterns.getStepAttribute (s, l, k, StepAttribute::chance); };
    EXPECT_EQ (chance (3, 2, 0), 7);
    EXPECT_EQ (chance (3, 2, 1), 100) << "not a number: the default";
    EXPECT_EQ (chance (3, 2, 2), 100);
    EXPECT_EQ (chance (3, 2, 3), 0) << "clamped";
    EXPECT_EQ (chance (3, 2, 4), 100) << "clamped";
    EXPECT_EQ (chance (3, 2, 5), 55);
    EXPECT_EQ (chance (3, 2, 6), 100) << "not a whole number: the default";
    EXPECT_EQ (chance (3, 2, 7), 100) << "missing: the default";
    EXPECT_EQ (chance (4, 1, 0), 12);
    EXPECT_EQ (chance (4, 1, 1), 100);
    EXPECT_EQ (chance (5, 0, 0), 100);
    // Without the repeats key the 4 saved earlier is gone, and the default 1 takes its place.
    EXPECT_EQ (o.patterns.getStepAttribute (15, 7, 31, StepAttribute::repeats), 1) << "no key: the defaults";
    EXPECT_EQ (o.patterns.getStepAttribute (0, 0, 0, StepAttribute::nudge), -50);
    EXPECT_EQ (o.patterns.getStepAttribute (0, 0, 1, StepAttribute::nudge), 50);
}

TEST (StepAttributesEdits, sceneOperationsCarryThemAndGeneratorsResetWhatTheyWrite)
{
    // The engine is built without a processor; only its pattern store is used.
    DrumEngine e (nullptr);
    auto& m = e.patterns;
    m.setStep (0, 1, 2, 1);
    m.setStepAttribute (0, 1, 2, StepAttribute::chance, 30);
    m.setStepAttribute (0, 1, 2, StepAttribute::repeats, 9);   // clamped
    EXPECT_EQ (m.getStepAttribute (0, 1, 2, StepAttribute::repeats), 4);

    // Shifting by one moves step 2 to step 3 and takes its attributes along, leaving step 2 at the
    // defaults.
    m.shift (0, 1);
    EXPECT_EQ (m.getStepAttribute (0, 1, 3, StepAttribute::chance), 30) << "Shift carries them with the step";
    EXPECT_EQ (m.getStepAttribute (0, 1, 2, StepAttribute::chance), 100);

    // A copy of scene 0 kept before the clear, so it can be pasted below.
    const auto copied = m.read (0);
    m.clear (0);
    EXPECT_EQ (m.getStepAttribute (0, 1, 3, StepAttribute::chance), 30) << "Clear keeps them, like volumes";
    m.paste (5, copied);
    // Pasting into scene 5 brings the clamped repeats over too.
    EXPECT_EQ (m.getStepAttribute (5, 1, 3, StepAttribute::repeats), 4);

    m.clickStep (5, 1, 3);   // off: kept
    EXPECT_EQ (m.getStepAttribute (5, 1, 3, StepAttribute::chance), 30);
    m.clickStep (5, 1, 3);   // on again: a fresh step
    EXPECT_EQ (m.getStepAttribute (5, 1, 3, StepAttribute::chance), 100);
}
