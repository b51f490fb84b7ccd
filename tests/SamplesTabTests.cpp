/*
 * Tests the drum machine's Samples page: the grid of lanes by slots, each cell auditioning or
 * loading a sound, with an eject button opening a WAV chooser and a cross button resetting the
 * built-in sound. A SamplesPage fixture opens the real editor on that page over a processor rig
 * and a scratch folder, drives the tab through direct mouseDown calls and its load and reset
 * methods, and renders stopped audio blocks to hear whether an audition reached the engine.
 * SlotView snapshots everything observable of one slot, so a refused or cancelled load can be
 * checked to leave it exactly as it was. The load tests cover format variety, refusals with their
 * warning texts, inclusive size limits, odd paths and a state restored after its file vanished.
 */
#include "editor/HelpTable.h"
#include "editor/ThemePalette.h"
#include "editor/TindraAudioProcessorEditor.h"
#include "engine/DspHelpers.h"
#include "tests/support/EditorWithFolder.h"
#include "tests/support/FakePageContext.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/SampleFiles.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>

using namespace tindra;

namespace
{
    // Page index handed to EditorWithFolder so the editor opens with the Samples tab showing.
    constexpr int samplesPage = 2;


    // Builds a single left-button press at p with c as both event component and originator, click
    // count 1, pressure 1 and no tilt or rotation, so tests can call mouseDown directly without a
    // real mouse.
    juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> p)
    {
        const auto pos = p.toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, pos, now, 1, false);
    }

    // Largest absolute sample over all channels; a buffer with no channels gives 0, which the
    // tests read as silence.
    float peakOf (const juce::AudioBuffer<float>& b)
    {
        float peak = 0.0f;
        for (int c = 0; c < b.getNumChannels(); ++c)
            peak = juce::jmax (peak, b.getMagnitude (c, 0, b.getNumSamples()));
        return peak;
    }

    /** A processor rig with the real editor open on the Samples page, and a scratch folder. */
    struct SamplesPage : EditorWithFolder
    {
        SamplesPage() : EditorWithFolder (samplesPage, "tindra-samples-page") {}

        // Every call goes back through the editor, so after editor.reset() this must no longer be
        // used.
        SamplesTab& tab() { return editor->getSamplesTab(); }

        // Calls mouseDown straight on the tab, bypassing hit testing, so a point over a child
        // button still reaches the page's own handler; getComponentAt checks cover the buttons
        // separately.
        void click (juce::Point<int> p) { tab().mouseDown (mouseEventAt (tab(), p)); }
        void clickCell (int lane, int slot) { click (tab().getCellBounds (lane, slot).getCentre()); }

        /** One block with the transport stopped: only an audition can sound. */
        float renderStoppedBlock()
        {
            // With the transport stopped and no incoming MIDI, sequencer steps and live notes
            // cannot sound, so any nonzero peak comes from an audition.
            rig.head.playing = false;
            rig.midi.clear();
            rig.buffer.clear();
            rig.process (512);
            return peakOf (rig.buffer);
        }

        // Writes a mono 16-bit 44.1 kHz sine of amplitude 0.5; a failed write is reported through
        // EXPECT_TRUE but the file is still returned, so the caller's own checks then fail on it.
        juce::File validWav (const juce::String& name, int frames = 2000)
        {
            auto f = file (name);
            EXPECT_TRUE (writeTestWav (f, 1, 44100.0, 16, frames, [] (int, int i) { return 0.5f * std::sin (0.03f * (float) i); }));
            return f;
        }

    };

    /** Everything of a slot that a musician could notice. */
    struct SlotView
    {
        // label and labelColour are read from the tab, the rest from the engine, so a mismatch on
        // either side is caught.
        juce::String name, path, label;
        juce::Colour labelColour;
        bool missing;
        int channels, frames;
        double rate, sum;

        // Reads the engine slot without taking sampleLock; the tests only call this while no block
        // is being rendered.
        SlotView (SamplesPage& page, int lane, int slot)
        {
            const auto& s = page.engine().sampleSlots[lane][slot];
            name = s.name;
            path = s.path;
            missing = s.missing;
            channels = s.buffer.getNumChannels();
            frames = s.buffer.getNumSamples();
            rate = s.sourceRate;
            sum = 0.0;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    sum += s.buffer.getSample (c, i) * (1.0 + i % 7);
            auto& l = page.tab().getSlotLabel (lane, slot);
            label = l.getText();
            labelColour = l.findColour (juce::Label::textColourId);
        }

        // Exact equality on every field, including the floating sum, because an untouched slot
        // must come out bit for bit identical.
        bool operator== (const SlotView& o) const
        {
            return name == o.name && path == o.path && label == o.label && labelColour == o.labelColour && missing == o.missing
                   && channels == o.channels && frames == o.frames && rate == o.rate && sum == o.sum;
        }
    };
}

