/*
 * Tests the Random and Mutate pattern generators against step-by-step replays written from their
 * rules, fed identical copies of a seeded juce::Random. The replays match only if they draw
 * numbers in the same order as the generators, so the draw sequence itself is under test.
 * makeEngine gives an engine in which every slot holds a sound and scene 3 is edited, and the
 * helpers fill scenes and read lanes back as digit strings. Other tests check what the generators
 * must leave untouched: other lanes and scenes, step counts, slots and per-step mode.
 */
#include "engine/DrumEngine.h"
#include "engine/PatternGenerators.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace tindra;


namespace
{
// Lane indices 0 to 7, in lane order.
enum { kick, snare, clap, closedHat, openHat, tom, perc, cymbal };

/** A bare engine whose 32 sample slots all hold a sound, editing scene 3. */
std::unique_ptr<DrumEngine> makeEngine()
{
    auto engine = std::make_unique<DrumEngine> (nullptr);
    for (auto& lane : engine->sampleSlots)
        for (auto& slot : lane)
            slot.buffer.setSize (1, 16);
    // The generators write into the edited scene, which is why the results are read from scene 3.
    engine->setEditedScene (3);
    return engine;
}

void emptySlots (DrumEngine& e, int lane)
{
    for (auto& slot : e.sampleSlots[lane])
        slot.buffer.setSize (0, 0);
}

juce::String laneSteps (const DrumEngine& e, int scene, int lane, int count = maxSteps)
{
    juce::String s;
    for (int j = 0; j < count; ++j)
        s << e.steps[scene][lane][j].load();
    return s;
}

void fillScene (DrumEngine& e, int scene, int value, float volume)
{
    for (int l = 0; l < numLanes; ++l)
        for (int j = 0; j < maxSteps; ++j)
        {
            e.steps[scene][l][j] = value;
            e.stepVolumes[scene][l][j] = volume;
        }
}

//==============================================================================
/** One lane of Random under a single-lane filter, written out from the rules as a
    musician would read them, drawing from its own copy of the generator. */
struct ExpectedLane
{
    int steps[maxSteps] {};
    float volumes[maxSteps] {};
    int slot = 0;
};

// r is taken by value, so the replay draws from a copy and the caller's generator stays at its
// start state for the real run.
ExpectedLane replayRandomLane (int lane, juce::Random r)
{
    ExpectedLane out;
    // Scales the accent dip per lane, from kick to perc. Cymbal never reads it, because it takes
    // its own volume branch.
    const float k[] = { 0.35f, 0.35f, 0.35f, 1.0f, 1.0f, 0.6f, 0.8f };

    // Only the hats and perc draw the shift flag, and they draw it before any volume. For every
    // other lane, the first draw goes to step 0's volume.
    const bool shifted = (lane == closedHat || lane == openHat || lane == perc) && r.nextFloat() < 0.33f;
    for (int j = 0; j < maxSteps; ++j)
    {
        if (lane == cymbal)
        {
            out.volumes[j] = 0.75f + 0.25f * r.nextFloat();
            continue;
        }
        // g dips the off-beats: by 0.35 on odd steps, by 0.25 on steps 2 mod 4 and by 0 on steps 0
        // mod 4, the last two swapped when shifted. For kick at step 1 with a draw of 0.5: 1 −
        // (0.04 + 0.35) × 0.35 = 0.8635.
        const float g = j % 2 == 1 ? 0.35f : (j % 4 == 2 ? (shifted ? 0.0f : 0.25f) : (shifted ? 0.25f : 0.0f));
        out.volumes[j] = 1.0f - (0.08f * r.nextFloat() + g) * k[lane];
    }

    auto set = [&] (std::initializer_list<int> js) { for (int j : js) out.steps[j] = 1; };
    auto downbeat = [&]
    {
        // Because of short-circuiting, a number is drawn here only for kick with step 0 unlit; no
        // other lane consumes one.
        if (lane == kick && out.steps[0] == 0 && r.nextFloat() > 0.2f)
            out.steps[0] = 1;
    };

    // Cymbal takes a figure with probability 0.9, the others with 2/3. The figure branch below
    // covers only kick, closed hat and cymbal, the three lanes the test replays.
    const bool figure = lane == cymbal ? r.nextFloat() >= 0.1f : r.nextInt (3) < 2;
    if (figure)
    {
        int t = 0;
        if (lane == kick)
        {
            const int c = r.nextInt (4);
            if (c == 0) set ({ 0, 4, 8, 12 });
            if (c == 1) set ({ 0, 8 });
            if (c == 2) set ({ 0, 6, 8 });
            if (c == 3) set ({ 0, 6, 10, 14 });
            t = r.nextInt (4);
        }
        else if (lane == closedHat)
        {
            if (r.nextInt (2) == 0)
                set ({ 0, 2, 4, 6, 8, 10, 12, 14 });
            else
                for (int j = 0; j < 16; ++j)
                    out.steps[j] = 1;
            t = r.nextInt (4);
        }
        else // cymbal
        {
            const int c = r.nextInt (3);
            if (c == 0) set ({ 0 });
            if (c == 1) set ({ 0, 8 });
            t = r.nextFloat() < 0.2f ? 1 : 0;
        }
        for (int i = 0; i < t; ++i)
        {
            const int j = r.nextInt (16);
            // t random steps are toggled, and the same step may be drawn twice and toggled back.
            out.steps[j] = out.steps[j] == 0 ? 1 : 0;
        }
        downbeat();
    }
    else
    {
        // Without a figure, each of the first 16 steps is lit on its own: with probability 0.3 for
        // lanes up to open hat and 0.15 for the rest.
        const float q = lane <= openHat ? 0.3f : 0.15f;
        for (int j = 0; j < 16; ++j)
            out.steps[j] = r.nextFloat() < q ? 1 : 0;
        downbeat();
    }

    // Weights 2, 1, 1, 1 over five tickets.
    const int ticket = r.nextInt (5);
    // Tickets 0 and 1 give slot 0, and tickets 2 to 4 give slots 1 to 3, so slot 0 weighs 2 in 5.
    out.slot = ticket < 2 ? 0 : ticket - 1;
    return out;
}

/** Mutate written out from its rules, on a copy of one scene. */
void replayMutate (int (&steps)[numLanes][maxSteps], int first, int n, juce::Random r)
{
    // Steps can hold slot numbers as well as 1, and these add by value, so a step of 3 counts as
    // three hits.
    long sum = 0;
    for (int l = first; l < first + n; ++l)
        for (int j = 0; j < 16; ++j)
            sum += steps[l][j];
    // A range is dense above 0.28 × 16 hits per lane. For 8 lanes the bound is 35.84, so 35 is
    // sparse and 36 dense; for one lane it is 4.48.
    const bool dense = (float) sum > 0.28f * 16.0f * (float) n;
    // A sparse range always lights an unlit step it visits and clears a lit one half the time; a
    // dense one lights at 0.33 and clears at 0.9.
    const float pAdd = dense ? 0.33f : 1.0f, pRemove = dense ? 0.9f : 0.5f;
    do
    {
        const int l = first + r.nextInt (n);
        // Kick clears at half the rate and goes on to another step of its lane only with
        // probability 0.1.
        const float pR = l == kick ? pRemove * 0.5f : pRemove;
        const float pMore = l == kick ? 0.1f : 0.33f;
        do
        {
            int& v = steps[l][r.nextInt (16)];
            // Only a value of exactly 1 can be cleared. Any other nonzero value, such as a slot
            // number 3, takes the add branch and may become 1.
            if (v == 1)
            {
                if (r.nextFloat() < pR)
                    v = 0;
            }
            else if (r.nextFloat() < pAdd)
            {
                v = 1;
            }
        } while (r.nextFloat() < pMore);
    } while (r.nextFloat() < 0.33f);
}
} // namespace

