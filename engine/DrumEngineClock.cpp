/*
 * Turns the host position x into each lane's current step, the arranger's current chain slot, and
 * drum hits that are fired now or queued for later. followChain sets playingSlot, playingScene and
 * slotStart from x, and returns the distance in x units to the end of that slot. advanceSteps then
 * works out each lane's step. On a step change it calls enterStep, which plays or queues that
 * step's hits, and lookAhead, which queues the next step's negative-nudge hits before that step
 * begins. fireDueHits plays queued hits once x reaches them. Both advancing calls return the
 * distance to the next event, or infinity when there is none.
 */
#include "engine/DrumEngine.h"
#include "engine/DspHelpers.h"

#include <cmath>
#include <limits>

namespace tindra
{

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // A non-finite value gives index 1. The value is clamped to ±1000 before the int cast so the
    // cast cannot overflow, and the cast truncates: 1.7 gives 1, -0.5 gives 0, 5 gives 2.
    int rateIndex (float raw) noexcept
    {
        if (! std::isfinite (raw))
            return 1;
        const int r = (int) juce::jlimit (-1000.0f, 1000.0f, raw);
        return juce::jlimit (0, 2, r);
    }

    /** x mod loop, made non-negative and kept below loop despite rounding. */
    double wrap (double x, double loop) noexcept
    {
        double c = std::fmod (x, loop);
        if (c < 0.0)
            c += loop;
        // Adding loop to a tiny negative remainder can round up to loop itself, e.g. x = -1e-20
        // with loop 4 gives exactly 4.0. That case, and any non-finite result, maps to 0.
        return (c >= loop || ! std::isfinite (c)) ? 0.0 : c;
    }

    float swingFirstFactor (float swing) noexcept
    {
        // Swing is held to 0..1 with 0 as the fallback, so the first step of a pair lasts 1.0 to
        // 1.5 times d and its partner correspondingly less.
        return 1.0f + sanitise (swing, 0.0f, 1.0f, 0.0f) * 0.5f;
    }
} // namespace

// Steps go in pairs of total length 2d, and the pair index is clamped to 0..64. An unpaired last
// step, or any position beyond it, gives count - 1. Example: d = 0.25, swing 0.5, c = 0.85 gives e
// = 1 and firstLength 0.3125; 0.85 - 0.5 = 0.35 is past that, so k = 3.
int stepIndexAt (double c, int count, double d, float swing) noexcept
{
    const double pairs = std::floor (c / (2.0 * d));
    const int e = pairs > 64.0 ? 64 : (pairs < 0.0 ? 0 : (int) pairs);

    if (2 * e + 1 >= count)
        return count - 1;

    const double firstLength = swingFirstFactor (swing) * d;
    const int k = (c - 2.0 * e * d < firstLength) ? 2 * e : 2 * e + 1;
    return k < count - 1 ? k : count - 1;
}

// Inverse of stepIndexAt: even steps and an unpaired last step start on the pair boundary, and odd
// steps start after the swung first step. For k = 3, d = 0.25, swing 0.5 this gives 0.5 + 0.3125 =
// 0.8125.
double stepStartOffset (int k, int count, double d, float swing) noexcept
{
    const int e = k / 2;
    if ((k & 1) == 0 || 2 * e + 1 >= count)
        return 2.0 * e * d;
    return 2.0 * e * d + swingFirstFactor (swing) * d;
}

//==============================================================================
double DrumEngine::gridStepQN() const noexcept
{
    return RateTable[rateIndex (params.get (params.rate))];
}

// One snapshot of the parameters so every lane in a block uses the same values; the arranger
// counts as on from 0.5 upward.
ClockSettings DrumEngine::readClockSettings() const noexcept
{
    ClockSettings s;
    s.rate = params.get (params.rate);
    s.swing = params.get (params.swing);
    s.polyrhythm = polyrhythm.load();
    s.phaseSync = phaseSync.load();
    s.arrangerOn = params.get (params.arrangerOn) >= 0.5f;
    return s;
}