//==============================================================================
TEST (SamplesTabLayout, cellsFollowTheWidthAndRowsAreFixed)
{
    // For each page width: the cell width, the x of the four slot columns and the width left to
    // the name label.
    struct Case { int width, cellWidth; int columns[4]; int labelWidth; };
    const Case cases[] = {
        // The slots share what the lane names and the 196 px of the shaping knobs leave.
        { 1012, 158, { 122, 288, 454, 620 }, 86 },    // the editor's page width
        { 800, 105, { 122, 235, 348, 461 }, 33 },
        { 377, 0, { 122, 130, 138, 146 }, 0 },         // narrower than 378: no cell at all
        { 150, -6, { 122, 124, 126, 128 }, 0 },
    };

    ProcessorRig rig;
    FakePageContext context;
    SamplesTab tab (*rig.processor, context);
    // Column starts step by the cell width plus 8 (for 1012: 122, 288, 454, 620 with cells of
    // 158), and the label width is the cell width less 72 and never below 0 (158 gives 86, 105
    // gives 33).
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        tab.setBounds (0, 0, c.width, 556);
        for (int j = 0; j < 4; ++j)
        {
            // Headers sit at y 26, 22 high, and clamp a negative cell width to 0 while cells keep
            // it as computed.
            EXPECT_EQ (tab.getHeaderLabel (j).getBounds(), juce::Rectangle<int> (c.columns[j], 26, juce::jmax (0, c.cellWidth), 22));
            for (int i = 0; i < 8; ++i)
            {
                // Rows are 53 high on a 61 px pitch, lane 0 lowest at y 483 and lane 7 highest at
                // y 56, so the gap between rows is 8 px.
                const int y = 483 - 61 * i;
                EXPECT_EQ (tab.getCellBounds (i, j), juce::Rectangle<int> (c.columns[j], y, c.cellWidth, 53));
                EXPECT_EQ (tab.getSlotLabel (i, j).getBounds(), juce::Rectangle<int> (c.columns[j] + 8, y, c.labelWidth, 53));
                // Both buttons are 22 px squares 15 px down in the 53 px cell; the cross sits 56
                // px and the eject 30 px in from the cell's right edge.
                EXPECT_EQ (tab.getCrossButton (i, j).getBounds(), juce::Rectangle<int> (c.columns[j] + c.cellWidth - 56, y + 15, 22, 22));
                EXPECT_EQ (tab.getEjectButton (i, j).getBounds(), juce::Rectangle<int> (c.columns[j] + c.cellWidth - 30, y + 15, 22, 22));
            }
        }
    }

    // The cymbal row is on top, the kick row at the bottom; each lane's knobs sit on its row,
    // right of its slots, the column names level with the slot headers.
    tab.setBounds (0, 0, 1012, 556);
    // The sound panel is a child placed at (790, 26), so its knob and header bounds are translated
    // by that offset before comparing with the tab's own coordinates.
    EXPECT_EQ (tab.getSoundPanel().getBounds(), juce::Rectangle<int> (790, 26, 184, 510));
    for (int i = 0; i < 8; ++i)
    {
        const auto knob = tab.getSoundPanel().getKnob (i, LaneParam::tune).getBounds().translated (790, 26);
        // Tune knobs must be vertically centred on their lane's row and start right of the last
        // slot column.
        EXPECT_EQ (knob.getCentreY(), tab.getCellBounds (i, 0).getCentreY()) << i;
        EXPECT_GT (knob.getX(), tab.getCellBounds (i, 3).getRight()) << i;
    }
    EXPECT_EQ (tab.getSoundPanel().getHeader (0).getBounds().translated (790, 26).getY(), tab.getHeaderLabel (0).getY());
    EXPECT_EQ (tab.getCellBounds (7, 0).getY(), 56);
    EXPECT_EQ (tab.getCellBounds (0, 0).getBottom(), 536);

    // A tab with no cells paints without drawing any and takes no clicks.
    tab.setBounds (0, 0, 150, 556);
    // With width 150 the cell width is negative, so painting must cope with empty or inverted cell
    // rectangles.
    juce::Image image (juce::Image::ARGB, 150, 556, true);
    juce::Graphics g (image);
    tab.paint (g);
    // A click where the first cell would start must not set a flash lane, -1 meaning none.
    tab.mouseDown (mouseEventAt (tab, { 122, 483 }));
    EXPECT_EQ (tab.getFlashLane(), -1);
}

