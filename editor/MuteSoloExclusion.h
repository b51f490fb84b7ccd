#pragma once

#include "engine/LaneTable.h"
#include "engine/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tindra
{

/** Keeps each lane's mute and solo from being on together while the editor is open: the one
    switched on last wins.

    It listens to the sixteen mute and solo parameters itself, so a click on any page, a host's
    automation and a preset all count alike. When a switch comes on, the other one of its lane
    is turned off on the message loop's next turn. Not at once: a change arrives inside the
    parameter's change callback (on the audio thread when a host automates it), which the
    framework runs holding that parameter's listener lock, and writing the other parameter there
    would take the two listener locks in either order. Only the latest change of a lane counts,
    so a switch turned on again before the turn comes is left alone. What is still pending when
    the editor goes away is done then. */
class MuteSoloExclusion : private juce::AudioProcessorParameter::Listener,
                          private juce::AsyncUpdater
{
public:
    explicit MuteSoloExclusion (juce::AudioProcessorValueTreeState& tree);
    ~MuteSoloExclusion() override;

    /** True while a switch is being turned off here (message thread): pages neither report
        that change nor treat it as the user's. */
    bool isSwitchingOff() const noexcept { return switchingOff; }

    /** Does at once what the next turn of the message loop would do. */
    void applyPendingNow() { handleUpdateNowIfNeeded(); }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    juce::AudioProcessorParameter* mute[numLanes] {};
    juce::AudioProcessorParameter* solo[numLanes] {};
    // Written by whichever thread changes a parameter, read on the message thread.
    std::atomic<bool> lastOnIsMute[numLanes] {};
    std::atomic<bool> pending[numLanes] {};
    bool switchingOff = false;

    JUCE_DECLARE_NON_COPYABLE (MuteSoloExclusion)
};

} // namespace tindra