void DrumEngine::followEditedScene() noexcept
{
    // Play the edited scene outside any chain slot, so lookAhead and advanceSteps stop using
    // slotStart.
    playingScene.store (editedScene.load());
    playingSlot.store (-1);
    slotProgress.store (0.0f);
    slotStartValid.store (false);
}

double DrumEngine::chainSlotLength (int index, double stepQN) const noexcept
{
    // Without polyrhythm a slot lasts 4 × bars. With it, a slot lasts the longest lane length (at
    // least 3 steps) × bars × stepQN. Example: longest 12, bars 2, stepQN 0.25 gives 6.
    const int bars = juce::jmax (chain[index].getBars(), 1);

    if (! polyrhythm.load())
        return 4.0 * bars;

    const int scene = juce::jlimit (0, numScenes - 1, chain[index].getScene());
    int longest = 3;
    for (int l = 0; l < numLanes; ++l)
        longest = juce::jmax (longest, juce::jlimit (1, 16, laneLengths[scene][l].load (relaxed)));

    return longest * bars * stepQN;
}

void DrumEngine::followChain (double x, bool playing) noexcept
{
    followChain (readClockSettings(), x, playing);
}

double DrumEngine::followChain (const ClockSettings& settings, double x, bool playing) noexcept
{
    constexpr double never = std::numeric_limits<double>::infinity();
    const int length = juce::jmin (chainLength.load(), maxChainSlots);

    // Stopped or with an empty chain, no slot plays and there is no slot end to wait for.
    if (! playing || length <= 0)
    {
        playingSlot.store (-1);
        slotProgress.store (0.0f);
        slotStartValid.store (false);
        return never;
    }

    // A negative rate index counts as the shortest rate.
    const float rawRate = settings.rate;
    // A non-finite rate also takes index 0 here, whereas rateIndex would give 1.
    const double stepQN = RateTable[std::isfinite (rawRate) && rawRate >= 0.0f ? rateIndex (rawRate) : 0];

    double total = 0.0;
    for (int i = 0; i < length; ++i)
        total += chainSlotLength (i, stepQN);

    if (! (total > 0.0) || ! std::isfinite (x))
        return never;

    // f is x's position within one pass of the whole chain.
    const double f = wrap (x, total);

    int slot = length - 1;
    double start = 0.0, slotLength = chainSlotLength (slot, stepQN);
    bool found = false;

    for (int i = 0; i < length; ++i)
    {
        const double len = chainSlotLength (i, stepQN);
        if (f < start + len)
        {
            slot = i;
            slotLength = len;
            found = true;
            break;
        }
        start += len;
    }

    // Rounding can leave f at or past the summed slot lengths; the last slot is then used,
    // starting total - slotLength.
    if (! found)
        start = total - slotLength;

    slotProgress.store ((float) juce::jlimit (0.0, 1.0, (f - start) / slotLength));
    playingSlot.store (slot);
    playingScene.store (juce::jlimit (0, numScenes - 1, chain[slot].getScene()));
    // slotStart is the slot's start in x terms. Example: slots of 4 and 8, x = 29 gives f = 5,
    // slot 1, start 4, progress 1/8, slotStart 28, and a return value of 7.
    slotStart = x - (f - start);
    slotStartValid.store (true);
    return slotLength - (f - start);
}

void DrumEngine::resetPlayback() noexcept
{
    for (int l = 0; l < numLanes; ++l)
    {
        lastStep[l] = -1;
        playPosition[l].store (0, relaxed);
    }

    stopAllVoices();
    clearPendingHits();
    for (auto& lane : laneClocks)
        lane.entries = -1;
    lastScene = -1;
    sceneStart = 0.0;
    slotStartValid.store (false);
}

void DrumEngine::clearPendingHits() noexcept
{
    for (auto& lane : laneClocks)
    {
        lane.numHits = 0;
        lane.earlyScene = lane.earlyStep = lane.earlyEntry = -1;
    }
    lastClockPositionValid = false;
}

void DrumEngine::advanceSteps (bool playing, double x) noexcept
{
    // stepFired is cleared only here, so calls made straight to the five-argument overload
    // accumulate into it.
    for (auto& fired : stepFired)
        fired = false;
    advanceSteps (readClockSettings(), playing, x);
}

