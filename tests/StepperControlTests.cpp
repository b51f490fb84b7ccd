/*
 * Checks StepperControl's range clamping, its one-step-per-press clicks, the held-button repeat
 * timer, absolute label dragging on the step grid, silent clamping in setRange and setValue, and
 * its text format and narrow layout. The fixture calls the stepper's mouse handlers itself, with
 * events built for one of its children, so the child is named by the event and not by a hit test.
 * Every value passed to onValueChange is collected in order, so each test can assert exactly which
 * steps were reported.
 */
#include "tabs/StepperControl.h"
#include "tests/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace tindra
{
namespace
{

// The stepper's children forward their mouse events to it; the event names the child.
struct StepperFixture : ::testing::Test
{
    StepperFixture()
    {
        stepper.setBounds (0, 0, 90, 24);
        // Records every reported value in order, so an empty vector proves no callback happened.
        stepper.onValueChange = [this] (double v) { reported.push_back (v); };
    }

    // Press and release both land at the same point inside the child, giving a click with no
    // movement.
    void press (juce::Component& child) { stepper.mouseDown (forChild (child, { 5, 5 }, { 5, 5 })); }
    void release (juce::Component& child) { stepper.mouseUp (forChild (child, { 5, 5 }, { 5, 5 })); }
    void dragLabel (float dy)
    {
        auto& label = stepper.getValueLabel();
        // The down point stays at (10, 10) for all three events, so dy is the total vertical
        // movement; a negative dy is upward.
        stepper.mouseDown (forChild (label, { 10, 10 }, { 10, 10 }));
        stepper.mouseDrag (forChild (label, { 10, 10 + dy }, { 10, 10 }, true));
        stepper.mouseUp (forChild (label, { 10, 10 + dy }, { 10, 10 }, true));
    }
    juce::MouseEvent forChild (juce::Component& child, juce::Point<float> at, juce::Point<float> down, bool dragged = false)
    {
        return syntheticMouse (child, at, down, 1, dragged);
    }
    juce::String text() { return stepper.getValueLabel().getText(); }

    StepperControl stepper;
    std::vector<double> reported;
};

TEST_F (StepperFixture, PlusAtTheTopOfTheRangeChangesNothing)
{
    stepper.setRange (0, 127, 1);
    stepper.setValue (127, false);
    press (stepper.getPlusButton());
    release (stepper.getPlusButton());
    EXPECT_EQ (stepper.getValue(), 127.0);
    EXPECT_TRUE (reported.empty());
}

TEST_F (StepperFixture, ClicksStepOnceAndReport)
{
    stepper.setRange (0, 127, 1);
    stepper.setValue (60, false);
    press (stepper.getMinusButton());
    release (stepper.getMinusButton());
    press (stepper.getPlusButton());
    press (stepper.getPlusButton());
    release (stepper.getPlusButton());
    // The second press of plus comes without a release in between and still steps once, so three
    // presses give three reports.
    EXPECT_EQ (reported, (std::vector<double> { 59, 60, 61 }));
    EXPECT_EQ (text(), "61");
}

TEST_F (StepperFixture, HoldingRepeatsWithAcceleratingIntervalsUntilRelease)
{
    stepper.setRange (0, 127, 1);
    stepper.setValue (120, false);

    // The first step at once, then repeats after 400, 280, 196, 137, 95, 66, 46, 32, 30, 30 ms:
    // from 120, 127 is reached 1174 ms after the press.
    press (stepper.getPlusButton());
    EXPECT_EQ (stepper.getTimerInterval(), 400);
    const int intervals[] = { 280, 196, 137, 95, 66, 46, 32, 30, 30 };
    int elapsed = 400;
    std::vector<int> reachedAt { 0 };
    for (const int next : intervals)
    {
        // The timer is driven by hand; after each firing the next interval is checked, so the
        // whole accelerating sequence is traced without waiting in real time.
        stepper.timerCallback();   // the timer fires
        // A new entry in reported means this firing stepped; the last three firings find the value
        // at 127 and report nothing, while the intervals keep shrinking.
        if (reported.size() > reachedAt.size())
            reachedAt.push_back (elapsed);
        EXPECT_EQ (stepper.getTimerInterval(), next);
        elapsed += next;
    }
    EXPECT_EQ (reported, (std::vector<double> { 121, 122, 123, 124, 125, 126, 127 }));
    EXPECT_EQ (reachedAt, (std::vector<int> { 0, 400, 680, 876, 1013, 1108, 1174 }));
    EXPECT_TRUE (stepper.isTimerRunning());   // still held at the end of the range

    // Releasing the held button is what stops the repeats, even after the end of the range has
    // been reached.
    release (stepper.getPlusButton());
    EXPECT_FALSE (stepper.isTimerRunning());
}

// One drag scenario: range and step for setRange, the value before the drag, the vertical pixel
// movement and the value expected afterwards.
struct DragCase { double min, max, step, start; float dy; double expected; };

TEST_F (StepperFixture, DraggingTheValueIsAbsoluteAndOnTheStepGrid)
{
    const DragCase cases[] = {
        { 0, 127, 1, 60, -7.0f, 64 },       // 7 px up: round (63.5) = 64
        { 0, 127, 1, 10, 40.0f, 0 },        // 40 px down, clamped to the minimum
        { 0, 10, 0.25, 1.0, -3.0f, 1.5 },   // round (5.5) = 6 quarter steps
        { 40, 300, 1, 120, 0.0f, 120 },     // back at the start point
        { 1, 8, 1, 3, -400.0f, 8 },         // clamped to the maximum
    };
    for (const auto& c : cases)
    {
        stepper.setRange (c.min, c.max, c.step);
        stepper.setValue (c.start, false);
        dragLabel (c.dy);
        // The message names the start and the movement, so a failing case can be identified inside
        // the loop.
        EXPECT_DOUBLE_EQ (stepper.getValue(), c.expected) << "from " << c.start << " by " << c.dy;
    }
}

TEST_F (StepperFixture, SetRangeAndSetValueClampWithoutCallingBack)
{
    // Shrinking the range moves the value up to the new minimum and updates the label, but gives
    // no callback.
    stepper.setRange (1, 4, 1);   // the value was 0
    EXPECT_EQ (stepper.getValue(), 1.0);
    EXPECT_EQ (text(), "1");
    EXPECT_TRUE (reported.empty());

    stepper.setValue (9, true);   // clamps to 4 and reports
    stepper.setValue (4, true);   // the current value: nothing
    // 99 clamps to 4, which is already the value, so no change is reported.
    stepper.setValue (99, true);  // clamps to the current value: nothing
    EXPECT_EQ (reported, (std::vector<double> { 4 }));
}

TEST_F (StepperFixture, FormatAndNarrowLayout)
{
    stepper.valueFormat = "%.0f bars";
    stepper.setRange (1, 8, 1);
    stepper.setValue (2, false);
    EXPECT_EQ (text(), "2 bars");

    stepper.setBounds (0, 0, 40, 24);
    // At 40 px wide the two buttons take all of the width (25 and 15) and the value label is left
    // with none.
    EXPECT_EQ (stepper.getMinusButton().getWidth(), 25);
    EXPECT_EQ (stepper.getPlusButton().getWidth(), 15);
    EXPECT_EQ (stepper.getValueLabel().getWidth(), 0);
    (void) stepper.createComponentSnapshot (stepper.getLocalBounds());   // paints without a box
}

} // namespace
} // namespace tindra
