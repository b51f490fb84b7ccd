// The sound-shaping knobs, turned with real (synthesised) mouse events, heard in rendered audio.

#include "editor/HelpTable.h"
#include "tabs/LaneSoundPanel.h"
#include "tabs/SamplesTab.h"
#include "tests/support/EditorWithFolder.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tindra;

namespace
{
    constexpr double rate = 48000.0;

    /** A processor whose kick plays a 440 Hz sine with a 6 kHz overtone, and the panel of
        shaping knobs bound to it, in a window without a display. */
    struct KnobFixture : public ::testing::Test
    {
        KnobFixture()
        {
            std::vector<float> tone ((size_t) rate);
            for (size_t i = 0; i < tone.size(); ++i)
            {
                const double t = (double) i / rate;
                tone[i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                        + 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 6000.0 * t);
            }
            rig.loadSound (0, 0, tone, rate);
            panel.onUserChange = [this] (const juce::Component&, const juce::String& text, const juce::String& key)
            {
                messages.add (text + " | " + key);
            };
        }

        ~KnobFixture() override { juce::ModifierKeys::currentModifiers = {}; }

        float value (LaneParam p) { return rig.processor->parameters.getRawParameterValue (laneParamId (0, p))->load(); }

        /** Presses the kick's knob, drags it by dy pixels (up is negative) and lets go. */
        void drag (LaneParam p, float dy, bool fine = false)
        {
            auto& knob = panel.getKnob (0, p);
            const auto at = window.centreOf (knob);
            juce::ModifierKeys::currentModifiers = fine ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
            window.press (at);
            for (int step = 1; step <= 8; ++step)
                window.dragTo (at.translated (0.0f, dy * (float) step / 8.0f));
            window.release (at.translated (0.0f, dy));
            juce::ModifierKeys::currentModifiers = {};
        }

        void doubleClick (LaneParam p)
        {
            const auto at = window.centreOf (panel.getKnob (0, p));
            window.click (at);
            window.click (at);
        }

        /** Hits the kick and renders 0.4 s. */
        std::vector<float> render()
        {
            rig.engine().triggerLane (0, 1.0f);
            std::vector<float> out;
            for (int b = 0; b < (int) (0.4 * rate) / 256; ++b)
            {
                rig.process (256);
                for (int n = 0; n < 256; ++n)
                    out.push_back (rig.buffer.getSample (0, n));
            }
            rig.engine().voices[0].stop();
            return out;
        }

        ProcessorRig rig { rate, 256 };
        LaneSoundPanel panel { rig.processor->parameters };
        HeadlessWindow window { panel, LaneSoundPanel::preferredWidth, 510 };
        juce::StringArray messages;
    };

    /** Level in dB of frequency f in x[from, from + n) (n a whole number of its cycles). */
    double levelAt (const std::vector<float>& x, int from, int n, double f)
    {
        EXPECT_LE ((size_t) (from + n), x.size());
        if ((size_t) (from + n) > x.size())
            return 0.0;
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double ph = juce::MathConstants<double>::twoPi * f * i / rate;
            re += x[(size_t) (from + i)] * std::cos (ph);
            im -= x[(size_t) (from + i)] * std::sin (ph);
        }
        return 20.0 * std::log10 (juce::jmax (1.0e-12, 2.0 * std::sqrt (re * re + im * im) / n));
    }
}

TEST_F (KnobFixture, draggingSetsTheParameterShiftDragsFinelyDoubleClickResets)
{
    struct Case { LaneParam p; float dy; bool fine; float expected; };
    // The whole range over 160 px, or 1600 px with Shift: dragging 40 px up turns a quarter of it.
    const Case cases[] = {
        { LaneParam::tune, -40.0f, false, 12.0f },     // a quarter of 48 semitones
        { LaneParam::tune, -40.0f, true, 1.2f },       // a tenth of that
        { LaneParam::decay, 40.0f, false, 0.75f },
        { LaneParam::filter, 40.0f, false, -0.5f },
        { LaneParam::filter, -16.0f, true, 0.02f },
        { LaneParam::drive, -80.0f, false, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (laneParamId (0, c.p).toStdString() + (c.fine ? " fine" : ""));
        drag (c.p, c.dy, c.fine);
        EXPECT_NEAR (value (c.p), c.expected, 0.011f * (c.p == LaneParam::tune ? 48.0f : c.p == LaneParam::filter ? 2.0f : 1.0f));
        doubleClick (c.p);
        EXPECT_EQ (value (c.p), laneParamDefault (0, c.p));
    }

    // Each change was posted with the parameter as its help key.
    EXPECT_TRUE (messages.contains ("Kick tune +12.00 st | drumkicktune")) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages.contains ("Kick tune 0.00 st | drumkicktune"));
    EXPECT_TRUE (messages.contains ("Kick decay Full | drumkickdecay"));
    EXPECT_TRUE (messages.contains ("Kick drive Clean | drumkickdrive"));
}

