/*
 * Listens to each lane's mute and solo parameters. When one turns on, it records which one did and
 * flags the lane for the next message-loop turn. That turn switches the other parameter off, but
 * only if the latest one is still on. The pending flag is swapped out, so each flagged change is
 * handled once. The destructor removes the listeners before flushing, so nothing new can be
 * flagged during the flush.
 */
#include "editor/MuteSoloExclusion.h"

namespace tindra
{

MuteSoloExclusion::MuteSoloExclusion (juce::AudioProcessorValueTreeState& tree)
{
    for (int l = 0; l < numLanes; ++l)
    {
        mute[l] = tree.getParameter (laneParamId (l, LaneParam::mute));
        solo[l] = tree.getParameter (laneParamId (l, LaneParam::solo));
        for (auto* parameter : { mute[l], solo[l] })
            if (parameter != nullptr)
                parameter->addListener (this);
    }
}

MuteSoloExclusion::~MuteSoloExclusion()
{
    // Once the listeners are gone no change callback is still running (each holds its
    // parameter's listener lock); a change made in the same turn as closing is still applied.
    for (int l = 0; l < numLanes; ++l)
        for (auto* parameter : { mute[l], solo[l] })
            if (parameter != nullptr)
                parameter->removeListener (this);
    handleUpdateNowIfNeeded();
}

void MuteSoloExclusion::parameterValueChanged (int parameterIndex, float newValue)
{
    // Only switching on matters: values below 0.5 count as off, and turning one switch off never
    // affects the other.
    if (newValue < 0.5f)
        return;

    for (int l = 0; l < numLanes; ++l)
    {
        const bool isMute = mute[l] != nullptr && mute[l]->getParameterIndex() == parameterIndex;
        const bool isSolo = solo[l] != nullptr && solo[l]->getParameterIndex() == parameterIndex;
        if (! (isMute || isSolo))
            continue;

        lastOnIsMute[l].store (isMute);
        pending[l].store (true);
        triggerAsyncUpdate();
        return;
    }
}

void MuteSoloExclusion::handleAsyncUpdate()
{
    for (int l = 0; l < numLanes; ++l)
    {
        // exchange(false) clears the flag in the same step as reading it, so a change arriving
        // after this point is handled on a later turn.
        if (! pending[l].exchange (false) || mute[l] == nullptr || solo[l] == nullptr)
            continue;

        const bool muteWon = lastOnIsMute[l].load();
        auto* winner = muteWon ? mute[l] : solo[l];
        auto* loser = muteWon ? solo[l] : mute[l];
        // Nothing is written if the latest switch was turned off again meanwhile, or if the other
        // one is already off.
        if (winner->getValue() >= 0.5f && loser->getValue() != 0.0f)
        {
            // The flag is true only during the write and is restored afterwards, so the pages can
            // tell this change apart from the user's.
            const juce::ScopedValueSetter<bool> marking (switchingOff, true);
            loser->setValueNotifyingHost (0.0f);
        }
    }
}

} // namespace tindra
