/*
 * Looks up each lane's mute and solo parameters once and records, per lane, which of the two came
 * on last. On the next message-loop turn it turns the other one off, but only if the one that came
 * on last is still on.
 */
#include "tabs/MuteSoloExclusion.h"

#include <utility>

namespace tindra
{

MuteSoloExclusion::MuteSoloExclusion (juce::AudioProcessorValueTreeState& tree)
{
    for (int l = 0; l < numLanes; ++l)
    {
        mute[l] = tree.getParameter (laneParamId (l, LaneParam::mute));
        solo[l] = tree.getParameter (laneParamId (l, LaneParam::solo));
    }
}

MuteSoloExclusion::~MuteSoloExclusion()
{
    // A page closed in the same turn as a change still leaves mute and solo apart.
    handleUpdateNowIfNeeded();
}

void MuteSoloExclusion::switchedOn (int lane, LaneParam which)
{
    if (lane < 0 || lane >= numLanes || (which != LaneParam::mute && which != LaneParam::solo))
        return;

    lastOn[lane] = which;
    pending[lane] = true;
    triggerAsyncUpdate();
}

void MuteSoloExclusion::handleAsyncUpdate()
{
    for (int l = 0; l < numLanes; ++l)
    {
        // exchange clears the flag as it reads it, so each request is handled once; lanes with a
        // missing parameter are skipped.
        if (! std::exchange (pending[l], false) || mute[l] == nullptr || solo[l] == nullptr)
            continue;

        auto* winner = lastOn[l] == LaneParam::mute ? mute[l] : solo[l];
        auto* loser = lastOn[l] == LaneParam::mute ? solo[l] : mute[l];
        // If the winner went off again before this turn, or the loser is already off, nothing is
        // written.
        if (winner->getValue() >= 0.5f && loser->getValue() != 0.0f)
        {
            // While the loser is written, isSwitchingOff is true, so pages hearing of this change
            // neither report it nor exclude anything in turn.
            const juce::ScopedValueSetter<bool> marking (switchingOff, true);
            loser->setValueNotifyingHost (0.0f);
        }
    }
}

} // namespace tindra