//==============================================================================
TEST (PatternGenerators, laneFilterIdsNameAllLanesOrOne)
{
    struct Case { int id, first, count; };
    // Ids 0 and 1 and any id out of range give all eight lanes; an id k from 2 to 9 gives lane k −
    // 2 alone.
    for (const auto& c : { Case { 0, 0, 8 }, Case { 1, 0, 8 }, Case { 2, 0, 1 }, Case { 5, 3, 1 },
                           Case { 9, 7, 1 }, Case { 10, 0, 8 }, Case { -4, 0, 8 } })
    {
        const auto range = LaneRange::fromFilterId (c.id);
        EXPECT_EQ (range.first, c.first) << "id " << c.id;
        EXPECT_EQ (range.count, c.count) << "id " << c.id;
    }
}

TEST (PatternGenerators, randomOnOneLaneDrawsInTheDocumentedOrder)
{
    for (int lane : { kick, closedHat, cymbal })
        for (int seed = 1; seed <= 40; ++seed)
        {
            SCOPED_TRACE ("lane " + std::to_string (lane) + " seed " + std::to_string (seed));
            auto engine = makeEngine();
            fillScene (*engine, 3, 1, 0.5f);
            juce::Random random (seed);
            // replayRandomLane gets a copy of random, so both runs start from the seed's state.
            const auto expected = replayRandomLane (lane, random);

            PatternGenerators::randomizeScene (*engine, { lane, 1 }, random);

            for (int j = 0; j < maxSteps; ++j)
            {
                ASSERT_EQ (engine->steps[3][lane][j].load(), expected.steps[j]) << "step " << j;
                // Volumes are compared exactly, so the replay must perform the same float
                // operations in the same order.
                ASSERT_EQ (engine->stepVolumes[3][lane][j].load(), expected.volumes[j]) << "volume " << j;
            }
            EXPECT_EQ (engine->laneSampleSlot[lane].load(), expected.slot);
        }
}

