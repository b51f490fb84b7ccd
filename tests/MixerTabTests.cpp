/*
 * Tests the Mixer page of the plug-in editor and its meter faders: the gain, pan and EQ texts,
 * meter ballistics, fader drawing and sliver repaints, strip layout, parameter bindings, mute/solo
 * exclusion, help messages and per-tick repaints. Most tests use MixerFixture. It builds a
 * processor rig, an editor on that processor and a headless window, then turns to the Mixer page.
 * Tests set parameters the way a host would, call the tab's timerTick by hand, and read back
 * controls, raw parameter values, the message strip and the repaint areas the window's peer
 * recorded. pumpMessages lets work queued on the message loop run before the checks, such as the
 * switch-off of a mute or solo. The standalone drawing tests paint a lone MeterFader into an image
 * with a 10 px margin above and below.
 */
#include "editor/HelpTable.h"
#include "editor/ThemePalette.h"
#include "editor/TindraAudioProcessorEditor.h"
#include "engine/DspHelpers.h"
#include "tabs/MeterFader.h"
#include "tabs/MixerTab.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tindra;

namespace
{
    // Tab index of the Mixer page. Index 0 is used below as the Grid page, which takes the Mixer
    // page out of view.
    constexpr int mixerPage = 3;
    // Non-signal values fed to the formatters, ballistics and meters, to check that none of them
    // breaks or sticks.
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    /** A plug-in editor on a real processor, in a window without a display, showing the Mixer page. */
    struct MixerFixture : public ::testing::Test
    {
        // Members are built in declaration order (rig, editor, window), so the body runs with the
        // editor already inside its window when it turns to the Mixer page.
        MixerFixture()
        {
            editor.getTabs().setCurrentTabIndex (mixerPage);
        }

        MixerTab& tab() { return editor.getMixerTab(); }
        // Text currently on the editor's message strip, where drags and switch changes post their
        // messages.
        juce::String strip() { return editor.getMessageStrip().getText(); }
        // Goes through the rig, as a host change would, rather than through a control, so the page
        // sees it as automation.
        void setParam (const juce::String& id, float value) { rig.set (id, value); }
        // Raw value in the parameter's own units (dB, pan, 0/1), not the normalised 0..1 value
        // that getValue gives.
        float param (const juce::String& id) { return rig.processor->parameters.getRawParameterValue (id)->load(); }

        // Declaration order matters: the editor takes the rig's processor and the window takes the
        // editor, so moving a member up would hand it an object not yet constructed.
        ProcessorRig rig;
        TindraAudioProcessorEditor editor { *rig.processor };
        HeadlessWindow window { editor, TindraAudioProcessorEditor::NominalWidth, TindraAudioProcessorEditor::PluginHeight };
    };

    /** Draws a meter fader on its own, at the given size and thumb position, with a
        margin of 10 px above and below its area (so the image row of fader y is y + 10). */
    constexpr int margin = 10;
    // The cleared image has height + 2 * margin rows. The fader area and the thumb position are
    // both shifted down by margin, because sliderPos is in the same coordinates as y. For example,
    // h 219 gives a 239-row image, and fader row 0 lands on image row 10.
    juce::Image drawFader (MeterFader& fader, int width, int height, float sliderPos)
    {
        // The true argument clears the image, so every pixel not drawn keeps alpha 0, which the
        // ink checks below rely on.
        juce::Image image (juce::Image::ARGB, width, height + 2 * margin, true);
        juce::Graphics g (image);
        fader.drawLinearSlider (g, 0, margin, width, height, sliderPos + (float) margin);
        return image;
    }

    // The inset check excludes the track colour of the dark palette. The drawing test sets that
    // palette, and its inset may otherwise pass the red/green test.
    bool isMeterColour (juce::Colour c)
    {
        // Anything on the green-amber-red ramp: strong red and green, little blue.
        return c.getAlpha() == 0xff && c.getBlue() < 0x70 && (c.getGreen() > 0x90 || c.getRed() > 0xa0)
               && c != darkPalette.inset;   // the track, in the palette the drawing test uses
    }

    // Scans the whole column, margins included, so any meter colour spilling past the fader's ends
    // is counted as well.
    int meterPixelsInColumn (const juce::Image& image, int x)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            n += isMeterColour (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }
}

//==============================================================================
TEST (MeterFaderTexts, DecibelPanAndEqTexts)
{
    // Gains up to 0.0005, as well as negative gains and NaN, read "-inf dB". A gain of 0.002 gives
    // 20 * log10 (0.002) = -53.98, shown as "-54.0 dB". A gain of 0.7 gives -3.098, shown as "-3.1
    // dB". The curve cases tie the faders to these texts: a lane fader at 0.7 reads -3.1 dB, and
    // the master at 0.5 reads -12.0 dB.
    struct Case { float gain; const char* text; };
    const Case gains[] = {
        { 0.0f, "-inf dB" }, { -1.0f, "-inf dB" }, { 0.0005f, "-inf dB" }, { notANumber, "-inf dB" },
        { 0.002f, "-54.0 dB" }, { 1.0f, "+0.0 dB" }, { 0.99f, "-0.1 dB" }, { 2.0f, "+6.0 dB" }, { 0.7f, "-3.1 dB" },
        // The faders' own curves: a lane fader at 0 and at full, the master at half and at full.
        { laneVolumeGain (0.0f), "-inf dB" }, { laneVolumeGain (1.0f), "+6.0 dB" }, { laneVolumeGain (0.7f), "-3.1 dB" },
        { masterVolumeGain (0.5f), "-12.0 dB" }, { masterVolumeGain (1.0f), "+0.0 dB" }, { masterVolumeGain (2.0f), "+6.0 dB" },
    };
    for (const auto& c : gains)
        EXPECT_EQ (gainToDbText (c.gain), c.text) << "gain " << c.gain;

    struct TextCase { double value; const char* text; };
    // Pan texts are percentages with a side. At 0.004 the percentage rounds to 0, which reads "C";
    // 0.01 is 1 %, giving "L 1" or "R 1"; -0.35 gives "L 35".
    const TextCase pans[] = { { 0.0, "C" }, { 0.004, "C" }, { -0.004, "C" }, { -0.01, "L 1" }, { 0.01, "R 1" },
                              { -0.35, "L 35" }, { 1.0, "R 100" }, { -1.0, "L 100" } };
    for (const auto& c : pans)
        EXPECT_EQ (MixerTab::panText (c.value), c.text) << "pan " << c.value;

    // EQ values keep one decimal and an explicit sign, so 0.04 shows as "+0.0 dB".
    const TextCase eqs[] = { { 0.0, "+0.0 dB" }, { -3.5, "-3.5 dB" }, { -12.0, "-12.0 dB" }, { 12.0, "+12.0 dB" }, { 0.04, "+0.0 dB" } };
    for (const auto& c : eqs)
        EXPECT_EQ (MixerTab::eqText (c.value), c.text) << "eq " << c.value;
}

