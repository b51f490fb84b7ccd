/*
 * Holds the engine's message-thread edits of lanes, scene and arranger chain, and its audio-thread
 * voice starts. The constructor gives every scene's lanes 16 steps, unit volumes and the default
 * step attributes, then seeds one starting pattern. State lives in atomics, so the audio thread
 * can read it while it changes. The chain edits shift slots one at a time and clamp the scene to
 * 0..numScenes-1 and the bars to 1..8.
 */
#include "engine/DrumEngine.h"

namespace tindra
{

namespace
{
    // Values outside lo..hi snap to the nearer bound, e.g. clampInt (9, 1, 8) gives 8.
    constexpr int clampInt (int v, int lo, int hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }
    constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

DrumEngine::DrumEngine (juce::AudioProcessorValueTreeState* tree)
    : parameterTree (tree),
      params (tree)
{
    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
        {
            laneStepCounts[s][l].store (16, relaxed);
            laneLengths[s][l].store (16, relaxed);
            for (int k = 0; k < maxSteps; ++k)
            {
                steps[s][l][k].store (0, relaxed);
                stepVolumes[s][l][k].store (1.0f, relaxed);
                for (int a = 0; a < numStepAttributes; ++a)
                    stepAttributes[a][s][l][k].store (stepAttributeInfo[a].defaultValue, relaxed);
            }
        }

    // Only lane 0 of scene 0 starts with hits, on steps 0, 4, 8 and 12.
    for (int k : { 0, 4, 8, 12 })
        steps[0][0][k].store (1, relaxed);

    for (int l = 0; l < numLanes; ++l)
    {
        lastStep[l] = -1;
        playPosition[l].store (0, relaxed);
        laneSampleSlot[l].store (0, relaxed);
        perStepMode[l].store (false, relaxed);
    }

    formatManager.registerBasicFormats();
}

DrumEngine::~DrumEngine() = default;

//==============================================================================
int DrumEngine::getLaneSampleSlot (int lane) const noexcept
{
    return validLane (lane) ? laneSampleSlot[lane].load (relaxed) : 0;
}

void DrumEngine::setLaneSampleSlot (int lane, int slot) noexcept
{
    if (! validLane (lane))
        return;

    slot = clampInt (slot, 0, slotsPerLane - 1);
    // exchange returns the old slot, so only a real change silences the lane's voice; choosing the
    // same slot again leaves a sounding hit alone.
    if (laneSampleSlot[lane].exchange (slot) != slot)
        voices[lane].active.store (false, relaxed);
}

void DrumEngine::setPerStepMode (int lane, bool on) noexcept
{
    // Returning when nothing changes keeps a repeated switch-on from rewriting steps again.
    if (! validLane (lane) || perStepMode[lane].load (relaxed) == on)
        return;

    perStepMode[lane].store (on);

    // Switching on sets every nonzero step in every scene to 1, e.g. a step holding 3 becomes 1;
    // switching off rewrites nothing.
    if (on)
        for (int s = 0; s < numScenes; ++s)
            for (int k = 0; k < maxSteps; ++k)
                if (patterns.getStep (s, lane, k) != 0)
                    patterns.setStep (s, lane, k, 1);
}

void DrumEngine::storePerStepMode (int lane, bool on) noexcept
{
    // Unlike setPerStepMode, this stores the flag without touching any step.
    if (validLane (lane))
        perStepMode[lane].store (on);
}

void DrumEngine::setEditedScene (int scene) noexcept
{
    if (scene >= 0 && scene < numScenes)
        editedScene.store (scene);
}

//==============================================================================
void DrumEngine::resetChain() noexcept
{
    for (auto& slot : chain)
        slot.set (0, 1);

    chainLength.store (1);
    playingSlot.store (-1);
    slotProgress.store (0.0f);
    hostSceneOverride.store (-1);
}

void DrumEngine::removeChainSlot (int index) noexcept
{
    const int length = clampInt (chainLength.load(), 1, maxChainSlots); // never walk past the chain
    // The index must lie inside the current chain, and a chain of one slot is never shortened.
    if (index < 0 || index >= length || length < 2)
        return;

    // Removing index 1 from four slots copies slots 2 and 3 down into 1 and 2, then resets slot 3
    // to scene 0 and one bar.
    for (int i = index; i < length - 1; ++i)
        chain[i].set (chain[i + 1].getScene(), chain[i + 1].getBars());

    chain[length - 1].set (0, 1);
    chainLength.store (length - 1);
    // After the shift, slot indices past index name other entries, so the playing slot is cleared.
    playingSlot.store (-1);
    hostSceneOverride.store (-1);
}

void DrumEngine::insertChainSlot (int position, int scene, int bars) noexcept
{
    const int length = clampInt (chainLength.load(), 1, maxChainSlots); // never walk past the chain
    if (length >= maxChainSlots)
        return;

    // A position of length appends at the end.
    position = clampInt (position, 0, length);

    // Copying from the top down moves each slot before it is overwritten: inserting at 1 into
    // three slots copies 2 to 3, then 1 to 2.
    for (int i = length; i > position; --i)
        chain[i].set (chain[i - 1].getScene(), chain[i - 1].getBars());

    chain[position].set (clampInt (scene, 0, numScenes - 1), clampInt (bars, 1, 8));
    hostSceneOverride.store (-1);
    // The new length is stored only after the new slot is written.
    chainLength.store (length + 1);
}

void DrumEngine::setChainSlot (int index, int scene, int bars) noexcept
{
    // Any index below maxChainSlots is accepted, even one past chainLength, and the length stays
    // the same.
    if (index < 0 || index >= maxChainSlots)
        return;

    chain[index].set (clampInt (scene, 0, numScenes - 1), clampInt (bars, 1, 8));
    hostSceneOverride.store (-1);
}

//==============================================================================
// The clock starts lanes in index order, so on a step that has both hats the closed hat cuts
// the open hat that was ringing before the open hat's new hit starts, which then sounds in full.
static_assert (closedHatLane < openHatLane, "the closed hat must start before the open hat on a shared step");

void DrumEngine::startVoice (int lane, int slot, float gain, int chokeFadeSamples) noexcept
{
    // triggerLane passes 0, so MIDI hits never choke here.
    if (lane == closedHatLane && chokeFadeSamples > 0)
        voices[openHatLane].choke (chokeFadeSamples);
    voices[lane].start (slot, gain);
}

void DrumEngine::triggerLane (int lane, float velocity) noexcept
{
    if (! validLane (lane))
        return;

    // In per-step mode the lane always plays slot 0; otherwise the stored slot is clamped to 0..3.
    const int slot = perStepMode[lane].load (relaxed) ? 0 : clampInt (laneSampleSlot[lane].load (relaxed), 0, 3);
    // A NaN or infinite velocity plays silently at 0; any other velocity is clamped, e.g. 1.4
    // becomes 1.
    const float gain = std::isfinite (velocity) ? juce::jlimit (0.0f, 1.0f, velocity) : 0.0f;
    startVoice (lane, slot, gain, 0); // the processor chokes the open hat first when a closed-hat note arrives
}

void DrumEngine::requestAudition (int lane, int slot) noexcept
{
    audition.requestedLane.store (lane);
    audition.requestedSlot.store (slot);
    // Lane and slot are stored before pending is raised.
    audition.pending.exchange (true);
}

void DrumEngine::stopAllVoices() noexcept
{
    for (auto& v : voices)
        v.stop();
}

} // namespace tindra
