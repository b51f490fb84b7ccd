#pragma once

#include "engine/LaneTable.h"
#include "engine/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tindra
{

/** Keeps each lane's mute and solo from being on together: the one switched on last wins.

    A page tells it when a lane's mute or solo has come on, however the change arrived (a
    click, the host, a preset); the other switch is turned off on the message loop's next
    turn. Not at once: the page hears of the change inside the parameter's change callback,
    which the framework runs holding that parameter's listener lock, and writing the other
    parameter there would take the two listener locks in either order. Only the latest change
    of a lane counts, so a switch turned on again before the turn comes is left alone. What
    is still pending when the page goes away is done then. */
class MuteSoloExclusion : private juce::AsyncUpdater
{
public:
    explicit MuteSoloExclusion (juce::AudioProcessorValueTreeState& tree);
    ~MuteSoloExclusion() override;

    /** The lane's mute (or solo) has just come on. Message thread. */
    void switchedOn (int lane, LaneParam which);

    /** True while a switch is being turned off here: pages neither report that change
        (the strip keeps telling what was switched on) nor exclude anything for it. */
    static bool isSwitchingOff() noexcept { return switchingOff; }

private:
    void handleAsyncUpdate() override;

    static inline bool switchingOff = false;   // message thread only

    juce::AudioProcessorParameter* mute[numLanes] {};
    juce::AudioProcessorParameter* solo[numLanes] {};
    LaneParam lastOn[numLanes] {};
    bool pending[numLanes] {};

    JUCE_DECLARE_NON_COPYABLE (MuteSoloExclusion)
};

} // namespace tindra