TEST (SamplesTabLabels, showNamesEmptyAndMissingSlotsInTheirColours)
{
    SamplesPage page;
    auto& e = page.engine();
    // Lane 2 slot 1 is marked missing with a stored path; its label shows the file name without
    // folder or extension, in warningColour.
    e.markSlotMissing (2, 1, "/gone/Clap_From_Tape.wav");
    {
        // The buffer is emptied under the engine's sampleLock, the lock the audio side takes
        // around slot buffers.
        const juce::ScopedLock lock (e.sampleLock);
        e.sampleSlots[6][3].buffer.setSize (0, 0);   // an empty slot, as when a lane lacks a fourth sound
    }
    // Labels are not read again by themselves after direct engine changes, so the tab is asked to
    // refresh them.
    page.tab().refreshSlotLabels();

    for (const int theme : { 0, 1 })
    {
        // Both themes are checked because label colours come from the palette except for missing
        // slots, which stay warningColour in either theme.
        page.editor->setTheme (theme);   // a theme change re-reads the labels
        const auto& palette = paletteForTheme (theme);
        struct Case { int lane, slot; juce::String text; juce::Colour colour; };
        const Case cases[] = {
            { 2, 1, "Clap_From_Tape", warningColour },
            { 6, 3, "(empty)", palette.textDim },
            { 3, 1, "Hat Closed 2", palette.text },
            { 0, 0, "Kick 1", palette.text },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text + " theme " + juce::String (theme));
            auto& label = page.tab().getSlotLabel (c.lane, c.slot);
            EXPECT_EQ (label.getText(), c.text);
            EXPECT_EQ (label.findColour (juce::Label::textColourId), c.colour);
        }
        // The eject button is painted in the palette's background colour, and the header labels
        // count slots from 1.
        EXPECT_EQ (page.tab().getEjectButton (0, 0).findColour (juce::TextButton::buttonColourId), palette.background);
        EXPECT_EQ (page.tab().getHeaderLabel (3).getText(), "Slot 4");
    }
    // Leaves the editor on theme 0 before the fixture is torn down.
    page.editor->setTheme (0);
}

//==============================================================================
TEST (SamplesTabAudition, onlyASlotWithSoundReachesTheAudioSide)
{
    SamplesPage page;
    auto& e = page.engine();
    e.markSlotMissing (5, 2, "/gone/Floor Tom.wav");
    {
        const juce::ScopedLock lock (e.sampleLock);
        e.sampleSlots[6][3].buffer.setSize (0, 0);
    }
    page.tab().refreshSlotLabels();

    struct Case { int lane, slot; juce::String message; bool sounds; };
    // Each click posts the lane name, the slot counted from 1 and then the sample name, "empty" or
    // missing with the name quoted; only the last two cases have sound to play.
    const Case cases[] = {
        { 5, 2, "Tom slot 3: missing \"Floor Tom\"", false },
        { 6, 3, "Perc slot 4: empty", false },
        { 3, 1, "Closed Hat slot 2: Hat Closed 2", true },
        { 0, 0, "Kick slot 1: Kick 1", true },
    };

    // The block must start silent so a later peak can only come from the click.
    ASSERT_EQ (page.renderStoppedBlock(), 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        page.clickCell (c.lane, c.slot);
        // Every audition message carries the playsample help key whether or not the slot can
        // sound.
        EXPECT_EQ (page.strip(), messageWithHelp (c.message, "action.playsample"));
        EXPECT_EQ (page.tab().getFlashLane(), c.lane);
        EXPECT_EQ (page.tab().getFlashSlot(), c.slot);

        // The audition reaches the audio side on the next rendered block, so one stopped block is
        // enough to hear it.
        const float peak = page.renderStoppedBlock();
        if (c.sounds)
            EXPECT_GT (peak, 0.01f);
        else
            EXPECT_EQ (peak, 0.0f);

        // Let a sounding preview finish before the next case.
        for (int b = 0; b < 400 && page.renderStoppedBlock() > 0.0f; ++b) {}
        ASSERT_EQ (page.renderStoppedBlock(), 0.0f);
    }
}

TEST (SamplesTabAudition, highlightLastsUntilTheTimerAndMovesWithTheNextClick)
{
    SamplesPage page;
    auto& tab = page.tab();

    // Clicking sets the flash cell, which stays until the tab's timer clears it.
    page.clickCell (4, 2);
    EXPECT_EQ (tab.getFlashLane(), 4);
    EXPECT_EQ (tab.getFlashSlot(), 2);

    page.clickCell (1, 0);   // within the 140 ms: the highlight moves
    EXPECT_EQ (tab.getFlashLane(), 1);
    EXPECT_EQ (tab.getFlashSlot(), 0);

    // timerTick is called directly in place of waiting for the timer; one tick clears the flash
    // whatever cell it held.
    tab.timerTick();
    EXPECT_EQ (tab.getFlashLane(), -1);

    // The lit cell paints in the accent colour, the others in the control colour.
    page.clickCell (1, 0);
    // The snapshot paints the whole tab, so the lit cell's colour can be read back as pixels.
    auto image = tab.createComponentSnapshot (tab.getLocalBounds(), true, 1.0f);
    const auto lit = tab.getCellBounds (1, 0), unlit = tab.getCellBounds (1, 1);
    const auto& p = page.editor->getPalette();
    // The sampled pixel is 4 px inside the cell's lower-left corner, clear of the name label text
    // and the buttons; a lit cell mixes 35 % of accent into the control colour.
    EXPECT_EQ (image.getPixelAt (lit.getX() + 4, lit.getBottom() - 4), p.control.interpolatedWith (p.accent, 0.35f));
    EXPECT_EQ (image.getPixelAt (unlit.getX() + 4, unlit.getBottom() - 4), p.control);
}