double DrumEngine::advanceSteps (const ClockSettings& settings, bool playing, double x, double lead, bool* firedHere) noexcept
{
    constexpr double never = std::numeric_limits<double>::infinity();

    if (firedHere != nullptr)
        for (int i = 0; i < numLanes; ++i)
            firedHere[i] = false;

    if (! playing)
    {
        if (wasRunning)
            resetPlayback();
        wasRunning = false;
        return never;
    }

    wasRunning = true;

    if (! std::isfinite (x))
        x = 0.0;
    // A negative or non-finite lead reads the clock at x itself.
    if (! (lead >= 0.0 && std::isfinite (lead)))
        lead = 0.0;

    const double stepQN = RateTable[rateIndex (settings.rate)];
    const float swing = settings.swing;
    const int scene = playingScene.load();
    const bool poly = settings.polyrhythm;
    const bool sync = poly && settings.phaseSync;

    // A scene that begins here without a chain slot to start it counts from this sample.
    if (scene != lastScene)
    {
        // sceneStart is taken before lead is added. When a chain slot started the scene, its start
        // is used so phase-synced lanes line up with the slot.
        sceneStart = (lastScene >= 0 && slotStartValid.load()) ? slotStart : x;
        lastScene = scene;
        if (sync)
            for (auto& s : lastStep)
                s = -1;
    }

    // From here on, steps and hits are judged at the led position.
    x += lead;

    // Hits worked out before a jump back of the host belong to a timeline that did not happen.
    if (lastClockPositionValid && x < lastClockPosition - 1.0e-9)
        clearPendingHits();
    // Stored even when the scene is out of range, so the next block's jump test compares against
    // this position.
    lastClockPosition = x;
    lastClockPositionValid = true;

    const double origin = sync ? sceneStart : 0.0;

    if (scene < 0 || scene >= numScenes)
        return never;

    double next = never;

    // Lanes with the same count and length (all of them without polyrhythm) share their step.
    int count = 0, length = 0, k = 0;
    double c = 0.0, loopStart = 0.0, d = 0.0, stepStart = 0.0, stepEnd = 0.0;
    LaneGeometry geometry;

    for (int i = 0; i < numLanes; ++i)
    {
        const int laneCount = poly ? juce::jlimit (1, maxSteps, laneStepCounts[scene][i].load (relaxed)) : 16;
        const int laneLength = poly ? juce::jlimit (1, 16, laneLengths[scene][i].load (relaxed)) : 16;

        // Only consecutive lanes with the same count and length reuse the computed step; any
        // change of shape recomputes it.
        if (laneCount != count || laneLength != length)
        {
            count = laneCount;
            length = laneLength;
            const double loop = length * stepQN;
            // d is the unswung step length, e.g. length 16, stepQN 0.25, count 12 gives loop 4 and
            // d ≈ 0.333.
            d = loop / count;
            c = wrap (x - origin, loop);
            k = stepIndexAt (c, count, d, swing);
            geometry = { count, loop, d };

            stepStart = stepStartOffset (k, count, d, swing);
            // The last step ends at the loop's end, not at a swung offset.
            stepEnd = k + 1 < count ? stepStartOffset (k + 1, count, d, swing) : loop;
            loopStart = x - c;
            next = juce::jmin (next, stepEnd - c);
        }

        // A lastStep of -1 after a reset or a synced scene change makes the current step enter
        // immediately. into is how far x already lies past the step's start.
        if (k != lastStep[i])
        {
            playPosition[i].store (k, relaxed);
            lastStep[i] = k;
            enterStep (i, scene, k, loopStart + stepStart, c - stepStart, d, settings, firedHere);
            lookAhead (i, scene, k, loopStart + stepEnd, geometry, stepQN, settings);
        }

        auto& lane = laneClocks[i];
        if (lane.numHits > 0)
        {
            fireDueHits (i, x, settings, firedHere);
            // Hits still waiting bring the next event forward.
            for (int h = 0; h < lane.numHits; ++h)
                next = juce::jmin (next, lane.hits[h].at - x);
        }
    }

    return next;
}