TEST (MeterFaderBallistics, FullScalePeakFallsToTheFloorIn43Ticks)
{
    MeterFader fader;
    float hold = 0.0f;

    // The return value says whether the fader needs repainting. A jump from 0 to full scale does.
    EXPECT_TRUE (stepMeterBallistics (hold, 1.0f, fader));
    EXPECT_FLOAT_EQ (fader.meterLevel, 1.0f);

    for (int tick = 1; tick <= 42; ++tick)
    {
        const float before = fader.meterLevel;
        EXPECT_TRUE (stepMeterBallistics (hold, 0.0f, fader)) << "tick " << tick;
        EXPECT_LT (fader.meterLevel, before) << "tick " << tick;
        EXPECT_NEAR (before - fader.meterLevel, 20.0f * std::log10 (1.0f / 0.85f) / 60.0f, 1.0e-4f) << "about 1.4 dB a tick";
        EXPECT_GT (fader.meterLevel, 0.0f) << "still above the floor at tick " << tick;
    }
    EXPECT_TRUE (stepMeterBallistics (hold, 0.0f, fader));
    EXPECT_EQ (fader.meterLevel, 0.0f) << "on the floor at tick 43";

    // Resting: silence changes nothing and asks for no repaint.
    for (int tick = 0; tick < 100; ++tick)
        EXPECT_FALSE (stepMeterBallistics (hold, 0.0f, fader));
    // Once the hold drops below the floor it is set to exactly zero, not left as a tiny value.
    EXPECT_EQ (hold, 0.0f);

    // A peak below the falling level leaves the fall alone; one above it shows at once.
    stepMeterBallistics (hold, 1.0f, fader);
    // A peak of 0.1 is below the decayed hold of 0.85, so the hold takes 0.85. The level is 1 + 20
    // * log10 (0.85) / 60, about 0.9765.
    stepMeterBallistics (hold, 0.1f, fader);
    EXPECT_FLOAT_EQ (fader.meterLevel, 1.0f + 20.0f * std::log10 (0.85f) / 60.0f);
    // A peak of 0.8 exceeds 0.85 * 0.85 = 0.7225, so the hold jumps to 0.8. The level is (20 *
    // log10 (0.8) + 60) / 60, about 0.9677.
    stepMeterBallistics (hold, 0.8f, fader);
    EXPECT_FLOAT_EQ (hold, 0.8f);
    EXPECT_NEAR (fader.meterLevel, (20.0f * std::log10 (0.8f) + 60.0f) / 60.0f, 1.0e-6f);
}

TEST (MeterFaderBallistics, LevelsThatAreNotSignalsNeitherBreakNorPinTheMeter)
{
    // Covers NaN of either sign, both infinities, negatives, huge magnitudes and the smallest
    // denormal.
    const float levels[] = { notANumber, -notANumber, inf, -inf, -0.5f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::denorm_min() };
    for (const float level : levels)
    {
        MeterFader fader;
        float hold = 0.0f;
        stepMeterBallistics (hold, level, fader);
        EXPECT_TRUE (std::isfinite (hold)) << level;
        EXPECT_GE (fader.meterLevel, 0.0f) << level;
        EXPECT_LE (fader.meterLevel, 1.0f) << level;

        // Whatever arrived, silence brings the meter down within a couple of seconds.
        int ticks = 0;
        while (fader.meterLevel > 0.0f && ticks < 1000)
        {
            stepMeterBallistics (hold, 0.0f, fader);
            ++ticks;
        }
        // 60 ticks is about two seconds at the roughly 33 ms tick used further down. A full-scale
        // hold needs 43 ticks, so any input must be clamped to no more than about full scale.
        EXPECT_LE (ticks, 60) << "level " << level << " held the meter up";
    }
}

TEST (MeterFaderDrawing, TrackMeterAndThumb)
{
    // A local look-and-feel with the dark palette, so isMeterColour's exclusion of
    // darkPalette.inset matches the track drawn here.
    TindraLookAndFeel lookAndFeel;
    lookAndFeel.setPalette (darkPalette);
    MeterFader fader;
    fader.setLookAndFeel (&lookAndFeel);
    fader.setColour (juce::Slider::backgroundColourId, darkPalette.inset);
    fader.setColour (juce::Slider::thumbColourId, darkPalette.controlOutline);

    // At width 32 the 10-wide track spans columns 11..21, so column 16 lies inside it whatever the
    // rounding.
    constexpr int w = 32, h = 219;
    const int trackX = 16;   // the 10-wide track's centre column
    const float thumbAtTop = 0.0f;   // covers the top 7 rows of the track

    struct Case { float level; int expectedMeterRows; };
    // The track's usable length is h - 12 rows (6 at each end), here 207. A full meter shows 207 -
    // 7 = 200 rows, since a thumb at the top hides 7 of them. Half scale shows about 103 rows.
    // Levels above 1, infinity, NaN and negatives must clamp to full or empty.
    const Case cases[] = { { 0.0f, 0 }, { -0.2f, 0 }, { notANumber, 0 }, { 1.5f, h - 12 - 7 }, { inf, h - 12 - 7 },
                           { 0.5f, (h - 12) / 2 } };
    for (const auto& c : cases)
    {
        fader.meterLevel = c.level;
        const auto image = drawFader (fader, w, h, thumbAtTop);
        const int rows = meterPixelsInColumn (image, trackX);
        // A tolerance of 2 rows allows for antialiased ends of the fill and of the thumb.
        EXPECT_NEAR (rows, c.expectedMeterRows, 2) << "meterLevel " << c.level;
    }

    // Full meter: green at the bottom of the track, amber higher up, red at the top.
    fader.meterLevel = 1.0f;
    // The thumb is parked at the bottom end so the top of the track, where red shows, is not
    // covered.
    const auto full = drawFader (fader, w, h, (float) h);   // thumb at the bottom end
    // Row 6 + 0.5 * 207 from the fader top is mid-track, at 50 % of full scale, where the fill is
    // plain meterGreen.
    const auto bottom = full.getPixelAt (trackX, margin + 6 + (int) (0.5f * (h - 12)));
    // A point 88 % of the way up the track, where the ramp should be amber: strong red and strong
    // green.
    const auto amber = full.getPixelAt (trackX, margin + h - 6 - (int) (0.88f * (h - 12)));
    // Row 7 is just inside the track's top end, the loudest part of the fill, which should be red.
    const auto top = full.getPixelAt (trackX, margin + 7);
    EXPECT_EQ (bottom, juce::Colour (MeterFader::meterGreen));
    EXPECT_GT (amber.getRed(), 0xd0);
    EXPECT_GT (amber.getGreen(), 0xa0);
    EXPECT_GT (top.getRed(), 0xb0);
    EXPECT_LT (top.getGreen(), 0x70);

    // Thumb centre clamps to the track ends: y + 6 .. y + height - 6.
    fader.meterLevel = 0.0f;
    // Returns the rows, in fader coordinates, that carry ink in column 6. The expectations below
    // show that the thumb reaches 7 rows above and below its centre, and that the centre is
    // clamped to 6 .. h - 6.
    auto thumbRows = [&] (float pos)
    {
        const auto image = drawFader (fader, w, h, pos);
        juce::Range<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (6, y).getAlpha() > 0)   // only the thumb reaches x 6 (the track is 11..21)
                rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith (juce::Range<int> (y, y + 1));
        return rows - margin;
    };
    // A position of -50 clamps to centre 6, so the thumb starts at row -1, inside the top margin.
    EXPECT_EQ (thumbRows (-50.0f).getStart(), 6 - 7);
    EXPECT_EQ (thumbRows (0.0f).getStart(), 6 - 7);
    EXPECT_EQ (thumbRows (100.0f).getStart(), 100 - 7);
    // A huge position clamps to centre h - 6, and so does NaN, so the thumb ends at row h + 1.
    EXPECT_EQ (thumbRows (1.0e6f).getEnd(), h - 6 + 7);
    EXPECT_EQ (thumbRows (notANumber).getEnd(), h - 6 + 7);

    // A very narrow fader still has a 4 px track and a centred thumb of width - 2.
    fader.meterLevel = 1.0f;
    // With width 6, the expectations hold ink to columns 1..4 both on the track at row 20 and on
    // the thumb centred at row 50. That is a 4 px track and a thumb of width 6 - 2.
    const auto narrow = drawFader (fader, 6, 100, 50.0f);
    auto columnInk = [&narrow] (int x, int y) { return narrow.getPixelAt (x, y + margin).getAlpha() > 0; };
    EXPECT_FALSE (columnInk (0, 20));
    EXPECT_TRUE (columnInk (1, 20) && columnInk (4, 20));
    EXPECT_FALSE (columnInk (5, 20));
    EXPECT_FALSE (columnInk (0, 50));
    EXPECT_TRUE (columnInk (1, 50) && columnInk (4, 50));
    EXPECT_FALSE (columnInk (5, 50));

    // Degenerate sizes draw nothing harmful.
    for (const auto size : { juce::Point<int> (1, 1), juce::Point<int> (2, 5), juce::Point<int> (0, 0) })
        drawFader (fader, juce::jmax (1, size.x), juce::jmax (1, size.y), 0.0f);

    // Clears the fader's pointer to the local look-and-feel before the locals go out of scope.
    fader.setLookAndFeel (nullptr);
}

