/*
 * Tests the drum engine's step clock, its chain arranger and its handling of the host transport.
 * The low-level tests drive a DrumEngine directly through ClockEngine. They sweep advanceSteps
 * over closely spaced positions and record which step of lane 0 starts at each one. The
 * higher-level tests run a ProcessorRig block by block with a fake play head. They read back the
 * note-ons and voice states that each block leaves behind. The helpers map each note-on back to
 * its lane by the lane's default MIDI note.
 */
#include "tests/support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tindra;

namespace
{
    /** A bare engine with lane 0 hitting on every step of every scene and swing 0. */
    struct ClockEngine
    {
        DrumEngine engine { nullptr };

        // Every scene is filled, so whichever scene the engine ends up playing, only lane 0 fires,
        // and sweep sees one firing per step start.
        ClockEngine()
        {
            engine.params.swing->store (0.0f);
            for (int s = 0; s < numScenes; ++s)
                for (int l = 0; l < numLanes; ++l)
                    for (int k = 0; k < maxSteps; ++k)
                        engine.steps[s][l][k] = l == 0 ? 1 : 0;
        }

        /** Lane 0's firings (block start, step) as the position sweeps [from, to) in steps of dx. */
        std::vector<std::pair<double, int>> sweep (double from, double to, double dx)
        {
            std::vector<std::pair<double, int>> fired;
            // Each point is recomputed as from + i * dx rather than by adding dx repeatedly, so
            // rounding error does not build up over the thousands of points in a sweep.
            for (int i = 0; from + i * dx < to; ++i)
            {
                const double x = from + i * dx;
                // stepFired[0] is read right after each call, so a recorded x is the first sweep
                // point at or after the start of the step that fired.
                engine.advanceSteps (true, x);
                if (engine.stepFired[0])
                    fired.emplace_back (x, engine.playPosition[0].load());
            }
            return fired;
        }
    };

    /** The lane whose default MIDI note this is (every lane sends on channel 10 with its own note), or -1. */
    int laneOfNote (int note)
    {
        // This is a linear search, so if two lanes shared a default note the lower lane would win;
        // notes that belong to no lane map to -1.
        for (int l = 0; l < numLanes; ++l)
            if (LaneTable[(size_t) l].defaultMidiNote == note)
                return l;
        return -1;
    }

    /** Lanes whose steps fired in the last block, from the note-ons it sent. */
    std::vector<int> firedLanes (ProcessorRig& rig)
    {
        std::vector<int> lanes;
        for (const auto metadata : rig.midi)
            if (metadata.getMessage().isNoteOn())
                lanes.push_back (laneOfNote (metadata.getMessage().getNoteNumber()));
        // Sorting and removing duplicates collapses repeated note-ons from one lane, so callers
        // can compare the result directly with a vector such as {0}.
        std::sort (lanes.begin(), lanes.end());
        lanes.erase (std::unique (lanes.begin(), lanes.end()), lanes.end());
        return lanes;
    }

    /** Sample (within the last block) of the first note-on of a lane, or -1. */
    int noteOnSample (ProcessorRig& rig, int lane)
    {
        // The result is an offset inside the block; callers add b * blockSize, or convert to
        // quarter notes, to get an absolute position.
        for (const auto metadata : rig.midi)
            if (metadata.getMessage().isNoteOn() && laneOfNote (metadata.getMessage().getNoteNumber()) == lane)
                return metadata.samplePosition;
        return -1;
    }

    /** Lanes with a sounding voice. */
    std::vector<int> soundingLanes (ProcessorRig& rig)
    {
        std::vector<int> lanes;
        for (int l = 0; l < numLanes; ++l)
            if (rig.engine().voices[l].isActive())
                lanes.push_back (l);
        return lanes;
    }
}

