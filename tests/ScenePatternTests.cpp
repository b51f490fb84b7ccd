// The scene operations on their own, without an editor: the value type's rules, the pattern
// model that writes the engine's arrays, and the switch table that states and undo loop over.

#include "engine/PatternModel.h"
#include "engine/SwitchTable.h"
#include "engine/TindraAudioProcessor.h"
#include "tests/support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tindra;

namespace
{
    // Builds a string of the first count step values of one lane, one character per step, so a
    // whole lane can be compared with a literal such as "1001001001001001".
    juce::String laneSteps (const ScenePattern& p, int lane, int count = 16)
    {
        juce::String s;
        for (int k = 0; k < count; ++k)
            s << p.steps[lane][k];
        return s;
    }

    // Each character of steps is read as a digit and written from step 0 on; steps past the
    // string's end and all other lanes keep the default-constructed values.
    ScenePattern withLane (int lane, const char* steps)
    {
        ScenePattern p;
        for (int k = 0; steps[k] != 0; ++k)
            p.steps[lane][k] = steps[k] - '0';
        return p;
    }
}

TEST (ScenePattern, shiftRotatesWithinTheLoopAndLeavesVolumesAndTheRestAlone)
{
    struct Case { const char* what; bool poly; int count, direction; const char* before; const char* after; };
    // Shifting without polyrhythm rotates over the 16 columns whatever the lane's count, so count
    // 5 is ignored in the first two cases. With polyrhythm only the first count steps rotate:
    // "10023" moved right becomes "31002" and the rest stays. A count of 0 rotates a single step,
    // which changes nothing. Count 99 rotates all 32 steps, so the zero at step 31 moves to the
    // front.
    const Case cases[] = {
        { "left over 16", false, 5, -1, "1200000000000034", "2000000000000341" },
        { "right over 16", false, 5, 1, "1200000000000034", "4120000000000003" },
        { "right over a 5-step loop", true, 5, 1, "1002300000000000", "3100200000000000" },
        { "left over a 5-step loop", true, 5, -1, "1002300000000000", "0023100000000000" },
        { "a count of 0 counts as 1", true, 0, 1, "1200000000000034", "1200000000000034" },
        { "a count past 32 rotates all 32", true, 99, 1, "1200000000000000", "0120000000000000" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = withLane (2, c.before);
        // Steps 16 to 31 are set to zero so the 32-step case rotates a known lane.
        for (int k = 16; k < maxSteps; ++k)
            p.steps[2][k] = 0;
        // Each step gets a different volume, so the check below would catch a shift that moved
        // volumes along with the steps.
        for (int k = 0; k < maxSteps; ++k)
            p.volumes[2][k] = 0.01f * (float) k;
        // The count is checked again after the shift to show that shifting never rewrites it.
        p.stepCounts[2] = c.count;
        const auto before = p;

        p.shift (c.direction, c.poly);

        EXPECT_EQ (laneSteps (p, 2), c.after);
        for (int k = 0; k < maxSteps; ++k)
            EXPECT_EQ (p.volumes[2][k], before.volumes[2][k]) << "volumes stay at step " << k;
        EXPECT_EQ (p.stepCounts[2], c.count);
    }
}

TEST (ScenePattern, pasteBringsCountsLengthsAndVolumesIntoRange)
{
    struct Case { int count, length, pastedCount, pastedLength; };
    // The length is clamped to 3..16 before the count is clamped to 2..32 and to at most twice the
    // clamped length. So length 2 becomes 3, and count 16 is then cut to 6.
    const Case cases[] = {
        { 12, 5, 10, 5 },     // more steps than twice the length
        { 7, 4, 7, 4 },
        { 1, 16, 2, 16 },     // at least two steps
        { 40, 16, 32, 16 },   // at most 32
        { 16, 2, 6, 3 },      // the length is at least 3
        { 16, 99, 16, 16 },   // and at most 16
    };
    ScenePattern copied;
    for (int l = 0; l < 6; ++l)
    {
        copied.stepCounts[l] = cases[l].count;
        copied.lengths[l] = cases[l].length;
    }
    // NaN, below-zero, above-one and in-range volumes test each branch of the volume clamp that
    // pasting applies.
    copied.volumes[0][0] = std::numeric_limits<float>::quiet_NaN();
    copied.volumes[0][1] = -0.5f;
    copied.volumes[0][2] = 7.0f;
    copied.volumes[0][3] = 0.25f;

    const auto pasted = copied.pasted();
    for (int l = 0; l < 6; ++l)
    {
        EXPECT_EQ (pasted.stepCounts[l], cases[l].pastedCount) << "lane " << l;
        EXPECT_EQ (pasted.lengths[l], cases[l].pastedLength) << "lane " << l;
    }
    EXPECT_EQ (pasted.volumes[0][0], 1.0f) << "not-a-number pastes as full volume";
    EXPECT_EQ (pasted.volumes[0][1], 0.0f);
    EXPECT_EQ (pasted.volumes[0][2], 1.0f);
    EXPECT_EQ (pasted.volumes[0][3], 0.25f);
}

TEST (ScenePattern, theCountFollowsTheLengthOnlyWhenItHadOneStepPerColumn)
{
    struct Case { int oldCount, oldLength, newLength, count; };
    // A count equal to the old length takes the new length. Any other count is kept, but cut to
    // twice the new length: 12 over 16 going to length 5 becomes 10. In the 32/16 case the count
    // is not equal to the length, and 32 fits twice 16, so it stays.
    const Case cases[] = {
        { 16, 16, 5, 5 },    // one step per column: follows
        { 5, 5, 12, 12 },
        { 12, 16, 5, 10 },   // more than fits: cut to twice the length
        { 7, 16, 5, 7 },     // fits: stays
        { 32, 16, 16, 32 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScenePattern::countForLength (c.oldCount, c.oldLength, c.newLength), c.count)
            << c.oldCount << " over " << c.oldLength << " to " << c.newLength;
}

TEST (PatternModel, clickCyclesAStepAndLightsItAtFullVolume)
{
    DrumEngine engine (nullptr);
    auto& model = engine.patterns;
    // A volume below full is set first so the next click can be seen raising it to 1.
    model.setStepVolume (4, 1, 9, 0.3f);

    EXPECT_EQ (model.clickStep (4, 1, 9), 1);
    EXPECT_EQ (model.getStepVolume (4, 1, 9), 1.0f) << "a step turned on plays at full volume";
    model.setStepVolume (4, 1, 9, 0.3f);
    EXPECT_EQ (model.clickStep (4, 1, 9), 0);
    EXPECT_EQ (model.getStepVolume (4, 1, 9), 0.3f) << "turning off keeps the volume";

    // In per-step mode a click cycles 0, 1, 2, 3, 4 and back to 0 instead of toggling. The step
    // starts at 0 here because the click before turned it off.
    engine.setPerStepMode (1, true);
    juce::String seen;
    for (int i = 0; i < 6; ++i)
        seen << model.clickStep (4, 1, 9);
    EXPECT_EQ (seen, "123401");

    model.setStep (4, 1, 9, 77);   // out of range counts as the slot it plays: 4
    EXPECT_EQ (model.clickStep (4, 1, 9), 0);

    // Scene 16, lane 8 and step 32 are each one past the range the model accepts; such clicks
    // return 0 and change nothing.
    EXPECT_EQ (model.clickStep (16, 1, 9), 0) << "out of range is ignored";
    EXPECT_EQ (model.clickStep (4, 8, 9), 0);
    EXPECT_EQ (model.clickStep (4, 1, 32), 0);
}

TEST (PatternModel, sceneOperationsTouchOnlyTheirScene)
{
    DrumEngine engine (nullptr);
    auto& model = engine.patterns;
    // Scenes 2 and 3 get the same pattern, with a step lit wherever (k + l) is a multiple of 3.
    // Lane 0 is then "1001001001001001".
    for (int s : { 2, 3 })
        for (int l = 0; l < numLanes; ++l)
            for (int k = 0; k < 16; ++k)
                model.setStep (s, l, k, (k + l) % 3 == 0 ? 1 : 0);
    model.setStepVolume (3, 0, 0, 0.5f);
    const auto other = model.read (2);

    model.clear (3);
    EXPECT_TRUE (model.read (2).sameAs (other));
    EXPECT_EQ (laneSteps (model.read (3), 0), "0000000000000000");
    EXPECT_EQ (model.getStepVolume (3, 0, 0), 0.5f) << "Clear keeps volumes";

    // The copy of scene 2 taken before the clear is pasted into scene 3, so scene 3 must match it
    // again.
    model.paste (3, other);
    EXPECT_TRUE (model.read (3).sameAs (other));

    engine.polyrhythm = true;
    // With polyrhythm on and a count of 3, only steps 0 to 2 ("100") rotate right, to "010". Steps
    // 3 to 15 keep their earlier values.
    model.setStepCount (3, 0, 3);
    model.shift (3, 1);
    EXPECT_EQ (laneSteps (model.read (3), 0), "0101001001001001") << "rotated within its three steps";
    EXPECT_TRUE (model.read (2).sameAs (other));

    // Lane 0's count of 3 is not its length, so it stays; 3 is no more than twice 4. Lane 1 still
    // has one step per column, so its count follows the new length of 5.
    EXPECT_EQ (model.setLength (3, 0, 4), 3) << "three steps fit four columns";
    EXPECT_EQ (model.getLength (3, 0), 4);
    EXPECT_EQ (model.setLength (3, 1, 5), 5) << "a lane of one step per column follows";
    EXPECT_EQ (model.getStepCount (3, 1), 5);
}

//==============================================================================
// The switch table: every entry survives a saved state and an undo, so that a new switch
// needs nothing but its entry and its control.

TEST (SwitchTable, everySwitchAndLaneSettingRoundTripsThroughStateAndUndo)
{
    // Each songSwitches entry gives a state key, a pointer to an engine member holding an atomic
    // flag, and whether a state lacking the key turns it off. A fresh rig per entry keeps the
    // entries from affecting each other.
    for (size_t i = 0; i < songSwitches.size(); ++i)
    {
        const auto& entry = songSwitches[i];
        SCOPED_TRACE (entry.key);
        ProcessorRig rig;
        auto& p = *rig.processor;
        // The member pointer is applied to the rig's engine, so flag refers to that engine's own
        // switch.
        auto& flag = p.engine.*(entry.flag);
        const bool changed = ! flag.load();

        p.undoHistory.clear();
        // The change is made after beginEdit, so that undo has a snapshot to go back to.
        p.undoHistory.beginEdit ("switch");
        flag = changed;
        const auto state = p.captureState();
        ASSERT_TRUE (state.hasProperty (entry.key));
        EXPECT_EQ ((bool) state[entry.key], changed);

        p.undoHistory.undo();
        EXPECT_EQ (flag.load(), ! changed) << "undo puts the switch back";

        p.applyState (state);
        EXPECT_EQ (flag.load(), changed) << "the state brings it back";

        auto* object = state.getDynamicObject();
        // The state var shares its DynamicObject, so removing the property here changes the state
        // that applyState reads next.
        object->removeProperty (entry.key);
        p.applyState (state);
        // Before this apply the flag already holds changed, so an entry that is not offWhenMissing
        // must keep that value.
        EXPECT_EQ (flag.load(), entry.offWhenMissing ? false : changed) << "a state without it";
    }

    for (const auto& entry : laneSettings)
    {
        SCOPED_TRACE (entry.key);
        ProcessorRig rig;
        auto& p = *rig.processor;
        int before[numLanes];
        for (int l = 0; l < numLanes; ++l)
            before[l] = entry.get (p.engine, l);

        p.undoHistory.clear();
        p.undoHistory.beginEdit ("lane setting");
        for (int l = 0; l < numLanes; ++l)
            entry.set (p.engine, l, entry.isSwitch ? (l % 2) : l % slotsPerLane);
        int edited[numLanes];
        for (int l = 0; l < numLanes; ++l)
            edited[l] = entry.get (p.engine, l);
        const auto state = p.captureState();

        p.undoHistory.undo();
        for (int l = 0; l < numLanes; ++l)
            EXPECT_EQ (entry.get (p.engine, l), before[l]) << "undo, lane " << l;

        p.applyState (state);
        for (int l = 0; l < numLanes; ++l)
            EXPECT_EQ (entry.get (p.engine, l), edited[l]) << "state, lane " << l;
        ASSERT_TRUE (state[entry.key].isArray());
        // A lane setting is saved as an array with one element per lane. Element 1 is a bool only
        // for switch settings and a number otherwise.
        EXPECT_EQ (state[entry.key][1].isBool(), entry.isSwitch);
    }
}