//==============================================================================
// The meter repaints slivers of the track, and the drawing takes shortcuts where the clip
// allows (a plain track body, no thumb, no gradient below 70 %): a sliver must come out just
// as it does in a whole drawing.
TEST (MeterFaderDrawing, ASliverRepaintDrawsWhatTheWholeDrawingShowsThere)
{
    TindraLookAndFeel lookAndFeel;
    // The light palette here, against the dark palette above, exercises the other theme's colours
    // in the shortcuts.
    lookAndFeel.setPalette (lightPalette);
    MeterFader fader;
    fader.setLookAndFeel (&lookAndFeel);
    constexpr int w = 32, h = 219;

    // Levels 0.69 and 0.75 straddle the 70 % point where the gradient starts. Thumb positions run
    // from the top to the bottom end.
    for (const float level : { 0.0f, 0.3f, 0.69f, 0.75f, 0.95f, 1.0f })
        for (const float thumb : { 0.0f, 60.0f, 150.0f, (float) h })
        {
            fader.meterLevel = level;
            const auto whole = drawFader (fader, w, h, thumb);
            // Slivers are in image rows, margin included. Some cross the thumb or the track ends.
            // The last covers only the lower margin, from h + 5 to the bottom of the image.
            for (const auto sliver : { juce::Rectangle<int> (0, 0, w, 14), juce::Rectangle<int> (0, 40, w, 9),
                                       juce::Rectangle<int> (0, 90, w, 31), juce::Rectangle<int> (0, 150, w, 7),
                                       juce::Rectangle<int> (0, h + 5, w, 2 * margin - 5) })
            {
                juce::Image part (juce::Image::ARGB, w, h + 2 * margin, true);
                {
                    juce::Graphics g (part);
                    // The clip is reduced before drawing, so the fader sees only the sliver, just
                    // as a partial repaint would.
                    g.reduceClipRegion (sliver);
                    fader.drawLinearSlider (g, 0, margin, w, h, thumb + (float) margin);
                }
                // The edges of a plain rectangle and of a rounded one are smoothed a level or two apart.
                int worst = 0;
                for (int y = sliver.getY(); y < sliver.getBottom(); ++y)
                    for (int x = 0; x < w; ++x)
                    {
                        const auto a = part.getPixelAt (x, y).getPixelARGB(), b = whole.getPixelAt (x, y).getPixelARGB();
                        // Member-function pointers let one loop compare all four channels of the
                        // two pixels.
                        for (const auto channel : { &juce::PixelARGB::getAlpha, &juce::PixelARGB::getRed, &juce::PixelARGB::getGreen,
                                                    &juce::PixelARGB::getBlue })
                            worst = juce::jmax (worst, std::abs ((int) (a.*channel)() - (int) (b.*channel)()));
                    }
                // Each channel may differ by at most 2 levels. That allows for the different
                // smoothing of plain and rounded edges, and nothing more.
                EXPECT_LE (worst, 2) << "level " << level << ", thumb " << thumb << ", rows " << sliver.getY() << "+"
                                     << sliver.getHeight();
            }
        }
    fader.setLookAndFeel (nullptr);
}