TEST (PatternGenerators, seededRandomSceneIsPinned)
{
    // A fixed seed must give this scene on every machine and every run: presets
    // and tests built on a seeded Random depend on the draw order not drifting.
    auto engine = makeEngine();
    juce::Random random (20240611);
    // A default LaneRange covers every lane.
    PatternGenerators::randomizeScene (*engine, {}, random);

    const char* expected[numLanes] = {
        "11001010100001000000000000000000",
        "00001001000000100000000000000000",
        "00000000000000000000000000000000",
        "01110110100110010000000000000000",
        "10001001111010000000000000000000",
        "00000000000000000000000000000000",
        "00100010001000100000000000000000",
        "00000000000000000000000000000000",
    };
    // The strings, slots and the two volumes are this seed's fixed results; any change in draw
    // order alters them.
    const int expectedSlots[numLanes] = { 1, 0, 0, 0, 3, 1, 3, 0 };
    for (int l = 0; l < numLanes; ++l)
    {
        EXPECT_EQ (laneSteps (*engine, 3, l), juce::String (expected[l])) << "lane " << l;
        EXPECT_EQ (engine->laneSampleSlot[l].load(), expectedSlots[l]) << "lane " << l;
    }
    EXPECT_FLOAT_EQ (engine->stepVolumes[3][kick][1].load(), 0.86270875f);
    EXPECT_FLOAT_EQ (engine->stepVolumes[3][cymbal][31].load(), 0.92803138f);
}

TEST (PatternGenerators, inactiveLanesAreClearedWithFreshVolumesButKeepTheirSlotAndMode)
{
    int inactiveSeen = 0, activeSeen = 0;
    for (int seed = 1; seed <= 60; ++seed)
    {
        auto engine = makeEngine();
        fillScene (*engine, 3, 1, 0.5f);
        for (int l = 0; l < numLanes; ++l)
        {
            // Every lane starts on slot 2 in per-step mode, so a lane still in per-step mode
            // afterwards got no slot pick.
            engine->setLaneSampleSlot (l, 2);
            engine->setPerStepMode (l, true);
        }
        juce::Random random (seed);
        PatternGenerators::randomizeScene (*engine, {}, random);

        for (int l = 0; l < numLanes; ++l)
        {
            SCOPED_TRACE ("seed " + std::to_string (seed) + " lane " + std::to_string (l));
            // Every slot holds a sound, so only an inactive lane escapes the slot pick.
            const bool inactive = engine->perStepMode[l].load();
            if (inactive)
            {
                ++inactiveSeen;
                EXPECT_EQ (laneSteps (*engine, 3, l), juce::String::repeatedString ("0", 32));
                EXPECT_EQ (engine->laneSampleSlot[l].load(), 2);
            }
            else
            {
                ++activeSeen;
            }
            for (int j = 0; j < maxSteps; ++j)
            {
                const float v = engine->stepVolumes[3][l][j].load();
                // Every volume of every lane is redrawn, inactive lanes included, and stays
                // between 0 and 1.
                EXPECT_NE (v, 0.5f) << "step " << j << " kept its old volume";
                EXPECT_GE (v, 0.0f);
                EXPECT_LE (v, 1.0f);
            }
            for (int j = 16; j < maxSteps; ++j)
                EXPECT_EQ (engine->steps[3][l][j].load(), 0) << "steps 16 to 31 are never lit";
        }
    }
    // Both outcomes must occur over the 60 seeds, so both branches above are exercised.
    EXPECT_GT (inactiveSeen, 0);
    EXPECT_GT (activeSeen, 0);
}