//==============================================================================
// Where each step begins: rate, swing and per-lane counts and lengths.
TEST (StepClock, stepsBeginWhereTheGridAndSwingPutThem)
{
    struct Case
    {
        const char* name;
        int rate;
        float swing;
        bool polyrhythm;
        // These are lane 0's step count and its loop length in grid steps; they take effect only
        // when polyrhythm is true.
        int count, length;
        std::vector<double> starts;   // quarter notes from the loop start
    };

    // For example, evenly (4, 0.25) gives 0, 0.25, 0.5 and 0.75.
    auto evenly = [] (int count, double stepLength)
    {
        std::vector<double> s;
        for (int k = 0; k < count; ++k)
            s.push_back (k * stepLength);
        return s;
    };

    // Per the case names, rate 0, 1 and 2 select 1/32, 1/16 and 1/8. The expected starts delay
    // each odd step by swing × d / 2. For "5 over 3 swing 0.5", d is 0.75 / 5 = 0.15, so step 1
    // starts at 0.15 + 0.0375 = 0.1875. For "3 over 4 swing 1", d is 1/3, so step 1 moves to 1/3 +
    // 1/6 = 0.5.
    const Case cases[] = {
        { "1/16 straight", 1, 0.0f, false, 16, 16, evenly (16, 0.25) },
        { "1/32 straight", 0, 0.0f, false, 16, 16, evenly (16, 0.125) },
        { "1/8 straight", 2, 0.0f, false, 16, 16, evenly (16, 0.5) },
        { "1/16 swing 0.5", 1, 0.5f, false, 16, 16,
          { 0, 0.3125, 0.5, 0.8125, 1, 1.3125, 1.5, 1.8125, 2, 2.3125, 2.5, 2.8125, 3, 3.3125, 3.5, 3.8125 } },
        { "3 over 4", 1, 0.0f, true, 3, 4, { 0, 1.0 / 3, 2.0 / 3 } },
        { "3 over 4 swing 1", 1, 1.0f, true, 3, 4, { 0, 0.5, 2.0 / 3 } },
        { "5 over 3 swing 0.5", 1, 0.5f, true, 5, 3, { 0, 0.1875, 0.3, 0.4875, 0.6 } },
        { "polyrhythm values ignored when off", 1, 0.0f, false, 16, 16, evenly (16, 0.25) },
    };

    constexpr double dx = 1.0 / 1931.0;   // no step start falls on a sweep point

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        ClockEngine clock;
        auto& e = clock.engine;
        e.params.rate->store ((float) tc.rate);
        e.params.swing->store (tc.swing);
        e.polyrhythm = tc.polyrhythm;
        // With polyrhythm off, the lane gets a mismatched count of 3 and length of 5. The test
        // therefore passes only if these values are ignored in favour of the 16-step grid.
        e.laneStepCounts[0][0] = tc.polyrhythm ? tc.count : 3;
        e.laneLengths[0][0] = tc.polyrhythm ? tc.length : 5;

        // For "3 over 4" at 1/16, loop is 4 × 0.25 = 1 quarter and d = 1/3; the 1/16 straight case
        // expects RateTable[1] to be 0.25.
        const double loop = tc.length * RateTable[tc.rate];
        const double d = loop / tc.count;
        for (int k = 0; k < tc.count; ++k)
            EXPECT_NEAR (stepStartOffset (k, tc.count, d, tc.swing), tc.starts[(size_t) k], 1.0e-12) << "step " << k;

        // Two loops are swept so the wrap is checked as well: firing i at or beyond count is
        // expected at starts[k] + loop and reports step k again.
        const auto fired = clock.sweep (0.0, 2.0 * loop, dx);
        ASSERT_EQ (fired.size(), (size_t) (2 * tc.count));
        for (size_t i = 0; i < fired.size(); ++i)
        {
            const int k = (int) i % tc.count;
            const double start = tc.starts[(size_t) k] + (i >= (size_t) tc.count ? loop : 0.0);
            EXPECT_EQ (fired[i].second, k);
            EXPECT_GE (fired[i].first, start - 1.0e-9) << "step " << k;
            // A firing can only land on the first sweep point after a step's start, so it must
            // fall within one dx of that start.
            EXPECT_LT (fired[i].first, start + dx + 1.0e-9) << "step " << k;
        }
    }
}