TEST_F (MixerFixture, StripGeometryAtPageWidths1012And1000)
{
    struct Case { int width, strip, knob, fader, button; };
    // The strip width at page width 1012 is 100. Buttons are (strip - 16) / 2 wide: 42 at strip
    // 100, and 41 at strip 98 after rounding down. That leaves 6 px outside each button and 4 px
    // between them.
    const Case cases[] = { { 1012, 100, 40, 32, 42 }, { 1000, 98, 40, 32, 41 } };

    for (const auto& c : cases)
    {
        tab().setSize (c.width, 556);
        const int sw = c.strip;

        for (int lane = 0; lane < numLanes; ++lane)
        {
            // Strips start at x 16 and step by strip width plus a 10 px gap. At 1012, lane 1
            // starts at 126.
            const int x0 = 16 + lane * (sw + 10);
            // Faders are centred in their strip, for example at x0 + (100 - 32) / 2 = x0 + 34, and
            // span rows 223..441.
            EXPECT_EQ (tab().getLaneFader (lane).getBounds(), juce::Rectangle<int> (x0 + (sw - c.fader) / 2, 223, c.fader, 219))
                << "width " << c.width << " lane " << lane;
            EXPECT_EQ (tab().getLaneEqKnob (lane, MixerTab::high).getBounds(), juce::Rectangle<int> (x0 + (sw - c.knob) / 2, 48, c.knob, c.knob));
            EXPECT_EQ (tab().getPanKnob (lane).getBounds(), juce::Rectangle<int> (x0 + (sw - c.knob) / 2, 466, c.knob, c.knob));
            EXPECT_EQ (tab().getMuteButton (lane).getBounds(), juce::Rectangle<int> (x0 + 6, 530, c.button, 20));
            EXPECT_EQ (tab().getSoloButton (lane).getBounds(), juce::Rectangle<int> (x0 + 10 + c.button, 530, c.button, 20));
        }

        // The master strip follows the eight lanes: 16 + 8 * (sw + 10) = 8 * sw + 96. That is 896
        // at 1012 and 880 at 1000.
        const int mx = 8 * sw + 96;
        EXPECT_EQ (tab().getMasterFader().getBounds(), juce::Rectangle<int> (mx + (sw - c.fader) / 2, 284, c.fader, 246));
        // The master fader's bottom lines up with the top of the lane buttons at y 530.
        EXPECT_EQ (tab().getMasterFader().getBottom(), 530);
        EXPECT_EQ (tab().getCompKnob().getBounds(), juce::Rectangle<int> (mx + (sw - c.knob) / 2, 223, c.knob, c.knob));
        // At 1012 the master strip ends at 996, leaving 16 px on the right, matching the left
        // side.
        EXPECT_EQ (mx + sw, c.width == 1012 ? 996 : 16 + 8 * (sw + 10) + sw);
    }

    // The panels: at 1012 they span x 16 to 996 and y 10 to 556, with 16 px left free on both sides.
    editor.setTheme (1);
    tab().setSize (1012, 556);
    const auto image = tab().createComponentSnapshot (tab().getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (15, 300), darkPalette.background);
    EXPECT_EQ (image.getPixelAt (18, 300), darkPalette.panel);
    EXPECT_EQ (image.getPixelAt (993, 300), darkPalette.panel);
    EXPECT_EQ (image.getPixelAt (996, 300), darkPalette.background);
    // x 117 lies in the gap between lane 0's panel (16..116) and lane 1's panel (starting at 126).
    EXPECT_EQ (image.getPixelAt (117, 300), darkPalette.background) << "10 px gap between strips";
    EXPECT_EQ (image.getPixelAt (500, 9), darkPalette.background);
    EXPECT_EQ (image.getPixelAt (500, 12), darkPalette.panel);
    EXPECT_EQ (image.getPixelAt (500, 553), darkPalette.panel);
    // Puts theme 0 back.
    editor.setTheme (0);
}

TEST_F (MixerFixture, PagesOfAnySizeLayOutAndDraw)
{
    // The sizes include zero and widths smaller than a single strip. Layout must never give a
    // control a negative width.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (40, 30), juce::Point<int> (112, 556),
                             juce::Point<int> (130, 100), juce::Point<int> (2400, 1400) })
    {
        tab().setSize (size.x, size.y);
        for (int lane = 0; lane < numLanes; ++lane)
        {
            EXPECT_GE (tab().getLaneFader (lane).getWidth(), 0);
            EXPECT_GE (tab().getMuteButton (lane).getWidth(), 0);
        }
        // Snapshots are skipped at zero size, since an image needs positive dimensions.
        if (size.x > 0 && size.y > 0)
            tab().createComponentSnapshot (tab().getLocalBounds(), false);
    }
}

TEST_F (MixerFixture, ControlsAreBoundToTheirOwnParameters)
{
    // Each control follows its parameter from the host, and moving it writes that
    // parameter and no other: in particular the master EQ knobs are not the lane EQ keys.
    struct Binding { juce::Slider* control; juce::String id; float hostValue, userValue; };
    // Host and user values differ in every binding. Otherwise the user move would change nothing,
    // and the count of changed parameters would be 0.
    std::vector<Binding> bindings = {
        { &tab().getMasterEqKnob (MixerTab::low), "drummastereqlow", 4.5f, -6.0f },
        { &tab().getMasterEqKnob (MixerTab::mid), "drummastereqmid", -2.0f, 3.0f },
        { &tab().getMasterEqKnob (MixerTab::high), "drummastereqhigh", 7.0f, -1.5f },
        { &tab().getCompKnob(), "drummastercomp", 0.4f, 0.75f },
        { &tab().getMasterFader(), "drummastervol", 1.5f, 0.5f },
    };
    for (int lane = 0; lane < numLanes; ++lane)
    {
        // Lane parameter IDs are "drum" + the lane's stem + a suffix. For lane 3 the fader ID is
        // "drumchatvol", as used in the drag test below.
        const auto stem = juce::String ("drum") + LaneTable[(size_t) lane].stem;
        bindings.push_back ({ &tab().getLaneFader (lane), stem + "vol", 0.3f, 0.9f });
        bindings.push_back ({ &tab().getPanKnob (lane), stem + "pan", -0.5f, 0.25f });
        bindings.push_back ({ &tab().getLaneEqKnob (lane, MixerTab::low), stem + "eqlow", -3.0f, 2.0f });
        bindings.push_back ({ &tab().getLaneEqKnob (lane, MixerTab::mid), stem + "eqmid", 1.0f, -4.0f });
        bindings.push_back ({ &tab().getLaneEqKnob (lane, MixerTab::high), stem + "eqhigh", 5.0f, -7.0f });
    }

    // Normalised values of every processor parameter, so a write to any parameter other than the
    // bound one shows up as a difference.
    auto allValues = [this]
    {
        std::vector<float> values;
        for (auto* p : rig.processor->getParameters())
            values.push_back (p->getValue());
        return values;
    };

    for (const auto& b : bindings)
    {
        setParam (b.id, b.hostValue);
        // The host value must reach the control in its own units, to within 1e-4.
        EXPECT_NEAR (b.control->getValue(), b.hostValue, 1.0e-4) << b.id;

        const auto before = allValues();
        // The synchronous notification makes the control's listeners write the parameter before
        // the check on the next line.
        b.control->setValue (b.userValue, juce::sendNotificationSync);
        EXPECT_NEAR (param (b.id), b.userValue, 1.0e-4) << b.id;
        const auto after = allValues();
        int changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += before[i] != after[i] ? 1 : 0;
        // Exactly one parameter may differ, the bound one. A second difference would mean the
        // control writes a key it does not own.
        EXPECT_EQ (changed, 1) << b.id << " moved other parameters too";
    }
}