TEST (PatternGenerators, singleLaneFilterLeavesTheOtherLanesAndScenesAlone)
{
    auto engine = makeEngine();
    for (int s : { 2, 3 })
        for (int l = 0; l < numLanes; ++l)
            for (int j = 0; j < maxSteps; ++j)
            {
                // Scenes 2 and 3 get a recognisable pattern and volumes of 0.01·(j + l), which are
                // compared exactly afterwards.
                engine->steps[s][l][j] = (j + l) % 3 == 0 ? 1 : 0;
                engine->stepVolumes[s][l][j] = 0.01f * (float) (j + l);
            }
    // These are set so the test can see that both generators leave them as they were.
    engine->laneStepCounts[3][tom] = 24;
    engine->laneLengths[3][tom] = 12;

    juce::Random random (7);
    // tom + 2 is the filter id that selects the tom lane alone.
    PatternGenerators::randomizeScene (*engine, LaneRange::fromFilterId (tom + 2), random);
    PatternGenerators::mutateScene (*engine, LaneRange::fromFilterId (tom + 2), random);

    for (int s : { 2, 3 })
        for (int l = 0; l < numLanes; ++l)
        {
            if (s == 3 && l == tom)
                continue;
            for (int j = 0; j < maxSteps; ++j)
            {
                ASSERT_EQ (engine->steps[s][l][j].load(), (j + l) % 3 == 0 ? 1 : 0) << s << "/" << l << "/" << j;
                ASSERT_EQ (engine->stepVolumes[s][l][j].load(), 0.01f * (float) (j + l)) << s << "/" << l << "/" << j;
            }
        }
    EXPECT_EQ (engine->laneStepCounts[3][tom].load(), 24) << "counts and lengths are not the generators' business";
    EXPECT_EQ (engine->laneLengths[3][tom].load(), 12);
    // The old volume at step 0 was 0.01 × 5 = 0.05.
    EXPECT_NE (engine->stepVolumes[3][tom][0].load(), 0.01f * tom) << "the filtered lane got fresh volumes";
}

TEST (PatternGenerators, slotPickSkipsEmptySlotsAndEndsPerStepMode)
{
    // A lane without any sound keeps both its slot and its per-step mode.
    {
        auto engine = makeEngine();
        // With every slot of snare empty there is nothing to pick, so slot 3 and per-step mode
        // must survive all ten seeds.
        emptySlots (*engine, snare);
        engine->setLaneSampleSlot (snare, 3);
        engine->setPerStepMode (snare, true);
        for (int seed = 1; seed <= 10; ++seed)
        {
            juce::Random random (seed);
            PatternGenerators::randomizeScene (*engine, { snare, 1 }, random);
            EXPECT_EQ (engine->laneSampleSlot[snare].load(), 3);
            EXPECT_TRUE (engine->perStepMode[snare].load());
        }
    }

    // A per-step lane that gets a pick plays in normal mode afterwards, lit steps at 1;
    // a lane with only slot 2 filled always lands on it.
    int picks[slotsPerLane] {};
    for (int seed = 1; seed <= 200; ++seed)
    {
        auto engine = makeEngine();
        // Only perc's slot 2 keeps a sound.
        engine->sampleSlots[perc][0].buffer.setSize (0, 0);
        engine->sampleSlots[perc][1].buffer.setSize (0, 0);
        engine->sampleSlots[perc][3].buffer.setSize (0, 0);
        engine->setPerStepMode (closedHat, true);

        juce::Random random (seed);
        PatternGenerators::randomizeScene (*engine, { closedHat, 1 }, random);
        // A lane that gets a pick leaves per-step mode.
        EXPECT_FALSE (engine->perStepMode[closedHat].load());
        for (int j = 0; j < maxSteps; ++j)
            EXPECT_LE (engine->steps[3][closedHat][j].load(), 1);
        // Tallies closed hat's picked slot over 200 seeds.
        ++picks[engine->laneSampleSlot[closedHat].load()];

        PatternGenerators::randomizeScene (*engine, { perc, 1 }, random);
        EXPECT_EQ (engine->laneSampleSlot[perc].load(), 2);
    }
    // Slot 1 weighs twice each other slot: about 80, 40, 40, 40 of 200.
    EXPECT_GT (picks[0], 55);
    EXPECT_LT (picks[0], 105);
    // The bounds are wide around the expected 80 and 40, so a fair draw over 200 seeds passes.
    for (int slot = 1; slot < slotsPerLane; ++slot)
    {
        EXPECT_GT (picks[slot], 20) << slot;
        EXPECT_LT (picks[slot], 62) << slot;
    }
}