int DrumEngine::slotForStep (int lane, int value) const noexcept
{
    // In per-step mode the step value 1..4 picks slots 0..3; otherwise the lane's chosen slot is
    // used.
    return perStepMode[lane].load (relaxed) ? juce::jlimit (0, 3, value - 1)
                                            : juce::jlimit (0, 3, laneSampleSlot[lane].load (relaxed));
}

DrumEngine::LaneGeometry DrumEngine::geometryOf (int scene, int lane, bool poly, double stepQN) const noexcept
{
    // Same lane shape as advanceSteps computes, for a scene that is not yet playing.
    const int count = poly ? juce::jlimit (1, maxSteps, laneStepCounts[scene][lane].load (relaxed)) : 16;
    const int length = poly ? juce::jlimit (1, 16, laneLengths[scene][lane].load (relaxed)) : 16;
    const double loop = length * stepQN;
    return { count, loop, loop / count };
}

void DrumEngine::enterStep (int i, int scene, int k, double stepStart, double into, double d,
                            const ClockSettings& settings, bool* firedHere) noexcept
{
    auto& lane = laneClocks[i];
    // entries counts the steps this lane has entered, and is passed to stepPlays and matched
    // against earlyEntry.
    ++lane.entries;

    // The early hits of this very step were worked out ahead of it; early hits waiting for a
    // step that did not come (the pattern, the scene or the loop changed) are dropped.
    const bool earlyDone = lane.earlyScene == scene && lane.earlyStep == k && lane.earlyEntry == lane.entries;
    lane.earlyScene = lane.earlyStep = lane.earlyEntry = -1;
    if (! earlyDone)
    {
        int kept = 0;
        for (int h = 0; h < lane.numHits; ++h)
            if (! lane.hits[h].early)
                lane.hits[kept++] = lane.hits[h];
        lane.numHits = kept;
    }
    else
    {
        for (int h = 0; h < lane.numHits; ++h)
            lane.hits[h].early = false;
    }

    const int v = steps[scene][i][k].load (relaxed);
    if (v == 0)
        return;

    const int chance = stepAttributes[(int) StepAttribute::chance][scene][i][k].load (relaxed);
    if (! stepPlays (chanceSeed.load (relaxed), lane.entries, i, k, chance))
        return;

    const int repeats = clampAttribute ((int) StepAttribute::repeats, stepAttributes[(int) StepAttribute::repeats][scene][i][k].load (relaxed));
    const int nudge = clampAttribute ((int) StepAttribute::nudge, stepAttributes[(int) StepAttribute::nudge][scene][i][k].load (relaxed));
    const int slot = slotForStep (i, v);
    const float gain = sanitise (stepVolumes[scene][i][k].load (relaxed), 0.0f, 1.0f, 1.0f);

    // Hits at or before this point (the step's own start, or, after a jump, hits that were
    // due earlier) play here, once; the rest wait for their sample.
    bool now = false;
    for (int j = 0; j < repeats; ++j)
    {
        const double offset = hitOffset (j, repeats, nudge, d);
        // Negative-offset hits of a looked-ahead step are already queued, so they are not added
        // twice.
        if (offset < 0.0 && earlyDone)
            continue;
        // The unnudged first hit, and any hit whose time has already passed, all merge into one
        // voice started now.
        if ((j == 0 && nudge <= 0) || offset <= into)
            now = true;
        else
            addHit (i, stepStart + offset, slot, gain, false);
    }

    if (now)
    {
        startVoice (i, slot, gain, settings.chokeFadeSamples);
        stepFired[i] = true;
        if (firedHere != nullptr)
            firedHere[i] = true;
    }
}

