/*
 * Generates hits, volumes and sample choices for a scene of the engine's patterns. Each
 * engine-level routine reads a copy of one scene, changes it and writes it back once at the end.
 * generateLanePattern writes one lane's rhythm figure. randomizeScene reuses it and also sets
 * volumes, decides which lanes play and picks a sample slot through the engine, while mutateScene
 * only adds and removes hits. Every random decision comes from the caller's juce::Random, drawn in
 * the order the code runs.
 */
#include "engine/PatternGenerators.h"
#include "engine/DrumEngine.h"

#include <initializer_list>

namespace tindra
{

namespace
{
    // Lane indices as the pattern arrays and volumeScale use them; the per-lane rules below depend
    // on this order.
    enum Lane
    {
        kick,
        snare,
        clap,
        closedHat,
        openHat,
        tom,
        perc,
        cymbal
    };

    /** How deep the off-beat volume dips go per lane (the cymbal has its own rule). */
    constexpr float volumeScale[numLanes] = { 0.35f, 0.35f, 0.35f, 1.0f, 1.0f, 0.6f, 0.8f, 1.0f };

    /** Kicks want their downbeat, snares and claps want to leave it free. */
    void applyDownbeatRule (ScenePattern& pattern, int lane, juce::Random& random)
    {
        // With chance 0.8, a kick gains a missing hit on step 0, and a snare or clap loses the hit
        // it has there. Other lanes are left unchanged.
        auto& first = pattern.steps[lane][0];
        if (lane == kick)
        {
            if (first == 0 && random.nextFloat() > 0.2f)
                first = 1;
        }
        else if (lane == snare || lane == clap)
        {
            if (first == 1 && random.nextFloat() > 0.2f)
                first = 0;
        }
    }

    void light (ScenePattern& pattern, int lane, std::initializer_list<int> positions)
    {
        for (int j : positions)
            pattern.steps[lane][j] = 1;
    }

    /** The lanes the user asked for, never outside the engine's arrays. */
    LaneRange clampRange (LaneRange range) noexcept
    {
        // A first of 9 becomes 7, and the count is then cut to the lanes left from there, here 1.
        // A count of 0 becomes 1.
        range.first = juce::jlimit (0, numLanes - 1, range.first);
        range.count = juce::jlimit (1, numLanes - range.first, range.count);
        return range;
    }