TEST (PatternGenerators, mutateFollowsItsRulesAroundTheDensityBound)
{
    struct Case { const char* what; int first, n, sum; };
    const Case cases[] = {
        { "all lanes, 35 is sparse", 0, 8, 35 },
        { "all lanes, 36 is dense", 0, 8, 36 },
        { "kick alone, 4 is sparse", 0, 1, 4 },
        { "kick alone, 5 is dense", 0, 1, 5 },
        { "open hat alone, a slot 3 counts 3", 4, 1, 6 },
    };
    for (const auto& c : cases)
        for (int seed = 1; seed <= 30; ++seed)
        {
            SCOPED_TRACE (juce::String (c.what) + ", seed " + juce::String (seed));
            auto engine = makeEngine();
            int expected[numLanes][maxSteps] {};
            // Lay the hits out over the lanes in range, every third step.
            int remaining = c.sum, position = 0;
            while (remaining > 0)
            {
                // Hit p goes to lane first + p % n, at step (p / n)·3 mod 16. With 8 lanes and 35
                // hits, rounds 0 to 4 fill steps 0, 3, 6, 9 and 12, and the last round reaches
                // only lanes 0 to 2.
                const int l = c.first + position % c.n, j = (position / c.n * 3) % 16;
                // Only the open hat case places slot number 3 while at least 3 hits remain. Its 6
                // is laid as two 3s at steps 0 and 3, and since 6 > 4.48, the range is dense.
                const int value = (c.first == openHat && remaining >= 3) ? 3 : 1;
                expected[l][j] = value;
                engine->steps[3][l][j] = value;
                remaining -= value;
                ++position;
            }

            juce::Random random (seed);
            replayMutate (expected, c.first, c.n, random);
            PatternGenerators::mutateScene (*engine, { c.first, c.n }, random);

            for (int l = 0; l < numLanes; ++l)
                ASSERT_EQ (laneSteps (*engine, 3, l, 16), [&] { juce::String s; for (int j = 0; j < 16; ++j) s << expected[l][j]; return s; }())
                    << "lane " << l;
        }
}

TEST (PatternGenerators, mutateOnAnEmptySceneOnlyAddsAndTouchesNothingElse)
{
    for (int seed = 1; seed <= 30; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto engine = makeEngine();
        engine->setLaneSampleSlot (tom, 1);
        engine->setPerStepMode (perc, true);
        // An empty scene sums to 0 and is sparse, so every step mutate visits lights up.
        fillScene (*engine, 3, 0, 0.3f);
        for (int l = 0; l < numLanes; ++l)
            for (int j = 16; j < maxSteps; ++j)
                engine->steps[3][l][j] = 2;

        juce::Random random (seed);
        PatternGenerators::mutateScene (*engine, {}, random);

        int lit = 0;
        for (int l = 0; l < numLanes; ++l)
            for (int j = 0; j < maxSteps; ++j)
            {
                const int v = engine->steps[3][l][j].load();
                if (j < 16)
                {
                    EXPECT_TRUE (v == 0 || v == 1);
                    lit += v;
                }
                else
                {
                    EXPECT_EQ (v, 2) << "steps 16 to 31 are left alone";
                }
                // Mutate must not touch any volume.
                EXPECT_EQ (engine->stepVolumes[3][l][j].load(), 0.3f);
            }
        EXPECT_GE (lit, 1) << "with nothing lit every visited step lights (pAdd = 1)";
        EXPECT_EQ (engine->laneSampleSlot[tom].load(), 1);
        EXPECT_TRUE (engine->perStepMode[perc].load());
    }
}

TEST (PatternGenerators, mutateCanTurnASlotNumberIntoOne)
{
    bool sawSlotBecomeOne = false;
    for (int seed = 1; seed <= 40 && ! sawSlotBecomeOne; ++seed)
    {
        auto engine = makeEngine();
        for (int j = 0; j < 16; ++j)
            engine->steps[3][snare][j] = 3;
        juce::Random random (seed);
        PatternGenerators::mutateScene (*engine, { snare, 1 }, random);
        for (int j = 0; j < 16; ++j)
        {
            const int v = engine->steps[3][snare][j].load();
            EXPECT_TRUE (v == 0 || v == 1 || v == 3) << v;
            sawSlotBecomeOne = sawSlotBecomeOne || v == 1;
        }
    }
    // At least one of up to 40 seeds must turn a 3 into 1; the loop stops at the first that does.
    EXPECT_TRUE (sawSlotBecomeOne);
}