TEST_F (MixerFixture, HostAutomationPostsNothingWhileADragPostsEachChange)
{
    // Automation, preset-like and host changes: the faders and knobs follow silently.
    setParam ("drumchatvol", 0.5f);
    setParam ("drumkickpan", -0.35f);
    setParam ("drummastereqlow", 3.0f);
    setParam ("drummastervol", 0.5f);
    EXPECT_EQ (tab().getLaneFader (3).getValue(), 0.5);
    // Host changes move the controls but post nothing, so the strip stays empty.
    EXPECT_EQ (strip(), "");

    // A drag on the closed-hat fader: every step that changes the value posts it.
    auto& fader = tab().getLaneFader (3);
    // The pointer goes down at the fader's centre and is then dragged up in 4 px steps, 15 steps
    // in all.
    const auto start = window.centreOf (fader);
    window.press (start);
    const juce::String help = " - Output level of this lane, before the master bus.";
    int posted = 0;
    double last = fader.getValue();
    for (int dy = 4; dy <= 60; dy += 4)
    {
        window.dragTo (start.translated (0.0f, (float) -dy));
        // A drag step can leave the value unchanged, so only steps that change it are counted and
        // expected to post.
        if (fader.getValue() != last)
        {
            last = fader.getValue();
            ++posted;
            // The message is the lane name, the dB text of the lane curve at the new slider value,
            // and then the help line.
            EXPECT_EQ (strip(), "Closed Hat Vol: " + gainToDbText (laneVolumeGain ((float) last)) + help);
            EXPECT_NEAR (param ("drumchatvol"), last, 1.0e-6);
        }

        // Host automation of another control during the drag still posts nothing.
        setParam ("drumsnarepan", dy % 8 == 0 ? 0.5f : -0.5f);
        EXPECT_TRUE (strip().startsWith ("Closed Hat Vol: ")) << strip();
    }
    window.release (start.translated (0.0f, -60.0f));
    // At least 10 of the 15 steps must have changed the value and posted.
    EXPECT_GE (posted, 10);
    EXPECT_GT (last, 0.5);

    // The message of the default level reads as the help example does.
    tab().getLaneFader (3).setValue (0.7);   // arrives like host automation: silent
    EXPECT_TRUE (strip().startsWith ("Closed Hat Vol: "));
    EXPECT_NE (strip(), "Closed Hat Vol: -3.1 dB" + help);
    // With the pointer held on the fader, the same value change counts as the user's own and
    // posts. 0.7 reads -3.1 dB, as in the text test.
    window.press (window.centreOf (fader));
    fader.setValue (0.7, juce::sendNotificationSync);   // as the drag would set it, with the pointer held on the fader
    window.release (window.centreOf (fader));
    EXPECT_EQ (strip(), "Closed Hat Vol: -3.1 dB" + help);

    // A knob drag reports the knob's own text.
    auto& masterLow = tab().getMasterEqKnob (MixerTab::low);
    window.press (window.centreOf (masterLow));
    window.dragTo (window.centreOf (masterLow).translated (0.0f, -30.0f));
    window.release (window.centreOf (masterLow).translated (0.0f, -30.0f));
    // Dragging up 30 px must raise the knob above the host value of 3.0 set at the start.
    EXPECT_GT (masterLow.getValue(), 3.0);
    EXPECT_EQ (strip(), "Master Low: " + MixerTab::eqText (masterLow.getValue())
                        + " - Master low shelf at 100 Hz. Cuts mud or thickens the low end.");
}

TEST_F (MixerFixture, MuteAndSoloExcludeEachOtherHoweverTheStateArrives)
{
    struct Case { const char* what; bool byClick; bool muteFirst; };
    const Case cases[] = { { "click mute while solo", true, false }, { "click solo while muted", true, true },
                           { "host mute while solo", false, false }, { "host solo while muted", false, true } };

    for (const auto& c : cases)
    {
        // Lane 4 is the open hat, as the expected messages show.
        const int lane = 4;
        const auto muteId = laneParamId (lane, LaneParam::mute), soloId = laneParamId (lane, LaneParam::solo);
        setParam (muteId, 0.0f);
        setParam (soloId, 0.0f);
        // Turns on the first switch of the pair, with both starting off. The ASSERT stops the case
        // if the host write did not land.
        setParam (c.muteFirst ? muteId : soloId, 1.0f);
        ASSERT_EQ (param (c.muteFirst ? muteId : soloId), 1.0f) << c.what;

        // The switch to turn on second, either by a click on its button or by a host write.
        const auto& secondId = c.muteFirst ? soloId : muteId;
        auto& secondButton = c.muteFirst ? tab().getSoloButton (lane) : tab().getMuteButton (lane);
        if (c.byClick)
        {
            window.click (window.centreOf (secondButton));
        }
        else
        {
            setParam (secondId, 1.0f);
        }
        // The other switch is turned off on the next turn of the message loop, so the checks must
        // come after pumping.
        pumpMessages();   // the other switch goes off on the message loop's next turn

        EXPECT_EQ (param (secondId), 1.0f) << c.what;
        EXPECT_EQ (param (c.muteFirst ? muteId : soloId), 0.0f) << c.what;
        // The buttons follow the parameters: only the switch turned on second stays lit.
        EXPECT_EQ (tab().getMuteButton (lane).getToggleState(), ! c.muteFirst) << c.what;
        EXPECT_EQ (tab().getSoloButton (lane).getToggleState(), c.muteFirst) << c.what;
        // The message names the switch turned on second, whichever way it arrived.
        EXPECT_EQ (strip(), c.muteFirst ? "Open Hat solo on - Solo this lane. Any solo lit silences every non-solo lane, audio and MIDI."
                                        : "Open Hat muted - Silence this lane, audio and MIDI. Solo on any other lane silences this one too.")
            << c.what;
    }

    // Other lanes are left alone.
    setParam ("drumkicksolo", 1.0f);
    setParam ("drumsnaremute", 1.0f);
    EXPECT_EQ (param ("drumkicksolo"), 1.0f);
    EXPECT_EQ (param ("drumsnaremute"), 1.0f);
    EXPECT_EQ (param ("drumkickmute"), 0.0f);

    // With the page hidden the exclusion still holds.
    editor.getTabs().setCurrentTabIndex (0);
    setParam ("drumkickmute", 1.0f);
    pumpMessages();
    EXPECT_EQ (param ("drumkicksolo"), 0.0f);
}

TEST_F (MixerFixture, AHostChangeIsReportedOnlyWhileThePageIsInView)
{
    // On the Grid page the Mixer page is out of the window: what it would say reaches no strip.
    editor.getTabs().setCurrentTabIndex (0);
    // The Grid page posts a first message when shown. Pumping first keeps it from overwriting
    // "before".
    pumpMessages();   // the Grid page's first message
    editor.postMessage ("before");
    // A host change while the Mixer page is out of view must not replace the strip text.
    setParam ("drumclapsolo", 1.0f);
    pumpMessages();
    EXPECT_EQ (strip(), "before");

    editor.getTabs().setCurrentTabIndex (mixerPage);
    // With the page in view, turning clap mute on posts a message, while the automatic switch-off
    // of clap solo does not.
    setParam ("drumclapmute", 1.0f);
    pumpMessages();
    EXPECT_EQ (param ("drumclapsolo"), 0.0f);   // excluded, and that switch-off is not reported
    // messageWithHelp appends the help text of the given parameter to the message, as the drag
    // messages above do.
    EXPECT_EQ (strip(), messageWithHelp ("Clap muted", "drumclapmute"));
}