TEST (SamplesTabAudition, gapsAndButtonsDoNotAudition)
{
    SamplesPage page;
    auto& tab = page.tab();
    // Cell a is lane 0 slot 0, b the next slot to its right and above lane 1 slot 0, which sits
    // above lane 0 because lanes count upwards from the bottom.
    const auto a = tab.getCellBounds (0, 0), b = tab.getCellBounds (0, 1), above = tab.getCellBounds (1, 0);

    // A known strip message lets the test prove that none of the clicks below posted anything.
    page.editor->postMessage ("before");
    // getRight is one past the cell, so it is the gap's first column, and getX of the next cell
    // minus 1 its last; the third point is 3 px into the 8 px gap between rows, the fourth is in
    // the lane name area left of x 122.
    for (const auto p : { juce::Point<int> (a.getRight(), a.getCentreY()),        // first column of the gap
                          juce::Point<int> (b.getX() - 1, a.getCentreY()),         // last column of the gap
                          juce::Point<int> (a.getCentreX(), above.getBottom() + 3), // between rows
                          juce::Point<int> (60, 300) })                            // the lane names
    {
        page.click (p);
        EXPECT_EQ (tab.getFlashLane(), -1);
    }
    EXPECT_EQ (page.strip(), "before");
    EXPECT_EQ (page.renderStoppedBlock(), 0.0f);

    // The edges that belong to a cell: left and top inclusive.
    page.click (a.getTopLeft());
    EXPECT_EQ (tab.getFlashLane(), 0);

    // A click on a button lands on the button, not on the page; a click on a name lands on the page.
    EXPECT_EQ (tab.getComponentAt (tab.getEjectButton (2, 3).getBounds().getCentre()), &tab.getEjectButton (2, 3));
    EXPECT_EQ (tab.getComponentAt (tab.getCrossButton (2, 3).getBounds().getCentre()), &tab.getCrossButton (2, 3));
    EXPECT_EQ (tab.getComponentAt (tab.getSlotLabel (2, 3).getBounds().getCentre()), &tab);
}

//==============================================================================
TEST (SamplesTabLoad, ejectOpensAWavChooserAndCancelChangesNothing)
{
    SamplesPage page;
    auto& tab = page.tab();
    juce::FileChooser* launched = nullptr;
    std::function<void (const juce::FileChooser&)> completion;
    // Replacing launchChooser keeps the chooser and its completion in the test instead of opening
    // a real dialog, so the test decides when and how the dialog ends.
    tab.launchChooser = [&] (juce::FileChooser& chooser, std::function<void (const juce::FileChooser&)> done)
    {
        launched = &chooser;
        completion = std::move (done);
    };

    page.editor->setWarning ("Could not load sample: earlier.wav");
    const SlotView before (page, 0, 1);
    // onClick is invoked directly, as a button press would.
    tab.getEjectButton (0, 1).onClick();

    EXPECT_EQ (page.strip(), messageWithHelp ("Kick slot 2: load a sound file", "action.loadsample"));
    ASSERT_NE (launched, nullptr);
    // The tab keeps ownership of the chooser it launched; the hook only receives a reference to
    // it.
    EXPECT_EQ (launched, tab.getFileChooser());

    // The dialog ends without a file, as a cancelled one does: nothing changes, nothing
    // more is posted and the earlier warning stays.
    completion (*launched);
    EXPECT_TRUE (SlotView (page, 0, 1) == before);
    EXPECT_EQ (page.strip(), messageWithHelp ("Kick slot 2: load a sound file", "action.loadsample"));
    EXPECT_EQ (page.editor->getWarning(), "Could not load sample: earlier.wav");

    // A second request replaces the first chooser.
    tab.getEjectButton (7, 3).onClick();
    EXPECT_EQ (page.strip(), messageWithHelp ("Cymbal slot 4: load a sound file", "action.loadsample"));
    EXPECT_EQ (launched, tab.getFileChooser());
}