TEST (StepClock, stepStartOffsetInvertsStepIndexAt)
{
    for (int count = 1; count <= maxSteps; ++count)
        for (int length = 1; length <= 16; ++length)
            for (float swing : { 0.0f, 0.2f, 0.5f, 0.77f, 1.0f })
            {
                // eps scales with the loop, so the probes just before and just after each start
                // stay on the intended side at every loop length.
                const double loop = length * 0.25, d = loop / count, eps = loop * 1.0e-9;
                double previous = -1.0;
                for (int k = 0; k < count; ++k)
                {
                    const double start = stepStartOffset (k, count, d, swing);
                    // Starts must rise strictly for every count up to maxSteps, including swing 1,
                    // where an odd step is delayed by half a step.
                    ASSERT_GT (start, previous) << count << "/" << length << " swing " << swing << " step " << k;
                    ASSERT_EQ (stepIndexAt (start + eps, count, d, swing), k) << count << "/" << length << " swing " << swing;
                    if (k > 0)
                    {
                        ASSERT_EQ (stepIndexAt (start - eps, count, d, swing), k - 1) << count << "/" << length << " swing " << swing;
                    }
                    previous = start;
                }
                // The last instant before the loop end still belongs to the final step, never to
                // an index equal to count.
                ASSERT_EQ (stepIndexAt (loop - eps, count, d, swing), count - 1) << count << "/" << length << " swing " << swing;
            }
}

TEST (StepClock, fifthSixteenthFiresOnTheSampleWhereTheSecondQuarterBegins)
{
    // At 120 BPM and 48 kHz a quarter note is 24000 samples; 448-sample blocks put
    // every step start inside a block.
    constexpr int blockSize = 448;
    ProcessorRig rig (48000.0, blockSize);
    // Only lane 0's step 4 is set. With 0.25-quarter sixteenths, that step begins at quarter 1,
    // which is sample 24000.
    rig.engine().steps[0][0][4] = 1;
    rig.head.playing = true;

    std::vector<int> firedAt;
    // 430 blocks × 448 = 192640 samples, just over two bars of 4 × 24000 = 96000 samples, so
    // exactly two firings are expected.
    for (int b = 0; b < 430; ++b)   // two bars
    {
        rig.process (blockSize);
        if (const int n = noteOnSample (rig, 0); n >= 0)
            firedAt.push_back (b * blockSize + n);
    }

    EXPECT_EQ (firedAt, (std::vector<int> { 24000, 24000 + 96000 }));
}

//==============================================================================
TEST (Arranger, chainLoopsOverItsSlots)
{
    ClockEngine clock;
    auto& e = clock.engine;
    // Per the cases, the chain is slot 0 playing scene 0 for 2 bars (8 quarters) followed by slot
    // 1 playing scene 1 for 1 bar, so it repeats every 12 quarters.
    e.setChainSlot (0, 0, 2);
    e.insertChainSlot (1, 1, 1);

    struct Case { double position; int slot; float progress; double slotStart; };
    // Positions wrap modulo 12. At 9, slot 1 started at 8 and lasts 4, so progress is 0.25. -3
    // wraps to 9 with slotStart -4. 1209 wraps to 9 because 1200 is 100 loops. At 7.999, progress
    // is 7.999 / 8 = 0.999875.
    const Case cases[] = {
        { 0.0, 0, 0.0f, 0.0 },   { 4.0, 0, 0.5f, 0.0 },     { 7.999, 0, 0.999875f, 0.0 },
        { 8.0, 1, 0.0f, 8.0 },   { 9.0, 1, 0.25f, 8.0 },    { 12.0, 0, 0.0f, 12.0 },
        { 21.0, 1, 0.25f, 20.0 }, { -3.0, 1, 0.25f, -4.0 }, { 1200.0 + 9.0, 1, 0.25f, 1208.0 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.position);
        e.followChain (tc.position, true);
        EXPECT_EQ (e.playingSlot.load(), tc.slot);
        EXPECT_EQ (e.playingScene.load(), tc.slot == 0 ? 0 : 1);
        EXPECT_NEAR (e.slotProgress.load(), tc.progress, 1.0e-6f);
        EXPECT_NEAR (e.slotStart, tc.slotStart, 1.0e-9);
        EXPECT_TRUE (e.slotStartValid.load());
    }

    // Following with playback off clears the slot and its validity but leaves the last scene in
    // place.
    e.followChain (9.0, false);
    EXPECT_EQ (e.playingSlot.load(), -1);
    EXPECT_EQ (e.playingScene.load(), 1);   // kept while stopped
    EXPECT_FALSE (e.slotStartValid.load());
}