TEST_F (MixerFixture, TheSwitchTurnedOnLastWinsWhenChangesArriveTogether)
{
    // Changes that arrive before the message loop turns (a preset, a burst of automation):
    // only the last switch turned on counts, whatever came before it.
    const auto muteId = laneParamId (1, LaneParam::mute), soloId = laneParamId (1, LaneParam::solo);
    struct Step { bool mute; float value; };
    struct Case { const char* what; std::vector<Step> steps; float muteAfter, soloAfter; };
    // Steps are applied without pumping in between. Only the switch turned on last stays on. In
    // the second and third cases solo is the last one turned on, so mute ends at 0.
    const Case cases[] = {
        { "solo, then mute", { { false, 1 }, { true, 1 } }, 1, 0 },
        { "mute, solo, mute off", { { true, 1 }, { false, 1 }, { true, 0 } }, 0, 1 },
        { "solo, mute, solo off and on", { { false, 1 }, { true, 1 }, { false, 0 }, { false, 1 } }, 0, 1 },
    };

    for (const auto& c : cases)
    {
        // Pumping after the reset keeps any exclusion from the previous case from landing in the
        // middle of this one.
        setParam (muteId, 0.0f);
        setParam (soloId, 0.0f);
        pumpMessages();
        for (const auto& step : c.steps)
            setParam (step.mute ? muteId : soloId, step.value);
        pumpMessages();
        EXPECT_EQ (param (muteId), c.muteAfter) << c.what;
        EXPECT_EQ (param (soloId), c.soloAfter) << c.what;
    }
}

TEST (MixerExclusion, aChangeJustBeforeTheWindowClosesIsStillKeptApart)
{
    ProcessorRig rig;
    auto editor = std::make_unique<TindraAudioProcessorEditor> (*rig.processor);
    const auto muteId = laneParamId (2, LaneParam::mute), soloId = laneParamId (2, LaneParam::solo);
    // Solo is set and pumped first, so that at the moment the editor is destroyed only the mute
    // change is waiting.
    rig.set (soloId, 1.0f);
    pumpMessages();
    rig.set (muteId, 1.0f);
    // The editor is destroyed while the mute change is still waiting. Mute, turned on last, must
    // still win, and solo must end at 0.
    editor.reset();   // before the message loop turns

    auto value = [&] (const juce::String& id) { return rig.processor->parameters.getRawParameterValue (id)->load(); };
    EXPECT_EQ (value (muteId), 1.0f);
    EXPECT_EQ (value (soloId), 0.0f);
}

TEST_F (MixerFixture, HostValuesAtAndBeyondTheRangesAreShownClampedAndNeverWrittenBack)
{
    // Counts the change notifications of one parameter, so a write back by the page would show as
    // a second change.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        int changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
    };

    // Normalised inputs include the ends of the range, values beyond it and non-finite values.
    const float normalised[] = { 0.0f, 1.0f, -1.0f, 2.0f, 1.0e30f, -inf, inf, notANumber };
    for (auto* parameter : rig.processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto range = ranged->getNormalisableRange();
        for (const float v : normalised)
        {
            Listener listener;
            parameter->addListener (&listener);
            // The host change notifies the listener once. The timerTick then lets the page react
            // while the listener is still attached.
            parameter->setValueNotifyingHost (v);
            tab().timerTick();
            parameter->removeListener (&listener);

            // The host's own change is the only one: mute/solo exclusion aside, the page writes nothing back.
            const auto id = ranged->getParameterID();
            // Mute and solo are left out of the count, since exclusion may make the page write to
            // that pair.
            if (! id.endsWith ("mute") && ! id.endsWith ("solo"))
            {
                EXPECT_EQ (listener.changes, 1) << id << " " << v;
            }
        }

        const auto id = ranged->getParameterID();
        for (int lane = 0; lane < numLanes; ++lane)
            for (auto* control : { (juce::Slider*) &tab().getLaneFader (lane), &tab().getPanKnob (lane),
                                   &tab().getLaneEqKnob (lane, MixerTab::low) })
            {
                // Whatever a host writes, the lane controls must hold finite values within their
                // own minimum and maximum.
                EXPECT_TRUE (std::isfinite (control->getValue())) << id;
                EXPECT_GE (control->getValue(), control->getMinimum()) << id;
                EXPECT_LE (control->getValue(), control->getMaximum()) << id;
            }
        juce::ignoreUnused (range);
    }
    // Drawing the page after all these values must not fail.
    tab().createComponentSnapshot (tab().getLocalBounds(), false);

    // Every parameter the page can write is still inside its range.
    for (auto* parameter : rig.processor->getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = rig.processor->parameters.getRawParameterValue (ranged->getParameterID())->load();
        // Non-finite raw values are skipped here. The range check covers only finite values.
        if (std::isfinite (value))
        {
            EXPECT_GE (value, ranged->getNormalisableRange().start) << ranged->getParameterID();
            EXPECT_LE (value, ranged->getNormalisableRange().end) << ranged->getParameterID();
        }
    }
}

TEST_F (MixerFixture, MeterLevelsThatAreNotSignalsDrawAndFall)
{
    // There is one level for each lane. Lane 0 gets NaN, lane 1 infinity, lane 3 a negative level,
    // and lanes 4 and 5 huge magnitudes.
    const float levels[] = { notANumber, inf, -inf, -1.0f, 1.0e30f, -1.0e30f, 0.5f, 1.0f };
    for (int lane = 0; lane < numLanes; ++lane)
        rig.processor->laneMeters[lane] = levels[lane];
    rig.processor->masterMeter = 1.0e30f;
    tab().timerTick();

    for (int strip = 0; strip <= numLanes; ++strip)
    {
        auto& fader = strip < numLanes ? tab().getLaneFader (strip) : tab().getMasterFader();
        EXPECT_GE (fader.meterLevel, 0.0f) << strip;
        EXPECT_LE (fader.meterLevel, 1.0f) << strip;
        // getMeterHold takes lane indices 0..numLanes - 1 and, at numLanes, the master.
        EXPECT_TRUE (std::isfinite (tab().getMeterHold (strip))) << strip;
    }
    // NaN reads as silence, infinity and 1e30 read as full scale, and -1 reads as silence.
    EXPECT_EQ (tab().getLaneFader (0).meterLevel, 0.0f) << "NaN reads as silence";
    EXPECT_EQ (tab().getLaneFader (1).meterLevel, 1.0f) << "infinity reads as full scale";
    EXPECT_EQ (tab().getLaneFader (3).meterLevel, 0.0f);
    EXPECT_EQ (tab().getMasterFader().meterLevel, 1.0f);
    tab().createComponentSnapshot (tab().getLocalBounds(), false);

    // 60 ticks is more than the 43 that a full-scale meter takes to reach the floor, so every
    // strip must be back at 0.
    for (int tick = 0; tick < 60; ++tick)
        tab().timerTick();
    for (int strip = 0; strip <= numLanes; ++strip)
        EXPECT_EQ ((strip < numLanes ? tab().getLaneFader (strip) : tab().getMasterFader()).meterLevel, 0.0f) << strip;
}