TEST (SamplesTabLoad, aDialogEndingAfterThePageClosedDoesNothing)
{
    SamplesPage page;
    const auto file = page.validWav ("late.wav");
    std::function<void (const juce::FileChooser&)> completion;
    page.tab().launchChooser = [&] (juce::FileChooser&, std::function<void (const juce::FileChooser&)> done)
    {
        completion = std::move (done);
    };
    // chooseSampleFile is the path the eject button takes, here called with lane 0, slot 0.
    page.tab().chooseSampleFile (0, 0);
    // The completion outlives the editor, so it must notice that its tab is gone before touching
    // it.
    page.editor.reset();   // the host closes the window while the dialog is open

    // A chooser created here with the file as its start location stands for the dialog that ended
    // late.
    juce::FileChooser stale ("Load sample (.wav)", file);
    ASSERT_TRUE (completion != nullptr);
    completion (stale);
    // Lane 0 slot 0 keeps its built-in name, so the late completion loaded nothing.
    EXPECT_EQ (page.engine().getSlotName (0, 0), "Kick 1");
}

TEST (SamplesTabLoad, successShowsTheFileAndClearsTheWarning_resetPutsTheBuiltInBack)
{
    SamplesPage page;
    auto& tab = page.tab();
    const auto wav = page.validWav ("My Snare Take.wav");

    page.editor->setWarning ("Could not load sample: broken.wav");
    // loadChosenFile is what a chooser completion calls with the picked file; the label shows the
    // file name without extension.
    tab.loadChosenFile (1, 2, wav);
    EXPECT_EQ (page.engine().getSlotPath (1, 2), wav.getFullPathName());
    EXPECT_EQ (tab.getSlotLabel (1, 2).getText(), "My Snare Take");
    EXPECT_EQ (page.strip(), messageWithHelp ("Snare slot 3: My Snare Take", "action.loadsample"));
    // A successful load clears any earlier load warning.
    EXPECT_EQ (page.editor->getWarning(), "");

    // The same file into a second slot works too.
    tab.loadChosenFile (4, 0, wav);
    EXPECT_EQ (tab.getSlotLabel (4, 0).getText(), "My Snare Take");
    EXPECT_EQ (page.engine().getSlotPath (4, 0), wav.getFullPathName());

    page.editor->setWarning ("Could not load sample: broken.wav");
    // The cross button resets to the built-in sound: the path becomes empty, the label returns to
    // the lane's default name and the warning is cleared too.
    tab.getCrossButton (1, 2).onClick();
    EXPECT_EQ (page.engine().getSlotPath (1, 2), "");
    EXPECT_EQ (tab.getSlotLabel (1, 2).getText(), "Snare 3");
    EXPECT_EQ (page.strip(), messageWithHelp ("Snare slot 3: reset", "action.resetsample"));
    EXPECT_EQ (page.editor->getWarning(), "");

    // A slot restored as missing shows red until it is reset.
    page.engine().markSlotMissing (4, 0, wav.getFullPathName());
    tab.refreshSlotLabels();
    EXPECT_EQ (tab.getSlotLabel (4, 0).findColour (juce::Label::textColourId), warningColour);
    tab.resetSlot (4, 0);
    EXPECT_EQ (tab.getSlotLabel (4, 0).getText(), "Hat Open 1");
    EXPECT_EQ (tab.getSlotLabel (4, 0).findColour (juce::Label::textColourId), page.editor->getPalette().text);
}