void DrumEngine::lookAhead (int i, int scene, int k, double stepEnd, const LaneGeometry& geometry, double stepQN,
                            const ClockSettings& settings) noexcept
{
    // The step that begins where this one ends: the next of this loop, or across the end of
    // the arranger's slot the first of the next slot's scene.
    int nextScene = scene, nextStep = k + 1 < geometry.count ? k + 1 : 0;
    // d switches to the next scene's step length when the step lies across a slot end.
    double nextStart = stepEnd, d = geometry.d;

    const int chainSlots = juce::jmin (chainLength.load (relaxed), maxChainSlots);
    const int slot = playingSlot.load (relaxed);
    // Crossing into another scene is considered only when the arranger is on and a valid slot is
    // known.
    if (settings.arrangerOn && slotStartValid.load (relaxed) && slot >= 0 && slot < chainSlots)
    {
        const double slotEnd = slotStart + chainSlotLength (slot, stepQN);
        const int following = juce::jlimit (0, numScenes - 1, chain[(slot + 1) % chainSlots].getScene());
        // This step's end reaches the slot's end and the following slot plays a different scene.
        if (stepEnd >= slotEnd - 1.0e-9 && following != scene)
        {
            const bool sync = settings.polyrhythm && settings.phaseSync;
            const auto g = geometryOf (following, i, settings.polyrhythm, stepQN);
            // With phase sync the following scene's lanes start at slotEnd, so c becomes 0 there.
            const double c = wrap (slotEnd - (sync ? slotEnd : 0.0), g.loop);
            const int step = stepIndexAt (c, g.count, g.d, settings.swing);
            const double start = slotEnd - c + stepStartOffset (step, g.count, g.d, settings.swing);
            if (start < slotEnd - 1.0e-9)
                return; // the next scene takes over inside a step: nothing starts there to nudge
            nextScene = following;
            nextStep = step;
            nextStart = start;
            d = g.d;
        }
    }

    const int v = steps[nextScene][i][nextStep].load (relaxed);
    const int nudge = clampAttribute ((int) StepAttribute::nudge, stepAttributes[(int) StepAttribute::nudge][nextScene][i][nextStep].load (relaxed));
    // Only a sounding step with a negative nudge has hits due before it begins.
    if (v == 0 || nudge >= 0)
        return;

    auto& lane = laneClocks[i];
    lane.earlyScene = nextScene;
    lane.earlyStep = nextStep;
    // The step is marked before the chance test, so enterStep treats it as looked-ahead even when
    // no hits were queued.
    lane.earlyEntry = lane.entries + 1;

    const int chance = stepAttributes[(int) StepAttribute::chance][nextScene][i][nextStep].load (relaxed);
    if (! stepPlays (chanceSeed.load (relaxed), lane.entries + 1, i, nextStep, chance))
        return;

    const int repeats = clampAttribute ((int) StepAttribute::repeats, stepAttributes[(int) StepAttribute::repeats][nextScene][i][nextStep].load (relaxed));
    const int hitSlot = slotForStep (i, v);
    const float gain = sanitise (stepVolumes[nextScene][i][nextStep].load (relaxed), 0.0f, 1.0f, 1.0f);
    for (int j = 0; j < repeats; ++j)
    {
        const double offset = hitOffset (j, repeats, nudge, d);
        if (offset < 0.0)
            addHit (i, nextStart + offset, hitSlot, gain, true);
    }
}

void DrumEngine::addHit (int i, double at, int slot, float gain, bool early) noexcept
{
    auto& lane = laneClocks[i];
    // When the queue is full or the time is not finite, the hit is silently dropped.
    if (lane.numHits < maxPendingHits && std::isfinite (at))
        lane.hits[lane.numHits++] = { at, slot, gain, early };
}

void DrumEngine::fireDueHits (int i, double x, const ClockSettings& settings, bool* firedHere) noexcept
{
    auto& lane = laneClocks[i];
    int kept = 0;
    int slot = -1;
    float gain = 0.0f;
    for (int h = 0; h < lane.numHits; ++h)
    {
        const auto& hit = lane.hits[h];
        if (hit.at <= x)
        {
            // Several due hits merge into one voice, using the slot and gain of the last in queue
            // order.
            slot = hit.slot; // hits due together play once
            gain = hit.gain;
        }
        else
        {
            lane.hits[kept++] = hit;
        }
    }
    lane.numHits = kept;

    if (slot < 0)
        return;

    startVoice (i, slot, gain, settings.chokeFadeSamples);
    stepFired[i] = true;
    if (firedHere != nullptr)
        firedHere[i] = true;
}

} // namespace tindra