TEST_F (MixerFixture, AMeterTickRepaintsOnlyTheFadersWhoseLevelChanged)
{
    // The headless peer records every area the window is asked to repaint.
    auto& repaints = window.peer().repaints;

    // Silence, transport stopped: ticks repaint nothing at all.
    for (int tick = 0; tick < 5; ++tick)
        tab().timerTick();
    repaints.clear();
    for (int tick = 0; tick < 30; ++tick)
    {
        // Blocks are processed with the transport stopped, so the meters get silence and ticks
        // should ask for no repaint.
        rig.process (512);
        tab().timerTick();
    }
    EXPECT_TRUE (repaints.empty()) << repaints.size() << " repaints while silent";

    // One lane moves: only the sliver of its fader's track that changed is repainted, less the
    // rows its thumb covers.
    auto& clap = tab().getLaneFader (2);
    const auto faderArea = window.getLocalArea (&clap, clap.getLocalBounds());
    // The track length is the fader height less 24 px of thumb margins and 12 px of track ends. A
    // 219 px fader gives 183.
    const auto trackHeight = (float) clap.getHeight() - 24.0f - 12.0f;   // less the slider's thumb margins and the track's ends
    // The thumb's area, taken from the slider layout and the value's position, is mapped into
    // window coordinates.
    const auto thumb = window.getLocalArea (&clap, MeterFader::thumbArea (clap.getLookAndFeel().getSliderLayout (clap).sliderBounds.toFloat(),
                                                                          clap.getPositionOfValue (clap.getValue())));
    // Rows fully under the thumb, with one row of its antialiased edge left out at each end. No
    // repaint may touch them.
    const auto hidden = faderArea.withTop ((int) std::ceil (thumb.getY()) + 1).withBottom ((int) std::floor (thumb.getBottom()) - 1);
    rig.processor->laneMeters[2] = 0.5f;
    tab().timerTick();
    ASSERT_GE (repaints.size(), 1u);
    ASSERT_LE (repaints.size(), 2u);
    int height = 0;
    for (const auto& area : repaints)
    {
        EXPECT_TRUE (faderArea.contains (area)) << area.toString();
        EXPECT_FALSE (area.intersects (hidden)) << area.toString();
        // A width of 14 or less means the track alone, not the whole 32 px fader.
        EXPECT_LE (area.getWidth(), 14) << "the track, not the whole fader";
        height += area.getHeight();
    }
    // Repainted rows plus the rows hidden under the thumb must cover the new fill. At peak 0.5 the
    // level is about 0.90, which is about 165 of 183 rows.
    EXPECT_GE ((float) (height + hidden.getHeight()), clap.meterLevel * trackHeight) << "the new fill";

    // While it falls only that fader repaints, a band or two a tick, until it rests on the floor.
    repaints.clear();
    int ticks = 0;
    while (clap.meterLevel > 0.0f && ticks < 100)
    {
        tab().timerTick();
        ++ticks;
    }
    // Between half a band and two bands per tick during the fall, the fall itself taking about 43
    // ticks.
    EXPECT_LE ((int) repaints.size(), 2 * ticks);
    EXPECT_GE ((int) repaints.size(), ticks / 2);
    juce::Rectangle<int> swept;
    for (const auto& area : repaints)
    {
        EXPECT_TRUE (faderArea.contains (area)) << area.toString();
        EXPECT_FALSE (area.intersects (hidden)) << area.toString();
        swept = swept.isEmpty() ? area : swept.getUnion (area);
    }
    // Together, the bands swept during the fall must cover at least 90 % of the track.
    EXPECT_GE ((float) swept.getHeight(), 0.9f * trackHeight) << "the whole fall was redrawn";
    repaints.clear();
    tab().timerTick();
    // Once the meter rests on the floor, a tick asks for nothing.
    EXPECT_TRUE (repaints.empty());
}

// What the meter ticks repaint, drawn over the first picture, must add up to the picture a
// whole drawing gives: nothing left behind by a sliver or by the rows under a thumb.
TEST_F (MixerFixture, TheMetersRepaintsAddUpToTheWholePicture)
{
    auto& snare = tab().getLaneFader (1);
    // The snare thumb is set 30 % along the slider without notifying listeners, so the thumb
    // covers part of the track and its rows must still be repainted correctly.
    snare.setValue (snare.proportionOfLengthToValue (0.3), juce::dontSendNotification); // a thumb low on the track
    auto picture = window.createComponentSnapshot (window.getLocalBounds(), false);
    auto& repaints = window.peer().repaints;

    // Peaks rise, fall and fall silent, so every meter both jumps up and decays across slivers and
    // the thumb.
    const float peaks[] = { 0.9f, 0.0f, 0.0f, 0.3f, 0.05f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (const float peak : peaks)
    {
        for (int lane = 0; lane < numLanes; ++lane)
            rig.processor->laneMeters[lane] = peak * (float) (lane + 1) / (float) numLanes;
        rig.processor->masterMeter = peak;
        repaints.clear();
        tab().timerTick();

        juce::Graphics g (picture);
        for (const auto& area : repaints)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (area);
            // Each recorded area is repainted the way the peer would repaint it: the whole window,
            // clipped to that area, over the running picture.
            window.paintEntireComponent (g, false);
        }
    }

    const auto whole = window.createComponentSnapshot (window.getLocalBounds(), false);
    int worst = 0, differing = 0;
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
        {
            const auto a = picture.getPixelAt (x, y), b = whole.getPixelAt (x, y);
            // Alpha is ignored and the largest RGB difference per pixel is kept. 2 levels is the
            // antialiasing tolerance.
            const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
            worst = juce::jmax (worst, d);
            differing += d > 0 ? 1 : 0;
        }
    EXPECT_LE (worst, 2) << differing << " pixels differ";
}