//==============================================================================
// A file chosen for the kick's slot 2 sounds when that slot plays: the bounce holds the
// file's own samples, at the file's pitch, whatever its rate, channel count and format.
TEST (SamplesTabLoad, aLoadedFileSoundsAtItsOwnPitch)
{
    // Every source rate meets a 48 kHz host, so all but the 48 kHz cases are resampled, at 16, 24
    // and 32 bits in mono and stereo.
    struct Case { double rate; int channels, bits; };
    const Case cases[] = {
        { 22050.0, 1, 16 }, { 44100.0, 2, 16 }, { 48000.0, 1, 24 }, { 96000.0, 2, 24 },
        { 22050.0, 2, 32 }, { 44100.0, 1, 32 }, { 48000.0, 2, 16 }, { 96000.0, 1, 32 },
    };
    constexpr double hostRate = 48000.0, frequency = 330.0;
    // 12 blocks of 512 make 6144 samples, about 0.128 s at 48 kHz, well inside the half-second
    // file, so the comparison never reaches its end.
    constexpr int kick = 0, slot = 1, blocks = 12, blockSize = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " ch, " + juce::String (c.bits) + " bit");
        SamplesPage page;
        const auto wav = page.file ("tone.wav");
        // Half a second of frames at the file's own rate, for example 11025 at 22050 Hz.
        const int frames = (int) (c.rate * 0.5);
        // Left a cosine, right a smaller sine: a swapped or duplicated channel shows.
        auto source = [&] (int channel, double t)
        {
            const double phase = juce::MathConstants<double>::twoPi * frequency * t;
            return channel == 0 ? 0.5 * std::cos (phase) : 0.3 * std::sin (phase);
        };
        // The source function takes time in seconds, so the same tone is written at any rate and
        // can be evaluated again at host time.
        ASSERT_TRUE (writeTestWav (wav, c.channels, c.rate, c.bits, frames,
                                   [&] (int ch, int i) { return (float) source (ch, i / c.rate); }));

        page.tab().loadChosenFile (kick, slot, wav);
        // The warning is streamed so a refused file shows why in the failure.
        ASSERT_EQ (page.engine().getSlotPath (kick, slot), wav.getFullPathName()) << page.editor->getWarning();

        auto& rig = page.rig;
        // Selects slot 1 for the kick lane and puts a hit on the first step, so with ppq 0 the
        // sample starts on the first rendered sample.
        rig.engine().setLaneSampleSlot (kick, slot);
        rig.engine().steps[0][kick][0] = 1;
        rig.head.ppq = 0.0;
        rig.head.playing = true;

        std::vector<float> left, right;
        for (int b = 0; b < blocks; ++b)
        {
            // Clearing the MIDI buffer before each block also keeps the rendered output to the
            // sequenced hit alone.
            rig.midi.clear();   // the kick's MIDI note out must not come back in as a live note
            rig.process (blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                left.push_back (rig.buffer.getSample (0, i));
                right.push_back (rig.buffer.getSample (1, i));
            }
        }

        // The expected level scales the source by the lane's volume gain for 0.7; a mono file is
        // expected on both outputs from its single channel.
        const double gain = laneVolumeGain (0.7f);
        double worst = 0.0;
        for (size_t n = 0; n < left.size(); ++n)
        {
            const double t = (double) n / hostRate;
            worst = juce::jmax (worst, std::abs (left[n] - gain * source (0, t)));
            worst = juce::jmax (worst, std::abs (right[n] - gain * source (c.channels == 2 ? 1 : 0, t)));
        }
        // A tolerance of 2e-3 leaves room for resampling and quantisation error while a wrong
        // pitch, a wrong rate or swapped channels exceed it.
        EXPECT_LT (worst, 2.0e-3);
    }
}

