/*
 * Tests the editor object that keeps one lane's mute and solo from being on together. Each test
 * builds an ExclusionRig, flips the clap lane's switches through the processor's parameters, and
 * checks their values at several points. These are right after the changes, after applyPendingNow
 * or pumpMessages, and after the exclusion has been destroyed. SwitchOffWatcher listens to one
 * parameter and records, for each change, whether the exclusion reported itself as switching off
 * at that moment.
 */
#include "editor/MuteSoloExclusion.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace tindra;

// The editor's one keeper of "mute and solo are never on together": it hears every change of
// the sixteen switches itself and turns the other switch off on the message loop's next turn.
namespace
{
    constexpr int clap = 2;

    struct ExclusionRig
    {
        ProcessorRig rig;
        // rig is declared first, so it is built before the exclusion that takes its parameters and
        // is destroyed after it. The optional lets a test destroy the exclusion early with
        // reset().
        std::optional<MuteSoloExclusion> exclusion { std::in_place, rig.processor->parameters };

        void set (LaneParam which, bool on) { rig.setLane (clap, which, on ? 1.0f : 0.0f); }
        bool isOn (LaneParam which)
        {
            // Any raw value of 0.5 or more counts as on.
            return rig.processor->parameters.getRawParameterValue (laneParamId (clap, which))->load() >= 0.5f;
        }
    };

    /** Records, for every change of one parameter, whether the exclusion was switching it off. */
    struct SwitchOffWatcher : juce::AudioProcessorParameter::Listener
    {
        SwitchOffWatcher (juce::AudioProcessorParameter& p, const MuteSoloExclusion& e) : parameter (p), exclusion (e)
        {
            parameter.addListener (this);
        }
        ~SwitchOffWatcher() override { parameter.removeListener (this); }
        // isSwitchingOff is read inside the callback, so each entry records whether the exclusion
        // itself made that change.
        void parameterValueChanged (int, float value) override { seen.push_back ({ value, exclusion.isSwitchingOff() }); }
        void parameterGestureChanged (int, bool) override {}

        juce::AudioProcessorParameter& parameter;
        const MuteSoloExclusion& exclusion;
        std::vector<std::pair<float, bool>> seen;
    };
}

TEST (MuteSoloExclusion, theSwitchTurnedOnLastWinsOnTheNextTurn)
{
    using P = LaneParam;
    struct Change { P which; bool on; };
    struct Case
    {
        const char* what;
        std::vector<Change> changes;   // all within one turn of the message loop
        bool muteAfter, soloAfter;
    };
    // In "switching off excludes nothing", solo is switched on after mute but off again before the
    // turn, so mute survives. A switch turned off again within the turn does not win.
    const Case cases[] = {
        { "mute over solo", { { P::solo, true }, { P::mute, true } }, true, false },
        { "solo over mute", { { P::mute, true }, { P::solo, true } }, false, true },
        { "mute, then solo, then mute again", { { P::mute, true }, { P::solo, true }, { P::mute, true } }, true, false },
        { "the winner is off again before the turn", { { P::solo, true }, { P::mute, true }, { P::mute, false } }, false, true },
        { "mute alone", { { P::mute, true } }, true, false },
        { "switching off excludes nothing", { { P::mute, true }, { P::solo, true }, { P::solo, false } }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExclusionRig r;
        for (const auto& change : c.changes)
            r.set (change.which, change.on);

        // Nothing happens inside the change callbacks.
        bool muteNow = false, soloNow = false;
        // The state right after the changes is just the last value written to each switch.
        for (const auto& change : c.changes)
            (change.which == P::mute ? muteNow : soloNow) = change.on;
        EXPECT_EQ (r.isOn (P::mute), muteNow);
        EXPECT_EQ (r.isOn (P::solo), soloNow);

        // applyPendingNow carries out the pending exclusion at once, without waiting for the
        // message loop.
        r.exclusion->applyPendingNow();
        EXPECT_EQ (r.isOn (P::mute), c.muteAfter);
        EXPECT_EQ (r.isOn (P::solo), c.soloAfter);
    }
}

TEST (MuteSoloExclusion, theMessageLoopAppliesIt_andOnlyTheSwitchOffIsMarked)
{
    ExclusionRig r;
    auto& solo = *r.rig.processor->parameters.getParameter (laneParamId (clap, LaneParam::solo));
    SwitchOffWatcher watcher (solo, *r.exclusion);

    r.set (LaneParam::solo, true);
    r.set (LaneParam::mute, true);
    pumpMessages();
    EXPECT_TRUE (r.isOn (LaneParam::mute));
    EXPECT_FALSE (r.isOn (LaneParam::solo));

    // Exactly two changes are expected: the switch-on, not marked, and the exclusion's switch-off,
    // marked. Afterwards isSwitchingOff reads false again.
    const std::vector<std::pair<float, bool>> expected { { 1.0f, false }, { 0.0f, true } };
    EXPECT_EQ (watcher.seen, expected);
    EXPECT_FALSE (r.exclusion->isSwitchingOff());
}

TEST (MuteSoloExclusion, aChangeFromAnotherThreadIsAppliedOnTheMessageThread)
{
    ExclusionRig r;
    r.set (LaneParam::mute, true);
    r.exclusion->applyPendingNow();

    // As a host's automation arrives: on its own thread, inside the parameter's callback.
    std::thread host ([&] { r.set (LaneParam::solo, true); });
    // After join the solo change has been made on the other thread, yet mute is still on, so the
    // exclusion did not act there.
    host.join();
    EXPECT_TRUE (r.isOn (LaneParam::mute));

    pumpMessages();
    EXPECT_TRUE (r.isOn (LaneParam::solo));
    EXPECT_FALSE (r.isOn (LaneParam::mute));
}

TEST (MuteSoloExclusion, whatIsPendingWhenItGoesAwayIsDoneThen_andThenItListensNoMore)
{
    ExclusionRig r;
    r.set (LaneParam::mute, true);
    r.set (LaneParam::solo, true);
    // Destroying the exclusion carries out the pending solo-over-mute at once.
    r.exclusion.reset();
    EXPECT_TRUE (r.isOn (LaneParam::solo));
    EXPECT_FALSE (r.isOn (LaneParam::mute));

    // With the exclusion gone, nothing listens any more, so both switches stay on.
    r.set (LaneParam::mute, true);
    pumpMessages();
    EXPECT_TRUE (r.isOn (LaneParam::mute));
    EXPECT_TRUE (r.isOn (LaneParam::solo));
}