// What each knob does is heard: a tone played through the kick before and after a drag.
TEST_F (KnobFixture, eachKnobTurnedByMouseChangesTheRenderedSound)
{
    const auto before = render();
    const double beforeOvertone = levelAt (before, 4800, 4800, 6000.0);
    const double beforeLate = levelAt (before, 9600, 4800, 440.0);

    drag (LaneParam::tune, -40.0f);   // up a quarter: +12 semitones
    const auto tuned = render();
    EXPECT_NEAR (levelAt (tuned, 4800, 4800, 880.0), levelAt (before, 4800, 4800, 440.0), 1.0);
    EXPECT_LT (levelAt (tuned, 4800, 4800, 440.0), levelAt (before, 4800, 4800, 440.0) - 40.0);
    doubleClick (LaneParam::tune);

    drag (LaneParam::filter, 48.0f);   // down: a low-pass well below 6 kHz
    const auto filtered = render();
    EXPECT_LT (levelAt (filtered, 4800, 4800, 6000.0), beforeOvertone - 20.0);
    EXPECT_NEAR (levelAt (filtered, 4800, 4800, 440.0), levelAt (before, 4800, 4800, 440.0), 3.0);
    doubleClick (LaneParam::filter);

    drag (LaneParam::decay, 160.0f);   // all the way down: gone within 40 ms
    const auto shortened = render();
    EXPECT_LT (levelAt (shortened, 9600, 4800, 440.0), beforeLate - 60.0);
    doubleClick (LaneParam::decay);

    drag (LaneParam::drive, -160.0f);   // all the way up: odd harmonics of 440 Hz appear
    const auto driven = render();
    EXPECT_GT (levelAt (driven, 4800, 4800, 1320.0), levelAt (before, 4800, 4800, 1320.0) + 20.0);
    doubleClick (LaneParam::drive);

    // Back at their defaults, the knobs leave the sound as it was.
    const auto again = render();
    for (const double f : { 440.0, 1320.0, 6000.0 })
        EXPECT_NEAR (levelAt (again, 4800, 4800, f), levelAt (before, 4800, 4800, f), 0.5) << f;
}

// On the Samples page of the real editor: a drag posts in the message strip with the knob's help
// text, a double-click resets, and a host moving the parameter turns the knob without a message.
TEST (ShapeKnobsOnTheSamplesPage, aDragPostsInTheStripAndADoubleClickResets)
{
    constexpr int samplesPage = 2;
    EditorWithFolder page (samplesPage, "tindra-shape-knobs");
    HeadlessWindow window (*page.editor, TindraAudioProcessorEditor::NominalWidth, TindraAudioProcessorEditor::PluginHeight);
    auto& panel = page.editor->getSamplesTab().getSoundPanel();
    auto value = [&] (int lane, LaneParam p) { return page.rig.processor->parameters.getRawParameterValue (laneParamId (lane, p))->load(); };

    struct Case { int lane; LaneParam p; float dy; float expected; const char* message; };
    const Case cases[] = {
        { 0, LaneParam::tune, -40.0f, 12.0f, "Kick tune +12.00 st" },
        { 3, LaneParam::filter, 40.0f, -0.5f, "Closed Hat filter LP 1.0 kHz" },
        { 1, LaneParam::decay, 80.0f, 0.5f, "Snare decay 346 ms" },
        { 2, LaneParam::drive, -56.0f, 0.35f, "Clap drive 35 %" },
    };
    for (const auto& c : cases)
    {
        auto& knob = panel.getKnob (c.lane, c.p);
        const auto at = window.centreOf (knob);
        window.press (at);
        for (int step = 1; step <= 4; ++step)
            window.dragTo (at.translated (0.0f, c.dy * (float) step / 4.0f));
        window.release (at.translated (0.0f, c.dy));

        const auto id = laneParamId (c.lane, c.p);
        EXPECT_NEAR (value (c.lane, c.p), c.expected, 0.011f * (c.p == LaneParam::tune ? 48.0f : 1.0f)) << id;
        EXPECT_EQ (page.strip(), juce::String (c.message) + " - " + lookupHelp (id));

        window.click (at);
        window.click (at);
        EXPECT_EQ (value (c.lane, c.p), laneParamDefault (c.lane, c.p)) << id;
        EXPECT_TRUE (page.strip().startsWith (LaneSoundPanel::messageFor (c.lane, c.p, laneParamDefault (c.lane, c.p)))) << page.strip();
    }

    // The host moves a knob: it turns, and the strip keeps what the user did last.
    const auto before = page.strip();
    page.rig.setLane (5, LaneParam::tune, -7.0f);
    pumpMessages();
    EXPECT_NEAR (panel.getKnob (5, LaneParam::tune).getValue(), -7.0, 1.0e-6);
    EXPECT_EQ (page.strip(), before);
}