//==============================================================================
// Files that cannot be a drum sound: each gives the warning and leaves the slot, its
// label and the sound as they were.
TEST (SamplesTabLoad, badFilesWarnAndLeaveTheSlotAlone)
{
    SamplesPage page;
    constexpr int lane = 3, slot = 2;
    // A 3000-frame user file is loaded first, so a refusal has to keep a user sample rather than a
    // built-in one.
    const auto user = page.validWav ("user hat.wav", 3000);
    page.tab().loadChosenFile (lane, slot, user);
    ASSERT_EQ (page.engine().getSlotPath (lane, slot), user.getFullPathName());

    auto header = [] (int channels, juce::uint32 rate, int bits, juce::uint32 dataBytes)
    { return rawWavHeader (channels, rate, bits, dataBytes); };
    // juce::int64 keeps byte counts of 2 GB and more from overflowing int.
    const juce::int64 gigabyte = 1024 * 1024 * 1024;

    struct Case
    {
        const char* name;
        juce::String fileName;
        std::function<bool (const juce::File&)> make;
        juce::String reason;
    };
    // Each case writes a file with make, then expects the warning "Could not load sample: <name>
    // (<reason>)"; several headers claim more audio than the file holds, so a refusal must come
    // from the header rather than from reading the data.
    const std::vector<Case> cases = {
        { "text named .wav", "notes.wav", [] (const juce::File& f) { return f.replaceWithText ("not a sound\n"); }, "not a readable WAV file" },
        { "cut inside the header", "short.wav", [&] (const juce::File& f)
          { auto h = header (1, 44100, 16, 2000); return f.replaceWithData (h.getData(), 20); }, "not a readable WAV file" },
        { "cut inside the audio", "cut.wav", [&] (const juce::File& f)
          { return writeRawWav (f, header (2, 44100, 16, 400000), 1000); }, "the file is cut short" },
        { "no frames", "empty.wav", [&] (const juce::File& f)
          { return writeTestWav (f, 2, 48000.0, 16, 0, [] (int, int) { return 0.0f; }); }, "no audio in the file" },
        { "no channels", "nochannels.wav", [&] (const juce::File& f) { return writeRawWav (f, header (0, 44100, 16, 1000), 1000); },
          "not a readable WAV file" },
        { "64 channels", "many.wav", [&] (const juce::File& f) { return writeRawWav (f, header (64, 44100, 16, 64 * 2 * 100), 64 * 2 * 100); },
          "64 channels, at most 8 are supported" },
        { "rate 0", "rate0.wav", [&] (const juce::File& f) { return writeRawWav (f, header (1, 0, 16, 2000), 2000); }, "not a readable WAV file" },
        { "rate 1 Hz", "rate1.wav", [&] (const juce::File& f) { return writeRawWav (f, header (1, 1, 16, 20), 20); },
          "sample rate 1 Hz is not supported" },
        { "rate 4 GHz", "rate4g.wav", [&] (const juce::File& f) { return writeRawWav (f, header (1, 4000000000u, 16, 2000), 2000); },
          "not a readable WAV file" },
        { "rate 2 GHz", "rate2g.wav", [&] (const juce::File& f) { return writeRawWav (f, header (1, 2000000000u, 16, 2000), 2000); },
          "sample rate 2000000000 Hz is not supported" },
        { "2 GB file", "huge.wav", [&] (const juce::File& f)
          { return writeRawWav (f, header (2, 44100, 16, (juce::uint32) (2 * gigabyte - 44)), 0, 2 * gigabyte); },
          "longer than 60 seconds" },
        { "three hours claimed by a small file", "hours.wav", [&] (const juce::File& f)
          { return writeRawWav (f, header (1, 48000, 16, 3u * 3600u * 48000u * 2u), 4000); }, "longer than 60 seconds" },
        { "50 s at 384 kHz stereo: too much memory", "dense.wav", [&] (const juce::File& f)
          {
              // 50 s at 384 kHz, stereo 16 bit is 76,800,000 bytes on disk; decoded to float it
              // doubles to 153,600,000 bytes, so the memory limit trips while the length stays
              // under 60 seconds.
              const juce::uint32 bytes = 50u * 384000u * 2u * 2u;
              return writeRawWav (f, header (2, 384000, 16, bytes), 0, 44 + (juce::int64) bytes);
          }, "more than 64 MB of audio" },
        { "a FIFO", "pipe.wav", [] (const juce::File& f) { return mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }, "not a regular file" },
        { "a folder", "folder.wav", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, "a folder, not a file" },
        { "removed after choosing", "gone.wav", [&] (const juce::File& f)
          { return writeTestWav (f, 1, 44100.0, 16, 100, [] (int, int) { return 0.1f; }) && f.deleteFile(); }, "file not found" },
        { "spaces in the name", "my broken sample.wav", [] (const juce::File& f) { return f.replaceWithText ("x"); }, "not a readable WAV file" },
        { "non-ASCII name", juce::CharPointer_UTF8 ("tr\xc3\xa5sig tr\xc3\xb6mma \xe5\xa4\xaa\xe9\xbc\x93.wav"),
          [] (const juce::File& f) { return f.replaceWithText ("x"); }, "not a readable WAV file" },
        { "4,000-character name", juce::String::repeatedString ("k", 3996) + ".wav", [] (const juce::File&) { return true; }, "file not found" },
    };

    // The snapshot and the first peak are taken once; every case must leave both exactly as they
    // were.
    const SlotView before (page, lane, slot);
    // The first block is rendered and discarded so the audition's peak is measured in the block
    // right after playSlot.
    page.renderStoppedBlock();
    page.tab().playSlot (lane, slot);
    const float peakBefore = page.renderStoppedBlock();
    ASSERT_GT (peakBefore, 0.0f);

    juce::String timings;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = page.file (c.fileName);
        // ASSERT stops the test if the file cannot be made, since the expected reason depends on
        // it.
        ASSERT_TRUE (c.make (file));

        // The warning is emptied first so each case's text is its own and not a leftover.
        page.editor->setWarning ({});
        // Each refusal is timed and printed, so a case that reads a whole claimed length or blocks
        // on a FIFO shows up as slow.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        page.tab().loadChosenFile (lane, slot, file);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        timings << c.name << ": " << juce::String (elapsed, 1) << " ms; ";

        EXPECT_EQ (page.editor->getWarning(), "Could not load sample: " + file.getFileName() + " (" + c.reason + ")");
        EXPECT_TRUE (SlotView (page, lane, slot) == before);
        // deleteRecursively also removes the folder case and the FIFO before the next case.
        file.deleteRecursively();
    }

    std::cout << "refusal times: " << timings << std::endl;

    // The slot still plays what it played before.
    for (int b = 0; b < 400 && page.renderStoppedBlock() > 0.0f; ++b) {}
    page.tab().playSlot (lane, slot);
    // The same sample auditioned again must give the very same peak as before the refusals.
    EXPECT_EQ (page.renderStoppedBlock(), peakBefore);
}