TEST (Arranger, polyrhythmBarsCountLoopsOfTheLongestLane)
{
    struct Case
    {
        const char* name;
        bool polyrhythm;
        int rate;
        std::array<int, numLanes> lengths;
        int bars;
        double slotLength;   // quarter notes
    };

    // Slot length is bars × longest lane × rate step. For example, 12 × 0.5 = 6, and 16 × 0.125 ×
    // 3 = 6. Lanes shorter than 3 still count as 3 × 0.25 = 0.75. With polyrhythm off, each bar is
    // 4 quarters, so 2 bars give 8.
    const Case cases[] = {
        { "longest lane 12 at 1/8", true, 2, { 5, 12, 3, 7, 1, 2, 9, 4 }, 1, 6.0 },
        { "two such bars", true, 2, { 5, 12, 3, 7, 1, 2, 9, 4 }, 2, 12.0 },
        { "all lanes 3 at 1/16", true, 1, { 3, 3, 3, 3, 3, 3, 3, 3 }, 1, 0.75 },
        { "never shorter than 3 steps", true, 1, { 1, 2, 1, 2, 1, 2, 1, 2 }, 1, 0.75 },
        { "16 at 1/32", true, 0, { 16, 16, 16, 16, 16, 16, 16, 16 }, 3, 6.0 },
        { "polyrhythm off: four quarters a bar", false, 2, { 5, 12, 3, 7, 1, 2, 9, 4 }, 2, 8.0 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        ClockEngine clock;
        auto& e = clock.engine;
        e.polyrhythm = tc.polyrhythm;
        e.params.rate->store ((float) tc.rate);
        for (int l = 0; l < numLanes; ++l)
            e.laneLengths[4][l] = tc.lengths[(size_t) l];
        e.setChainSlot (0, 4, tc.bars);
        e.insertChainSlot (1, 5, 1);

        EXPECT_DOUBLE_EQ (e.chainSlotLength (0, RateTable[tc.rate]), tc.slotLength);
        // Just before the computed end the chain is still in slot 0; exactly at the end it has
        // moved to slot 1 and scene 5.
        e.followChain (tc.slotLength - 1.0e-6, true);
        EXPECT_EQ (e.playingSlot.load(), 0);
        e.followChain (tc.slotLength, true);
        EXPECT_EQ (e.playingSlot.load(), 1);
        EXPECT_EQ (e.playingScene.load(), 5);
    }
}

//==============================================================================
TEST (Transport, stoppingTheHostCutsSoundingDrums)
{
    ProcessorRig rig (48000.0, 256);
    rig.engine().steps[0][0][0] = 1;   // the built-in kick, almost a second long
    rig.head.playing = true;
    rig.process (256);
    ASSERT_TRUE (rig.engine().voices[0].isActive());
    ASSERT_GT (rig.buffer.getMagnitude (0, 0, 256), 0.0f);

    // The voice is expected to be cut in the very next block, not left to ring out its nearly
    // one-second tail.
    rig.head.playing = false;
    rig.process (256);
    EXPECT_FALSE (rig.engine().voices[0].isActive());
    EXPECT_EQ (rig.buffer.getMagnitude (0, 256), 0.0f);
}

TEST (Transport, hostSceneOverridesTheArrangerUntilPlaybackRestarts)
{
    constexpr int blockSize = 600;   // 0.025 quarter notes
    ProcessorRig rig (48000.0, blockSize);
    auto& e = rig.engine();
    for (int k = 0; k < 16; ++k)
    {
        e.steps[0][0][k] = 1;   // scene 1 of the chain: lane 0
        e.steps[2][2][k] = 1;   // scene 3: lane 2
    }
    // With the arranger on, playback starts in the chain's first slot, which plays scene index 0,
    // so only lane 0 fires.
    rig.set (ParamIds::arrangerOn, 1.0f);
    rig.head.playing = true;

    rig.process (blockSize);
    EXPECT_EQ (firedLanes (rig), std::vector<int> { 0 });

    // A Scene value of 3 selects scene index 2, which is why playingScene is expected to stay 2
    // throughout.
    rig.set (ParamIds::scene, 3.0f);   // host automation mid-playback
    bool sawOtherScene = false;
    // 700 blocks × 0.025 = 17.5 quarters, so the chain would have moved on if the override did not
    // hold.
    for (int b = 0; b < 700; ++b)      // past two of the chain's bars
    {
        rig.process (blockSize);
        sawOtherScene = sawOtherScene || e.playingScene.load() != 2;
        const auto fired = firedLanes (rig);
        if (! fired.empty())
        {
            ASSERT_EQ (fired, std::vector<int> { 2 }) << "block " << b;
        }
    }
    EXPECT_FALSE (sawOtherScene);

    // A stop followed by a restart drops the override: the scene returns to the chain's 0,
    // hostSceneOverride is back to -1, and lane 0 fires again.
    rig.head.playing = false;
    rig.process (blockSize);
    rig.head.playing = true;
    rig.process (blockSize);
    EXPECT_EQ (e.playingScene.load(), 0);
    EXPECT_EQ (e.hostSceneOverride.load(), -1);
    EXPECT_EQ (firedLanes (rig), std::vector<int> { 0 });
}

// Blocks while stopped with nothing sounding cost next to nothing, yet the scene shown as
// playing still follows the edited scene, the host's Scene parameter and the arranger.
TEST (Transport, stoppedBlocksAtRestStillFollowTheSceneChoices)
{
    ProcessorRig rig (48000.0, 128);
    auto& e = rig.engine();
    // The first block leaves the processor stopped with nothing sounding, so the following blocks
    // run at rest.
    rig.process (128);

    e.setEditedScene (6);
    rig.process (128);
    EXPECT_EQ (e.playingScene.load(), 6);

    // The host's Scene value 3 (index 2) now takes precedence over the edited scene 6.
    rig.set (ParamIds::scene, 3.0f);
    rig.process (128);
    EXPECT_EQ (e.playingScene.load(), 2);

    // The slot state is set by hand so that the test can see switching the arranger on clear it.
    e.slotStartValid = true;
    e.playingSlot = 4;
    rig.set (ParamIds::arrangerOn, 1.0f);   // switching the arranger on hands the scene back to it
    rig.process (128);
    EXPECT_EQ (e.hostSceneOverride.load(), -1);
    EXPECT_EQ (e.playingSlot.load(), -1);
    EXPECT_FALSE (e.slotStartValid.load());
    EXPECT_EQ (rig.buffer.getMagnitude (0, 128), 0.0f);

    // An audition asked for while stopped is heard at once.
    e.requestAudition (0, 0);
    rig.process (128);
    EXPECT_GT (rig.buffer.getMagnitude (0, 128), 0.0f);
}

TEST (Transport, sceneChangeRealignsLanesOnlyInSync)
{
    // Lane 0 plays three steps over four sixteenths: steps at 0, 1/3 and 2/3 of each quarter.
    // The scene changes half-way through a quarter, in step 1.
    struct Case { bool sync; int firedAtChange; double nextStart; int nextStep; };
    const Case cases[] = {
        { true, 0, 10.5 + 1.0 / 3.0, 1 },   // restarts at step 0, measured from the change
        { false, -1, 10.0 + 2.0 / 3.0, 2 }, // keeps its absolute phase: step 1 goes on
    };

    constexpr int blockSize = 240;   // 0.01 quarter notes
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.sync ? "Sync" : "Drift");
        ProcessorRig rig (48000.0, blockSize);
        auto& e = rig.engine();
        e.polyrhythm = true;
        e.phaseSync = tc.sync;
        for (int s : { 0, 1 })
        {
            e.laneStepCounts[s][0] = 3;
            e.laneLengths[s][0] = 4;
            for (int k = 0; k < 3; ++k)
                e.steps[s][0][k] = 1;
        }

        rig.head.playing = true;
        rig.head.ppq = 10.0;   // playback starts mid-song: Sync lanes start together there
        // At 0.01 quarters a block, 50 blocks bring the head to 10.5, which lies inside step 1.
        while (*rig.head.ppq < 10.5 - 1.0e-9)
            rig.process (blockSize);
        ASSERT_EQ (e.lastStep[0], 1);

        e.setEditedScene (1);
        rig.process (blockSize);
        // Only a note-on at sample 0 of the change block counts as firing at the change. Sync
        // expects step 0 there and Drift expects nothing.
        EXPECT_EQ (noteOnSample (rig, 0) == 0 ? e.lastStep[0] : -1, tc.firedAtChange);

        // The next step fires on the sample where it begins (a quarter note is 24000 samples).
        double firedAt = -1.0;
        for (int b = 0; b < 200 && firedAt < 0.0; ++b)
        {
            const double blockStart = *rig.head.ppq;
            rig.process (blockSize);
            if (const int n = noteOnSample (rig, 0); n >= 0)
                firedAt = blockStart + n / 24000.0;
        }
        EXPECT_EQ (e.lastStep[0], tc.nextStep);
        EXPECT_NEAR (firedAt, tc.nextStart, 0.5 / 24000.0);
    }
}