TEST_F (MixerFixture, MetersFollowAGenrePresetPlayingThroughTheProcessor)
{
    auto& processor = *rig.processor;
    bool applied = false;
    for (const auto& entry : processor.presetStore.getPresets())
        if (entry.name == "Techno 1")
            applied = processor.presetStore.applyPresetById (entry.id);
    ASSERT_TRUE (applied);
    // The editor is refreshed so the page shows the preset's values before the checks begin.
    editor.refreshFromProcessor();

    // Closed hat muted from the page.
    constexpr int muted = 3;
    // Lane 3, the closed hat, is muted by a click on its button, so the mute goes through the
    // page.
    window.click (window.centreOf (tab().getMuteButton (muted)));
    ASSERT_EQ (param ("drumchatmute"), 1.0f);

    rig.head.playing = true;
    rig.head.ppq = 0.0;
    // 3 x 512 = 1536 samples, 32 ms at 48 kHz.
    constexpr int blocksPerTick = 3;   // 3 x 512 samples at 48 kHz: about one 33 ms tick
    float expectedMaster = 0.0f;
    // Per lane: ticks with a step fired, rises seen after a hit, and whether a hit is still
    // waiting for a rise and for how many ticks.
    int hitsSeen[numLanes] {}, risesAfterHit[numLanes] {};
    bool hitPending[numLanes] {};
    int pendingAge[numLanes] {};

    for (int tick = 0; tick < 8 * 30; ++tick)   // eight seconds
    {
        float outputPeak = 0.0f;
        bool fired[numLanes] {};
        for (int b = 0; b < blocksPerTick; ++b)
        {
            rig.process (512);
            for (int l = 0; l < numLanes; ++l)
                fired[l] = fired[l] || rig.engine().stepFired[l];
            for (int ch = 0; ch < rig.buffer.getNumChannels(); ++ch)
                outputPeak = juce::jmax (outputPeak, rig.buffer.getRMSLevel (ch, 0, rig.buffer.getNumSamples()));
        }

        float before[numLanes + 1];
        for (int s = 0; s <= numLanes; ++s)
            before[s] = tab().getMeterHold (s);
        tab().timerTick();

        for (int l = 0; l < numLanes; ++l)
        {
            const float after = tab().getMeterHold (l);
            if (fired[l])
                ++hitsSeen[l];
            if (l == muted)
            {
                // A muted lane's meter must stay at 0 even while its steps fire.
                EXPECT_EQ (tab().getLaneFader (l).meterLevel, 0.0f) << "muted lane moved at tick " << tick;
                continue;
            }
            // Ballistics: never faster than 0.85 a tick (or straight to rest below -60 dB).
            if (after != 0.0f)
            {
                EXPECT_GE (after, before[l] * 0.85f * (1.0f - 1.0e-6f)) << "lane " << l << " tick " << tick;
            }

            if (fired[l])
            {
                hitPending[l] = true;
                pendingAge[l] = 0;
            }
            // A rise means the hold is above pure decay by more than 0.1 %.
            if (hitPending[l] && after > before[l] * 0.85f * 1.001f)
            {
                ++risesAfterHit[l];
                hitPending[l] = false;
            }
            else if (hitPending[l] && ++pendingAge[l] > 1)
            {
                ADD_FAILURE() << "lane " << l << " did not rise within a tick of its hit at tick " << tick;
                hitPending[l] = false;
            }
        }

        // The master meter shows the loudest block of what came out, with the same ballistics.
        expectedMaster = juce::jmax (expectedMaster * 0.85f, outputPeak);
        if (expectedMaster < 0.001f)
            expectedMaster = 0.0f;
        EXPECT_NEAR (tab().getMeterHold (numLanes), expectedMaster, 1.0e-4f + 1.0e-3f * expectedMaster) << "tick " << tick;
        // The master fader's level is the dB mapping of that hold.
        EXPECT_NEAR (tab().getMasterFader().meterLevel, meterLevelForGain (expectedMaster), 1.0e-3f);
    }

    int soundingLanes = 0;
    for (int l = 0; l < numLanes; ++l)
        if (l != muted && hitsSeen[l] > 0)
        {
            ++soundingLanes;
            // Every tick with a hit on a sounding lane must be followed by a rise.
            EXPECT_EQ (risesAfterHit[l], hitsSeen[l]) << "lane " << l;
        }
    EXPECT_GE (soundingLanes, 2) << "the preset should play several lanes";
    EXPECT_GT (hitsSeen[muted], 0) << "the muted lane's steps still run";
    EXPECT_GT (tab().getMasterFader().meterLevel, 0.3f);

    // Stopped: the meters fall to rest and stay there.
    rig.head.playing = false;
    for (int tick = 0; tick < 90; ++tick)
    {
        for (int b = 0; b < blocksPerTick; ++b)
            rig.process (512);
        tab().timerTick();
    }
    for (int s = 0; s <= numLanes; ++s)
        EXPECT_EQ ((s < numLanes ? tab().getLaneFader (s) : tab().getMasterFader()).meterLevel, 0.0f) << s;
}

TEST_F (MixerFixture, ThemeSwitchRecoloursTheStripsEvenWhenHidden)
{
    // Recolouring must reach the strips while the Mixer page is hidden.
    editor.getTabs().setCurrentTabIndex (0);   // the Mixer page is not in the window now
    for (const int theme : { 1, 0 })
    {
        editor.setTheme (theme);
        const auto& p = paletteForTheme (theme);
        EXPECT_EQ (tab().getLaneFader (5).findColour (juce::Slider::backgroundColourId), p.inset) << theme;
        EXPECT_EQ (tab().getMasterFader().findColour (juce::Slider::thumbColourId), p.controlOutline) << theme;
        // The mute button's on colour is the same in both themes. The other colours come from the
        // theme's palette.
        EXPECT_EQ (tab().getMuteButton (2).findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffc24a4a)) << theme;
        EXPECT_EQ (tab().getSoloButton (2).findColour (juce::TextButton::buttonOnColourId), p.toggleOn) << theme;
        EXPECT_EQ (tab().getSoloButton (2).findColour (juce::TextButton::textColourOffId), p.text) << theme;
    }
}

// Under each lane's name: where the lane plays, following the layout the host sets.
TEST_F (MixerFixture, eachStripSaysWhereItsLanePlays)
{
    // Before any layout change, every lane plays through the main output.
    for (int l = 0; l < numLanes; ++l)
    {
        EXPECT_TRUE (tab().getDestinationLabel (l).isVisible());
        EXPECT_EQ (tab().getDestinationLabel (l).getText(), "Main");
    }

    auto layout = rig.processor->getBusesLayout();
    // Output bus index 1 + 7 is enabled as stereo. Its label, shown as one-based, is expected to
    // read "Out 9".
    layout.outputBuses.getReference (1 + 7) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (rig.processor->setBusesLayout (layout));
    // The tick picks up the new bus layout and updates the labels.
    tab().timerTick();
    EXPECT_EQ (tab().getDestinationLabel (7).getText(), "Out 9");
    EXPECT_EQ (tab().getDestinationLabel (6).getText(), "Main");
    // The destination label must sit above lane 7's first knob.
    EXPECT_LE (tab().getDestinationLabel (7).getBottom(), tab().getLaneEqKnob (7, MixerTab::high).getY())
        << "the label sits between the name and the first knob";
}

TEST (MixerTabStandalone, theStandaloneAppShowsNoDestinations)
{
    // The rig is built with a third argument of true. The test expects no lane to show a
    // destination label.
    ProcessorRig rig (48000.0, 512, true);
    TindraAudioProcessorEditor editor { *rig.processor };
    for (int l = 0; l < numLanes; ++l)
        EXPECT_FALSE (editor.getMixerTab().getDestinationLabel (l).isVisible());
}