    int editedSceneOf (const DrumEngine& engine) noexcept
    {
        // Clamped so that an out-of-range edited scene still indexes a valid scene.
        return juce::jlimit (0, numScenes - 1, engine.editedScene.load());
    }
} // namespace

LaneRange LaneRange::fromFilterId (int selectedId) noexcept
{
    // Id 1, anything below it, or anything past the last lane selects all lanes. Ids 2..9 map to
    // lanes 0..7; for example, id 4 selects lane 2.
    if (selectedId <= 1 || selectedId > numLanes + 1)
        return { 0, numLanes };
    return { selectedId - 2, 1 };
}

//==============================================================================
void PatternGenerators::generateLanePattern (DrumEngine& engine, int lane, int scene, juce::Random& random)
{
    // Reads a copy, regenerates the lane in it and writes the whole scene back.
    auto pattern = engine.patterns.read (scene);
    generateLanePattern (pattern, lane, random);
    engine.patterns.write (scene, pattern);
}

void PatternGenerators::generateLanePattern (ScenePattern& pattern, int l, juce::Random& random)
{
    // Clears every step of the lane, including those past 16; the figures below only light steps
    // 0..15.
    for (auto& step : pattern.steps[l])
        step = 0;

    int toggles = 0;
    switch (l)
    {
        case kick:
            switch (random.nextInt (4))
            {
                case 0: light (pattern, l, { 0, 4, 8, 12 }); break;
                case 1: light (pattern, l, { 0, 8 }); break;
                case 2: light (pattern, l, { 0, 6, 8 }); break;
                default: light (pattern, l, { 0, 6, 10, 14 }); break;
            }
            toggles = random.nextInt (4);
            break;

        case snare:
            if (random.nextInt (2) == 0)
                light (pattern, l, { 4, 12 });
            else
                light (pattern, l, { 4, 7, 12, 14 });
            toggles = random.nextInt (4);
            break;

        case clap:
            switch (random.nextInt (3))
            {
                case 0: light (pattern, l, { 4, 12 }); break;
                case 1: light (pattern, l, { 12 }); break;
                default: break;
            }
            toggles = random.nextInt (4);
            break;

        case closedHat:
            if (random.nextInt (2) == 0)
                light (pattern, l, { 0, 2, 4, 6, 8, 10, 12, 14 });
            else
                for (int j = 0; j < 16; ++j)
                    pattern.steps[l][j] = 1;
            toggles = random.nextInt (4);
            break;

        case openHat:
            if (random.nextInt (2) == 0)
            {
                light (pattern, l, { 3, 7, 11, 15 });
            }
            else
            {
                // Positions may repeat, so the scatter ends with one to three distinct hits.
                const int hits = random.nextInt (3) + 1;
                for (int i = 0; i < hits; ++i)
                    pattern.steps[l][random.nextInt (16)] = 1;
            }
            toggles = random.nextInt (4);
            break;

        case tom:
            switch (random.nextInt (5))
            {
                case 0: break;
                case 1: light (pattern, l, { 12, 14 }); break;
                case 2: light (pattern, l, { 12, 13, 14, 15 }); break;
                case 3: light (pattern, l, { 0, 4, 8, 12 }); break;
                default: light (pattern, l, { 0, 3, 6, 10, 13 }); break;
            }
            toggles = random.nextInt (4);
            break;

        case perc:
            switch (random.nextInt (4))
            {
                case 0: light (pattern, l, { 2, 6, 10, 14 }); break;
                case 1: light (pattern, l, { 0, 2, 4, 6, 8, 10, 12, 14 }); break;
                case 2: light (pattern, l, { 3, 6, 11 }); break;
                default: break;
            }
            toggles = random.nextInt (2);
            break;

        default: // cymbal
            switch (random.nextInt (3))
            {
                case 0: light (pattern, l, { 0 }); break;
                case 1: light (pattern, l, { 0, 8 }); break;
                default: break;
            }
            toggles = random.nextFloat() < 0.2f ? 1 : 0;
            break;
    }

    // Each toggle flips a random step among 0..15. The same step can be drawn twice and flip back,
    // so fewer steps may change.
    for (int i = 0; i < toggles; ++i)
    {
        auto& step = pattern.steps[l][random.nextInt (16)];
        step = step == 0 ? 1 : 0;
    }

    // Applied last, so it can override a toggle on step 0.
    applyDownbeatRule (pattern, l, random);
}

//==============================================================================
void PatternGenerators::randomizeScene (DrumEngine& engine, LaneRange range, juce::Random& random)
{
    range = clampRange (range);
    const int s = editedSceneOf (engine);
    auto pattern = engine.patterns.read (s);

    // With a single lane, that lane always plays. For a range, activity is drawn lane by lane, and
    // later lanes' odds depend on the earlier results.
    bool active[numLanes] {};
    if (range.count == 1)
    {
        active[range.first] = true;
    }
    else
    {
        // Lanes that crowd each other are less likely together: a clap beside a
        // snare, toms, percussion and cymbals beside a busy clap or tom.
        auto draw = [&random] (float p) { return random.nextFloat() < p; };
        active[kick] = draw (0.95f);
        active[snare] = draw (0.75f);
        active[clap] = draw (active[snare] ? 0.15f : 0.75f);
        active[closedHat] = draw (0.85f);
        active[openHat] = draw (0.5f);
        active[tom] = draw (active[clap] ? 0.15f : 0.3f);

        // Percussion starts at 0.3 and loses 0.1 for a clap and 0.1 for a tom, reaching 0.1 with
        // both. The cymbal starts at 0.3, or 0.25 with a clap, and loses 0.05 each for a tom and
        // for percussion.
        float pPerc = active[clap] ? 0.3f - 0.1f : 0.3f;
        if (active[tom])
            pPerc -= 0.1f;
        active[perc] = draw (pPerc);

        float pCymbal = active[clap] ? 0.25f : 0.3f;
        if (active[tom])
            pCymbal -= 0.05f;
        if (active[perc])
            pCymbal -= 0.05f;
        active[cymbal] = draw (pCymbal);
    }

    for (int l = range.first; l < range.first + range.count; ++l)
    {
        // Every step of the lane is written: all start from the default attributes.
        for (int j = 0; j < maxSteps; ++j)
            pattern.resetAttributes (l, j);

        // A shifted lane moves the 0.25 dip from steps 2, 6, 10 and so on to steps 0, 4, 8 and so
        // on.
        bool shifted = false;
        if (l == closedHat || l == openHat || l == perc)
            shifted = random.nextFloat() < 0.33f;

        // Volumes are drawn for every step before the activity check, so each lane draws the same
        // number of volume values whether it plays or not.
        for (int j = 0; j < maxSteps; ++j)
        {
            float v;
            if (l == cymbal)
            {
                v = 0.75f + 0.25f * random.nextFloat();
            }
            else
            {
                float dip = 0.0f;
                if (j % 2 == 1)
                    dip = 0.35f;
                else if (j % 4 == 2)
                    dip = shifted ? 0.0f : 0.25f;
                else
                    dip = shifted ? 0.25f : 0.0f;
                // Off-beat dips are scaled by the lane's volumeScale. A kick's odd step gets 1 -
                // (0.35 + 0..0.08) * 0.35, between about 0.85 and 0.88, while cymbals get 0.75..1
                // on every step.
                v = 1.0f - (0.08f * random.nextFloat() + dip) * volumeScale[l];
            }
            pattern.volumes[l][j] = v;
        }

        if (! active[l])
        {
            for (auto& step : pattern.steps[l])
                step = 0;
            continue;
        }

        // A cymbal plays a figure nine times in ten and other lanes two times in three. Otherwise
        // hits are scattered over steps 0..15, with chance 0.3 per step for lanes up to the open
        // hat and 0.15 after it.
        const bool figure = l == cymbal ? random.nextFloat() >= 0.1f : random.nextInt (3) < 2;
        if (figure)
        {
            generateLanePattern (pattern, l, random);
        }
        else
        {
            const float q = l <= openHat ? 0.3f : 0.15f;
            for (int j = 0; j < maxSteps; ++j)
                pattern.steps[l][j] = j < 16 && random.nextFloat() < q ? 1 : 0;
            applyDownbeatRule (pattern, l, random);
        }

        // The first slot is twice as likely as each of the others; empty slots never win.
        int candidates[slotsPerLane], weights[slotsPerLane], numCandidates = 0, totalWeight = 0;
        // Example: with slots 0, 1 and 2 filled, the weights are 2, 1 and 1 and r is 0..3. An r of
        // 0 or 1 chooses slot 0, 2 chooses slot 1 and 3 chooses slot 2.
        for (int slot = 0; slot < slotsPerLane; ++slot)
            if (! engine.isSlotEmpty (l, slot))
            {
                candidates[numCandidates] = slot;
                weights[numCandidates] = slot == 0 ? 2 : 1;
                totalWeight += weights[numCandidates++];
            }

        // When every slot is empty, the lane keeps its current sample.
        if (numCandidates == 0)
            continue;

        int r = random.nextInt (totalWeight);
        int chosen = candidates[numCandidates - 1];
        for (int i = 0; i < numCandidates; ++i)
        {
            r -= weights[i];
            if (r < 0)
            {
                chosen = candidates[i];
                break;
            }
        }

        if (engine.perStepMode[l].load())
            engine.setPerStepMode (l, false);
        engine.setLaneSampleSlot (l, chosen);
    }

    // Lanes outside the range keep what the copy read at the start held.
    engine.patterns.write (s, pattern);
}

//==============================================================================
void PatternGenerators::mutateScene (DrumEngine& engine, LaneRange range, juce::Random& random)
{
    range = clampRange (range);
    const int s = editedSceneOf (engine);
    auto pattern = engine.patterns.read (s);
    const int a = range.first, n = range.count;

    // Raw values: a per-step slot 3 weighs 3.
    juce::int64 sum = 0;
    for (int l = a; l < a + n; ++l)
        for (int j = 0; j < 16; ++j)
            sum += pattern.steps[l][j];

    // A range counts as dense above 28% of its first 16 steps per lane: a sum above 35.84 for all
    // eight lanes, or above 4.48 for one lane. Dense patterns add rarely and remove often, while
    // sparse ones always add and remove half the time.
    const bool dense = (float) sum > 0.28f * 16.0f * (float) n;
    const float pAdd = dense ? 0.33f : 1.0f;
    const float pRemove = dense ? 0.9f : 0.5f;

    // Each pass changes at least one lane and one step. Another lane follows with chance 0.33, and
    // another step of the same lane follows with pMore.
    do
    {
        const int l = a + random.nextInt (n);
        // Kick hits are removed at half the rate, and kicks rarely get more than one change per
        // pass.
        const float pR = l == kick ? pRemove * 0.5f : pRemove;
        const float pMore = l == kick ? 0.1f : 0.33f;

        do
        {
            const int j = random.nextInt (16);
            auto& step = pattern.steps[l][j];
            // A step that changes in either direction gets the default attributes.
            if (step == 1)
            {
                if (random.nextFloat() < pR)
                {
                    step = 0;
                    pattern.resetAttributes (l, j);
                }
            }
            else if (random.nextFloat() < pAdd)
            {
                step = 1;
                pattern.resetAttributes (l, j);
            }
        } while (random.nextFloat() < pMore);
    } while (random.nextFloat() < 0.33f);

    engine.patterns.write (s, pattern);
}

} // namespace tindra