TEST (Transport, standaloneRunsItsOwnClockAndRewindsOnStop)
{
    constexpr int blockSize = 512;
    // The third argument builds a standalone rig, which the engine clocks itself, ignoring the
    // play head below.
    ProcessorRig rig (48000.0, blockSize, true);
    auto& p = *rig.processor;
    rig.engine().steps[0][0][0] = 1;
    rig.engine().steps[0][1][2] = 1;
    rig.head.ppq = 3.0;   // a play head, if any, is not the standalone clock
    rig.head.playing = false;

    p.setStandalonePlaying (true);
    rig.process (blockSize);
    EXPECT_EQ (soundingLanes (rig), std::vector<int> { 0 });

    bool secondLaneFired = false;
    for (int b = 1; b < 30; ++b)
    {
        rig.process (blockSize);
        secondLaneFired = secondLaneFired || rig.engine().voices[1].isActive();
    }
    // 30 blocks × 512 = 15360 samples, which at 120 BPM and 48 kHz is 15360 × 120 / 2880000 = 0.64
    // quarters, past lane 1's step at 0.5.
    EXPECT_NEAR (p.standalonePosition.load(), 30 * blockSize * 120.0 / (48000.0 * 60.0), 1.0e-9);
    EXPECT_TRUE (secondLaneFired);   // step 2 lies at 0.5 quarter notes

    // Stopping rewinds the position at once, before any further block is rendered.
    p.setStandalonePlaying (false);
    EXPECT_EQ (p.standalonePosition.load(), 0.0);
    rig.process (blockSize);
    EXPECT_EQ (rig.buffer.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (p.standalonePosition.load(), 0.0);

    p.setStandalonePlaying (true);
    rig.process (blockSize);
    EXPECT_EQ (soundingLanes (rig), std::vector<int> { 0 });
    // After restarting from the rewound clock, lane 0 plays from step 0 again.
    EXPECT_EQ (rig.engine().playPosition[0].load(), 0);
}

//==============================================================================
// Whatever the host reports, the output stays finite and no MIDI note is left hanging.
TEST (Transport, survivesAbsurdHostsAndRates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        double rate;
        bool hasInfo;
        juce::Optional<double> ppq, bpm;
        bool standalone = false;
    };

    // In the first case hasInfo is false, so its ppq and bpm are never reported. The last case
    // injects its NaN tempo through standaloneBpm rather than the play head.
    const Case cases[] = {
        { "no position info", 48000.0, false, 0.0, 120.0 },
        { "no quarter-note position", 48000.0, true, juce::nullopt, 120.0 },
        { "no tempo", 48000.0, true, 2.0, juce::nullopt },
        { "negative position", 48000.0, true, -1000.3, 120.0 },
        { "huge position", 48000.0, true, 1.0e12 + 0.3, 120.0 },
        { "enormous position", 48000.0, true, 1.0e300, 120.0 },
        { "NaN position", 48000.0, true, nan, 120.0 },
        { "infinite position", 48000.0, true, inf, 120.0 },
        { "zero tempo", 48000.0, true, 1.0, 0.0 },
        { "absurd tempo", 48000.0, true, 0.0, 1.0e7 },
        { "NaN tempo", 48000.0, true, 0.0, nan },
        { "8 kHz", 8000.0, true, 0.0, 120.0 },
        { "384 kHz", 384000.0, true, 0.0, 120.0 },
        { "standalone at NaN tempo", 48000.0, true, 0.0, 120.0, true },
    };

    // The sizes cycle over 120 blocks and mix single samples, odd counts and blocks far larger
    // than the 512 the rig is prepared for.
    const int blockSizes[] = { 1, 2, 3, 17, 128, 441, 1024, 4096, 8192, 64, 5 };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        ProcessorRig rig (tc.rate, 512, tc.standalone);
        auto& e = rig.engine();
        for (int l = 0; l < numLanes; ++l)
        {
            for (int k = 0; k < 16; ++k)
                e.steps[0][l][k] = (k + l) % 3 == 0 ? 1 : 0;
            rig.setLane (l, LaneParam::midiCh, (float) (l + 1));
            rig.setLane (l, LaneParam::eqLow, 6.0f);
            rig.setLane (l, LaneParam::eqHigh, -12.0f);
        }
        // The master compressor and extreme EQ gains are switched on so the master chain is also
        // exercised by the absurd inputs.
        rig.set (ParamIds::masterComp, 0.5f);
        rig.set (ParamIds::masterEqHigh, 12.0f);

        rig.head.hasInfo = tc.hasInfo;
        rig.head.ppq = tc.ppq;
        rig.head.bpm = tc.bpm;
        rig.head.playing = true;
        if (tc.standalone)
        {
            rig.processor->standaloneBpm = nan;
            rig.processor->setStandalonePlaying (true);
        }

        NoteLedger ledger;
        bool finite = true;
        for (int b = 0; b < 120; ++b)
        {
            const int n = blockSizes[b % (int) std::size (blockSizes)];
            rig.process (n);
            ledger.read (rig.midi, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    finite = finite && std::isfinite (rig.buffer.getSample (c, i));
        }

        // A final block with playback stopped must release every note; the ledger then checks that
        // no fault was seen and that nothing is still sounding.
        rig.head.playing = false;
        if (tc.standalone)
            rig.processor->setStandalonePlaying (false);
        rig.process (64);
        ledger.read (rig.midi, 64);

        EXPECT_TRUE (finite);
        EXPECT_TRUE (ledger.firstFault.isEmpty()) << ledger.firstFault;
        EXPECT_EQ (ledger.stillSounding(), 0);
        for (const auto& voice : e.voices)
            EXPECT_FALSE (voice.isActive());
    }
}
