/*
 * Tests the step cell, the number drag box and the scene selector one at a time, each built on its
 * own and driven by simulated presses, moves and releases, by its setters, or by rendering it
 * alone to an image. The step cell cases fix a 4-pixel drag threshold counted from the press, 60
 * pixels per full volume range, clamping, and repaints only on a visible change. The drag box
 * cases fix 12 pixels a unit with halves rounded away from zero. The selector cases cover key
 * geometry, palette colours, the playing halo with its repaint area, and forwarding clicks to a
 * listener.
 */
#include "editor/ThemePalette.h"
#include "editor/TindraLookAndFeel.h"
#include "tabs/NumberDragBox.h"
#include "tabs/SceneSelectorComponent.h"
#include "tabs/StepButton.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tindra;

//==============================================================================
// Step cells

namespace
{
// Wraps one 38 by 38 step cell and records what its two callbacks deliver: clicks counts onClick
// calls, and reported keeps every volume passed to onVolumeChange, in order.
struct StepCell
{
    StepButton cell;
    int clicks = 0;
    std::vector<float> reported;

    // Both callbacks capture this, so a StepCell has to stay where it was built; a copy would keep
    // feeding the original's counters. The bounds put the press at 19,19 inside the cell.
    StepCell (float volume = 1.0f)
    {
        cell.setBounds (0, 0, 38, 38);
        cell.setVolume (volume);
        cell.onClick = [this] { ++clicks; };
        cell.onVolumeChange = [this] (float v) { reported.push_back (v); };
    }
};
} // namespace