// Unusual but valid paths load like any other.
TEST (SamplesTabLoad, spacesNonAsciiAndVeryLongPathsLoad)
{
    SamplesPage page;
    auto deep = page.dir;
    // Nests 200-character folders until the path is at least 3700 characters long; createDirectory
    // makes every missing parent.
    while (deep.getFullPathName().length() < 3700)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 200));
    ASSERT_TRUE (deep.createDirectory().wasOk());

    const juce::String names[] = {
        "with some spaces.wav",
        juce::CharPointer_UTF8 ("tr\xc3\xa5sig tr\xc3\xb6mma \xe5\xa4\xaa\xe9\xbc\x93.wav"),
    };
    // The third file's name lengthens the deep path further, as the assertion below checks.
    std::vector<juce::File> files = { page.file (names[0]), page.file (names[1]), deep.getChildFile ("deep.wav") };
    ASSERT_GT (files.back().getFullPathName().length(), 3700);

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFullPathName().substring (0, 80));
        // A quiet 500-frame ramp is enough for a valid file; only the path is under test.
        ASSERT_TRUE (writeTestWav (f, 1, 44100.0, 16, 500, [] (int, int i) { return 0.001f * (float) i; }));
        page.tab().loadChosenFile (2, 0, f);
        EXPECT_EQ (page.editor->getWarning(), "");
        EXPECT_EQ (page.engine().getSlotPath (2, 0), f.getFullPathName());
        // The label must match the engine's own display name for the file, whatever characters it
        // holds.
        EXPECT_EQ (page.tab().getSlotLabel (2, 0).getText(), DrumEngine::sampleDisplayName (f));
    }
}

// The limits are inclusive: a sound of exactly 60 seconds, or of exactly 64 MB once
// decoded, loads; one frame more is refused.
TEST (SamplesTabLoad, theLengthAndMemoryLimitsAreInclusive)
{
    SamplesPage page;
    struct Case { const char* name; juce::uint32 rate; juce::uint32 frames; bool loads; juce::String reason; };
    // 60 seconds at 96 kHz is 5,760,000 frames.
    const juce::uint32 sixtySeconds = 60u * 96000u;
    // Dividing the engine's byte limit by two channels of float gives the most stereo frames that
    // fit once decoded.
    const juce::uint32 maxFrames = (juce::uint32) (DrumEngine::maxSampleBytes / (2 * (juce::int64) sizeof (float)));
    const Case cases[] = {
        { "60 s at 96 kHz", 96000, sixtySeconds, true, {} },
        { "60 s and a frame", 96000, sixtySeconds + 1, false, "longer than 60 seconds" },
        { "64 MB at 192 kHz", 192000, maxFrames, true, {} },
        { "64 MB and a frame", 192000, maxFrames + 1, false, "more than 64 MB of audio" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = page.file ("limit.wav");
        // Only the header and the file size are written, the audio bytes left as the writer fills
        // them; the limits are judged by frame count and rate, not by content.
        const juce::uint32 bytes = c.frames * 4u;   // stereo, 16 bits
        ASSERT_TRUE (writeRawWav (file, rawWavHeader (2, c.rate, 16, bytes), 0, 44 + (juce::int64) bytes));

        // Resetting first means each case starts from the built-in kick, so a refused case can be
        // told apart from a leftover load.
        page.tab().resetSlot (0, 0);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        page.tab().loadChosenFile (0, 0, file);
        std::cout << c.name << ": " << juce::String (juce::Time::getMillisecondCounterHiRes() - start, 1) << " ms\n";

        if (c.loads)
        {
            EXPECT_EQ (page.editor->getWarning(), "");
            // An accepted file keeps all its frames: the slot buffer's length equals the frame
            // count written.
            EXPECT_EQ (page.engine().sampleSlots[0][0].buffer.getNumSamples(), (int) c.frames);
        }
        else
        {
            EXPECT_EQ (page.editor->getWarning(), "Could not load sample: limit.wav (" + c.reason + ")");
            EXPECT_EQ (page.engine().getSlotName (0, 0), "Kick 1");
        }
        file.deleteFile();
    }
}

// A state whose user file has gone: the slot shows the stored name in red, the strip
// lists the file, and the slot auditions as missing.
TEST (SamplesTabLabels, aRestoredStateWithAVanishedFileShowsItMissing)
{
    SamplesPage page;
    const auto wav = page.validWav ("Room Snare.wav");
    page.tab().loadChosenFile (1, 3, wav);
    // The captured state holds the slot's path while the file still exists; deleting it afterwards
    // makes the restore find it gone.
    const auto state = page.rig.processor->captureState();
    wav.deleteFile();

    page.rig.processor->applyState (state);
    // After applyState the editor is refreshed so the tab and the warning reflect the restored
    // slot.
    page.editor->refreshFromProcessor();

    auto& label = page.tab().getSlotLabel (1, 3);
    EXPECT_EQ (label.getText(), "Room Snare");
    EXPECT_EQ (label.findColour (juce::Label::textColourId), warningColour);
    // The warning names the vanished file with its extension, while the label shows the name
    // without it.
    EXPECT_EQ (page.editor->getWarning(), "Missing sample(s): Room Snare.wav");

    page.clickCell (1, 3);
    EXPECT_EQ (page.strip(), messageWithHelp ("Snare slot 4: missing \"Room Snare\"", "action.playsample"));
    // A missing slot posts its audition message but renders silence.
    EXPECT_EQ (page.renderStoppedBlock(), 0.0f);
}
