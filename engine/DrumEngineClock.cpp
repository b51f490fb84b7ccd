#include "engine/DrumEngine.h"
#include "engine/DspHelpers.h"

#include <cmath>
#include <limits>

namespace tindra
{

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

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
        return (c >= loop || ! std::isfinite (c)) ? 0.0 : c;
    }

    float swingFirstFactor (float swing) noexcept
    {
        return 1.0f + sanitise (swing, 0.0f, 1.0f, 0.0f) * 0.5f;
    }
}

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

ClockSettings DrumEngine::readClockSettings() const noexcept
{
    ClockSettings s;
    s.rate = params.get (params.rate);
    s.swing = params.get (params.swing);
    s.polyrhythm = polyrhythm.load();
    s.phaseSync = phaseSync.load();
    return s;
}

void DrumEngine::followEditedScene() noexcept
{
    playingScene.store (editedScene.load());
    playingSlot.store (-1);
    slotProgress.store (0.0f);
    slotStartValid.store (false);
}

double DrumEngine::chainSlotLength (int index, double stepQN) const noexcept
{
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

    if (! playing || length <= 0)
    {
        playingSlot.store (-1);
        slotProgress.store (0.0f);
        slotStartValid.store (false);
        return never;
    }

    // A negative rate index counts as the shortest rate.
    const float rawRate = settings.rate;
    const double stepQN = RateTable[std::isfinite (rawRate) && rawRate >= 0.0f ? rateIndex (rawRate) : 0];

    double total = 0.0;
    for (int i = 0; i < length; ++i)
        total += chainSlotLength (i, stepQN);

    if (! (total > 0.0) || ! std::isfinite (x))
        return never;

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

    if (! found)
        start = total - slotLength;

    slotProgress.store ((float) juce::jlimit (0.0, 1.0, (f - start) / slotLength));
    playingSlot.store (slot);
    playingScene.store (juce::jlimit (0, numScenes - 1, chain[slot].getScene()));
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
    lastScene = -1;
    sceneStart = 0.0;
    slotStartValid.store (false);
}

void DrumEngine::advanceSteps (bool playing, double x) noexcept
{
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
        sceneStart = (lastScene >= 0 && slotStartValid.load()) ? slotStart : x;
        lastScene = scene;
        if (sync)
            for (auto& s : lastStep)
                s = -1;
    }

    x += lead;
    if (sync)
        x -= sceneStart;

    if (scene < 0 || scene >= numScenes)
        return never;

    double nextStart = never;

    // Lanes with the same count and length (all of them without polyrhythm) share their step.
    int count = 0, length = 0, k = 0;

    for (int i = 0; i < numLanes; ++i)
    {
        const int laneCount = poly ? juce::jlimit (1, maxSteps, laneStepCounts[scene][i].load (relaxed)) : 16;
        const int laneLength = poly ? juce::jlimit (1, 16, laneLengths[scene][i].load (relaxed)) : 16;

        if (laneCount != count || laneLength != length)
        {
            count = laneCount;
            length = laneLength;
            const double loop = length * stepQN;
            const double d = loop / count;
            const double c = wrap (x, loop);
            k = stepIndexAt (c, count, d, swing);

            const double stepEnd = k + 1 < count ? stepStartOffset (k + 1, count, d, swing) : loop;
            nextStart = juce::jmin (nextStart, stepEnd - c);
        }

        if (k == lastStep[i])
            continue;

        playPosition[i].store (k, relaxed);
        lastStep[i] = k;

        const int v = steps[scene][i][k].load (relaxed);
        if (v == 0)
            continue;

        const int slot = perStepMode[i].load (relaxed) ? juce::jlimit (0, 3, v - 1)
                                                       : juce::jlimit (0, 3, laneSampleSlot[i].load (relaxed));
        const float gain = sanitise (stepVolumes[scene][i][k].load (relaxed), 0.0f, 1.0f, 1.0f);
        startVoice (i, slot, gain, settings.chokeFadeSamples);
        stepFired[i] = true;
        if (firedHere != nullptr)
            firedHere[i] = true;
    }

    return nextStart;
}

} // namespace tindra