// Each case starts a fresh cell, presses at its centre, sends one move per listed offset and
// releases, then checks the clicks, the final volume and the exact sequence of reported volumes.
TEST (StepButton, pressMoveReleaseTellsClicksFromDrags)
{
    struct Case
    {
        const char* what;
        float startVolume;
        std::vector<float> moves;   // pointer y offsets from the press, one drag event each
        int clicks;
        float volume;
        std::vector<float> reported;
    };
    // Moving up lowers y, so negative offsets raise the volume by offset/60 from the volume at the
    // press. Worked: 0.5 with moves -3 then -6 reports once, because -3 is under the threshold and
    // -6 gives 0.5 + 6/60 = 0.6, not 0.5 + 3/60. Once dragging, every move reports, even at the
    // 1.0 clamp, and the release that ends a drag is not a click.
    const Case cases[] = {
        { "no movement is a click", 0.5f, {}, 1, 0.5f, {} },
        { "3.9 up and 3.9 down stay a click", 0.5f, { -3.9f, 3.9f, 0.0f }, 1, 0.5f, {} },
        { "exactly 4 up starts a drag; back at the start the release does nothing", 0.5f, { -4.0f, 0.0f }, 0,
          0.5f, { 0.5f + 4.0f / 60.0f, 0.5f } },
        { "exactly 4 down starts a drag", 0.5f, { 4.0f }, 0, 0.5f - 4.0f / 60.0f, { 0.5f - 4.0f / 60.0f } },
        { "0.5 dragged 30 up reaches 1.0, further up stays there and still reports", 0.5f, { -30.0f, -45.0f, -80.0f },
          0, 1.0f, { 1.0f, 1.0f, 1.0f } },
        { "0.2 dragged 60 down ends at 0", 0.2f, { -2.0f, 60.0f }, 0, 0.0f, { 0.0f } },
        { "the threshold counts from the press, not from the last event", 0.5f, { -3.0f, -6.0f }, 0, 0.6f, { 0.6f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StepCell s (c.startVolume);
        MouseDriver mouse (s.cell);
        mouse.press ({ 19.0f, 19.0f });
        for (float dy : c.moves)
            mouse.moveBy (dy);
        mouse.release();

        EXPECT_EQ (s.clicks, c.clicks);
        EXPECT_NEAR (s.cell.getVolume(), c.volume, 1.0e-5f);
        // ASSERT rather than EXPECT, so a size mismatch ends the test before the loop below
        // indexes past the shorter vector.
        ASSERT_EQ (s.reported.size(), c.reported.size());
        for (size_t i = 0; i < c.reported.size(); ++i)
            EXPECT_NEAR (s.reported[i], c.reported[i], 1.0e-5f) << "report " << i;
        // The cell reports a click but does not light itself; lighting is left to whoever handles
        // onClick.
        EXPECT_FALSE (s.cell.getOn()) << "gestures never light a cell by themselves";
    }
}

// Each step acts on the cell as the earlier steps left it, so the table is an ordered walk and a
// row's expectations only hold after every earlier row ran.
TEST (StepButton, settersClampAndRepaintOnlyOnChange)
{
    StepButton cell;
    cell.setBounds (0, 0, 38, 38);
    // JUCE ignores repaint requests from an invisible component, so without this no step would
    // record a repaint.
    cell.setVisible (true);
    auto& repaints = RepaintRecorder::install (cell);

    struct Step
    {
        std::function<void()> action;
        bool repaints;
        float volume;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The 0.00009 row expects exactly 0.0 back from getVolume, so a change below the step is
    // dropped, not stored. The two equal labels show that only the first setLabel repaints, and
    // the empty label repaints again because it differs from "3".
    const Step steps[] = {
        { [&] { cell.setOn (false); }, false, 1.0f },
        { [&] { cell.setOn (true); }, true, 1.0f },
        { [&] { cell.setOn (true); }, false, 1.0f },
        { [&] { cell.setVolume (1.7f); }, false, 1.0f },        // clamps to the 1.0 it has
        { [&] { cell.setVolume (1.00005f); }, false, 1.0f },
        { [&] { cell.setVolume (-3.0f); }, true, 0.0f },
        { [&] { cell.setVolume (0.00009f); }, false, 0.0f },    // below the 0.0001 step
        { [&] { cell.setVolume (nan); }, true, 1.0f },          // plays at full volume, so shows it
        { [&] { cell.setLabel ("3"); }, true, 1.0f },
        { [&] { cell.setLabel ("3"); }, false, 1.0f },
        { [&] { cell.setLabel ({}); }, true, 1.0f },
    };

    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("step " + std::to_string (index++));
        // Cleared before each action so the check sees only the repaints that this one action
        // caused.
        repaints.reset();
        step.action();
        EXPECT_EQ (! repaints.nothingRepainted(), step.repaints);
        EXPECT_FLOAT_EQ (cell.getVolume(), step.volume);
    }
}

TEST (StepButton, litCellFillsFromTheBottomByVolumeAndOnlyLitCellsShowTheirLabel)
{
    // Pure blue, green and red keep the three inks apart: fill pixels compare exactly, and
    // countInk can find the label by its red channel alone.
    const juce::Colour off (0xff0000ff), on (0xff00ff00), labelInk (0xffff0000);

    // Builds a fresh 40 by 40 cell on each call so renders share no state; volume and label go
    // through the real setters in the order on, volume, label.
    auto render = [&] (bool lit, float volume, const juce::String& label)
    {
        StepButton cell;
        cell.setBounds (0, 0, 40, 40);
        cell.offColour = off;
        cell.onColour = on;
        cell.labelColour = labelInk;
        cell.setOn (lit);
        cell.setVolume (volume);
        cell.setLabel (label);
        return renderAlone (cell);
    };
    // Counts pixels whose red is above 100 and above their blue; the off and on colours both have
    // no red, so only label ink and its blended edges are counted.
    auto countInk = [&] (const juce::Image& image)
    {
        int reddish = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                reddish += c.getRed() > 100 && c.getRed() > c.getBlue() ? 1 : 0;
            }
        return reddish;
    };

    struct Case { bool lit; float volume; int firstOnRow; };
    // The expected first fill row is 40 minus volume × 40: 0.5 starts at row 20 and 0.25 at row
    // 30, while an unlit cell and a lit cell at volume 0 both give 40, so every sampled row keeps
    // the off colour.
    const Case cases[] = { { true, 1.0f, 0 }, { true, 0.5f, 20 }, { true, 0.25f, 30 }, { false, 1.0f, 40 }, { true, 0.0f, 40 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("lit " + std::to_string (c.lit) + " volume " + std::to_string (c.volume));
        const auto image = render (c.lit, c.volume, {});
        // Sample the middle column, away from the rounded corners.
        for (int y = 8; y < 32; ++y)
            EXPECT_EQ (image.getPixelAt (20, y), y >= c.firstOnRow ? on : off) << "row " << y;
    }

    // More than 10 red pixels is this test's bar for a drawn label; the unlit render with the same
    // label must have none.
    EXPECT_GT (countInk (render (true, 1.0f, "3")), 10);
    EXPECT_EQ (countInk (render (false, 1.0f, "3")), 0) << "an unlit cell draws no label";
}

//==============================================================================
// Number drag boxes

TEST (NumberDragBox, dragStepsTwelvePixelsAUnitRoundingHalvesAwayFromZero)
{
    // The value is the start plus the offset from the press divided by 12, rounded half away from
    // zero and clamped to the range; offsets under 4 pixels do not start a drag, and only a
    // changed value is reported.
    struct Case
    {
        const char* what;
        int value, minimum, maximum;
        std::vector<float> moves;
        int result;
        std::vector<int> reported;
    };
    // Worked: -17 is 1.42 units and rounds to 1, -18 is exactly 1.5 and rounds to 2. In the last
    // case -12 gives 6, -13 and -14 still round to 1 and report nothing, and -30 is 2.5 units,
    // rounded to 3, so 8.
    const Case cases[] = {
        { "6 up is half a unit: 6", 5, 2, 16, { -6.0f }, 6, { 6 } },
        { "17 up rounds 1.42 to 1", 5, 2, 16, { -17.0f }, 6, { 6 } },
        { "18 up rounds 1.5 to 2", 5, 2, 16, { -18.0f }, 7, { 7 } },
        { "6 down is minus half a unit: 4", 5, 2, 16, { 6.0f }, 4, { 4 } },
        { "3.9 up is below the threshold", 5, 2, 16, { -3.9f }, 5, {} },
        { "exactly 4 starts the drag but rounds to no change", 5, 2, 16, { -4.0f, 0.0f }, 5, {} },
        { "far down stops at the minimum", 5, 2, 16, { 100.0f }, 2, { 2 } },
        { "an unchanged value reports nothing; 30 up is 2.5 units, so 3", 5, 2, 16, { -12.0f, -13.0f, -14.0f, -30.0f }, 8, { 6, 8 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NumberDragBox box;
        // 34 by 18 is the size the page layout test expects for the lane boxes, and 17,9 is its
        // centre.
        box.setBounds (0, 0, 34, 18);
        box.setRange (c.minimum, c.maximum);
        box.setValue (c.value);
        std::vector<int> reported;
        box.onValueChange = [&] (int v) { reported.push_back (v); };

        MouseDriver mouse (box);
        mouse.press ({ 17.0f, 9.0f });
        for (float dy : c.moves)
            mouse.moveBy (dy);
        mouse.release();

        EXPECT_EQ (box.getValue(), c.result);
        EXPECT_EQ (reported, c.reported);
    }
}

// One pixel more per event makes the value cross each rounding boundary on its own event, so a
// value reported twice or skipped would show in the list.
TEST (NumberDragBox, longDragUpReportsEachNewValueOnceAndStopsAtTheMaximum)
{
    NumberDragBox box;
    box.setRange (2, 16);
    box.setValue (5);
    std::vector<int> reported;
    box.onValueChange = [&] (int v) { reported.push_back (v); };

    MouseDriver mouse (box);
    mouse.press ({ 10.0f, 300.0f });
    // 5 reaches 16 after 11 units, at 126 pixels where 10.5 units rounds to 11; the moves up to
    // 200 pixels are clamped and report nothing more.
    for (int dy = 1; dy <= 200; ++dy)
        mouse.moveBy ((float) -dy);

    EXPECT_EQ (box.getValue(), 16);
    EXPECT_EQ (reported, (std::vector<int> { 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }));
}

TEST (NumberDragBox, doubleClickBringsSixteenIntoRange)
{
    struct Case { int minimum, maximum, value, result; bool reports; };
    const Case cases[] = {
        { 2, 8, 5, 8, true },
        { 3, 16, 5, 16, true },
        { 3, 16, 16, 16, false },
        { 20, 30, 25, 20, true },
        { 2, 32, 30, 16, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("range " + std::to_string (c.minimum) + ".." + std::to_string (c.maximum));
        NumberDragBox box;
        box.setRange (c.minimum, c.maximum);
        box.setValue (c.value);
        int reports = 0;
        // Checking v inside the callback catches a report of a wrong value even if the final value
        // is right.
        box.onValueChange = [&] (int v) { ++reports; EXPECT_EQ (v, c.result); };
        // A temporary driver is enough, as the double-click gesture finishes within this
        // statement.
        MouseDriver (box).doubleClickAt ({ 5.0f, 5.0f });
        EXPECT_EQ (box.getValue(), c.result);
        EXPECT_EQ (reports, c.reports ? 1 : 0);
    }
}

// setRange re-clamps the current value into the new range, and neither setter calls onValueChange,
// so reports stays 0 through every clamp below.
TEST (NumberDragBox, settersClampWithoutReporting)
{
    NumberDragBox box;
    int reports = 0;
    box.onValueChange = [&] (int) { ++reports; };

    box.setRange (2, 32);
    box.setValue (9);
    // 9 is above the new maximum, so the value drops to 6.
    box.setRange (2, 6);
    EXPECT_EQ (box.getValue(), 6);

    box.setRange (1, 16);
    box.setValue (1);
    // 1 is below the new minimum, so the value rises to 3.
    box.setRange (3, 16);
    EXPECT_EQ (box.getValue(), 3);

    box.setValue (99);
    EXPECT_EQ (box.getValue(), 16);
    box.setValue (-5);
    EXPECT_EQ (box.getValue(), 3);

    // An empty range (maximum below minimum) still yields the minimum, never garbage.
    box.setRange (5, 2);
    EXPECT_EQ (box.getValue(), 5);
    EXPECT_EQ (reports, 0);
}

//==============================================================================
// Scene keys

namespace
{
// Records the index of each sceneClicked call, so a test can check their order and repeats.
struct SceneListener : SceneSelectorComponent::Listener
{
    std::vector<int> clicked;
    void sceneClicked (int sceneIndex) override { clicked.push_back (sceneIndex); }
};
} // namespace

// Keys sit at offset + i × pitch, as wide as the size; a size or pitch below 1 falls back to 40
// and 50. The expected heights and tops fit a key height of min(30, height − 6) centred
// vertically: height 20 gives 14 at y 3, and height 100 gives 30 at y 35.
TEST (SceneSelector, keyLayoutFollowsMetricsOffsetAndHeight)
{
    struct Case { int size, pitch, offset, height; int keyWidth, keyPitch, keyHeight, keyY; };
    const Case cases[] = {
        { 38, 48, 205, 38, 38, 48, 30, 4 },   // as the Grid page sets it
        { 0, 0, 0, 38, 40, 50, 30, 4 },       // defaults stand in for values below 1
        { -3, -1, 10, 20, 40, 50, 14, 3 },
        { 38, 48, 0, 100, 38, 48, 30, 35 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("height " + std::to_string (c.height) + " size " + std::to_string (c.size));
        SceneSelectorComponent selector;
        selector.setBounds (0, 0, 1012, c.height);
        selector.setCellMetrics (c.size, c.pitch);
        selector.setKeyOffset (c.offset);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (selector.getKey (i).getBounds(),
                       juce::Rectangle<int> (c.offset + i * c.keyPitch, c.keyY, c.keyWidth, c.keyHeight)) << "key " << i;
    }
}

// For each palette the edited key (index 3, labelled "4") takes the accent colour with white text,
// every other key the inset colour with the palette's text colour; the key texts run 1 to 16.
TEST (SceneSelector, editedKeyIsAccentWithWhiteTextOthersInset)
{
    for (const auto* palette : { &lightPalette, &darkPalette })
    {
        TindraLookAndFeel lookAndFeel;
        lookAndFeel.setPalette (*palette);
        SceneSelectorComponent selector;
        selector.setLookAndFeel (&lookAndFeel);
        selector.setEditedKey (3);
        for (int i = 0; i < 16; ++i)
        {
            auto& key = selector.getKey (i);
            EXPECT_EQ (key.getButtonText(), juce::String (i + 1));
            EXPECT_EQ (key.findColour (juce::TextButton::buttonColourId), i == 3 ? palette->accent : palette->inset) << i;
            EXPECT_EQ (key.findColour (juce::TextButton::textColourOffId), i == 3 ? juce::Colour (0xffffffff) : palette->text) << i;
        }
        // Detaches the look-and-feel before both objects go out of scope at the end of the
        // iteration.
        selector.setLookAndFeel (nullptr);
    }
}

// The halo is probed 2 pixels above a key's top at its centre; any alpha there counts as drawn,
// since the selector is rendered alone.
TEST (SceneSelector, playingHaloAppearsOnlyForKeysInRangeAndRepaintsOnlyOnChange)
{
    SceneSelectorComponent selector;
    selector.setBounds (0, 0, 1012, 38);
    selector.setCellMetrics (38, 48);
    selector.setKeyOffset (205);
    selector.setVisible (true);
    auto& repaints = RepaintRecorder::install (selector);

    auto haloShown = [&] (int key)
    {
        const auto image = renderAlone (selector);
        const auto b = selector.getKey (key).getBounds();
        return image.getPixelAt (b.getCentreX(), b.getY() - 2).getAlpha() > 0;
    };

    EXPECT_FALSE (haloShown (0));
    selector.setPlayingKey (2);
    EXPECT_TRUE (haloShown (2));
    EXPECT_FALSE (haloShown (1));
    // One repaint, exactly the key's bounds grown by 3 on each side, so the halo fits in that
    // margin and nothing else on the selector is redrawn.
    ASSERT_EQ (repaints.areas.size(), 1u);
    EXPECT_EQ (repaints.areas[0], selector.getKey (2).getBounds().expanded (3));

    repaints.reset();
    selector.setPlayingKey (2);
    EXPECT_TRUE (repaints.nothingRepainted());

    // Each round first lights key 2, so setting -1 or 16 is a real change; neither index names a
    // key, so no halo may remain.
    for (int outside : { -1, 16 })
    {
        selector.setPlayingKey (2);
        selector.setPlayingKey (outside);
        for (int k = 0; k < 16; ++k)
            EXPECT_FALSE (haloShown (k)) << "playing key " << outside;
    }
}

// The key index is forwarded even when it is already the edited one, and a repeated click arrives
// each time; the selection stays where setEditedKey put it, so choosing the scene is left to the
// listener.
TEST (SceneSelector, everyKeyClickReachesTheListenerEvenForTheEditedScene)
{
    SceneSelectorComponent selector;
    SceneListener listener;
    click (selector.getKey (6));                 // no listener yet: nothing happens
    selector.setListener (&listener);
    selector.setEditedKey (6);
    click (selector.getKey (6));
    click (selector.getKey (6));
    click (selector.getKey (15));
    EXPECT_EQ (listener.clicked, (std::vector<int> { 6, 6, 15 }));
    EXPECT_EQ (selector.getEditedKey(), 6) << "the component never moves its own selection";
}
