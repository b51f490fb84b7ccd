/*
 * Drives the plug-in editor headlessly against real processors, checking its layout per wrapper
 * type, the uniform scaling of its fixed-size content, the preset box, the standalone transport
 * header, the timed message strip and its warning, the stored theme, and restores that arrive from
 * other threads. Each test builds its processors through the fixture, which sets the wrapper type
 * before construction, and the fixture deletes the shared settings file before and after each test
 * so every test starts from the light theme. Timed behaviour is driven by calling the editor's
 * timer callback directly, and work the editor queues for the message thread is run with
 * pumpMessages.
 */
#include "editor/HelpTable.h"
#include "editor/ThemePalette.h"
#include "editor/TindraAudioProcessorEditor.h"
#include "engine/TindraAudioProcessor.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tindra
{
namespace
{

// Every editor reads and writes its theme through this one default file, so a theme stored by one
// editor is read by the next until the file is deleted.
juce::File settingsFile() { return TindraAudioProcessorEditor::settingsOptions().getDefaultFile(); }

struct EditorFixture : ::testing::Test
{
    // Deleting before the test keeps a theme left by an earlier run out; deleting after keeps this
    // run's theme from reaching later tests.
    EditorFixture() { settingsFile().deleteFile(); }
    ~EditorFixture() override { settingsFile().deleteFile(); }

    static std::unique_ptr<TindraAudioProcessor> makeProcessor (bool standalone)
    {
        // The wrapper type is read when the processor is constructed, so it must be set just
        // before make_unique; passing true gives a standalone processor, whose editor shows the
        // transport header.
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        auto p = std::make_unique<TindraAudioProcessor>();
        // Reset at once so processors created elsewhere, including in later tests, do not inherit
        // the standalone type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }
};

//==============================================================================
TEST_F (EditorFixture, GeometryPerWrapper)
{
    // The standalone header adds 32 pixels above everything: content height 704 against 672, tabs
    // at 48 against 16, the preset row at 58 against 26 and the strip at 652 against 620.
    struct Case { bool standalone; int height, tabsY, presetRowY, stripY, initialHeight, minHeight, maxHeight; };
    for (const auto c : { Case { false, 672, 16, 26, 620, 638, 504, 1344 }, Case { true, 704, 48, 58, 652, 669, 528, 1408 } })
    {
        auto processor = makeProcessor (c.standalone);
        TindraAudioProcessorEditor editor (*processor);
        SCOPED_TRACE (c.standalone ? "standalone" : "plug-in");

        // The editor opens at about 0.95 of the content's size: 961 / 1012 is about 0.950 and 638
        // / 672 about 0.949, with 669 / 704 about 0.950 in the standalone case.
        EXPECT_EQ (editor.getWidth(), 961);
        EXPECT_EQ (editor.getHeight(), c.initialHeight);
        EXPECT_EQ (editor.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1012, c.height));
        EXPECT_EQ (editor.getTabs().getY(), c.tabsY);
        EXPECT_EQ (editor.getPresetBox().getBounds(), juce::Rectangle<int> (753, c.presetRowY, 160, 26));
        EXPECT_EQ (editor.getMessageStrip().getBounds(), juce::Rectangle<int> (16, c.stripY, 980, 36));
        EXPECT_EQ (editor.getPlayButton().isVisible(), c.standalone);
        EXPECT_EQ (editor.getBpmStepper().isVisible(), c.standalone);
        if (! c.standalone)
        {
            // In the plug-in the transport button is laid out with empty bounds as well as hidden.
            EXPECT_TRUE (editor.getPlayButton().getBounds().isEmpty());
        }

        auto* constrainer = editor.getSizeConstrainer();
        ASSERT_NE (constrainer, nullptr);
        // The limits are three quarters and twice the content size: 759 = 0.75 x 1012, 504 = 0.75
        // x 672 and 528 = 0.75 x 704, while 2024, 1344 and 1408 are doubles; the fixed aspect
        // ratio keeps host resizes to the content's shape.
        EXPECT_EQ (constrainer->getMinimumWidth(), 759);
        EXPECT_EQ (constrainer->getMinimumHeight(), c.minHeight);
        EXPECT_EQ (constrainer->getMaximumWidth(), 2024);
        EXPECT_EQ (constrainer->getMaximumHeight(), c.maxHeight);
        EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1012.0 / c.height, 1e-9);

        const juce::StringArray names { "Grid", "Arranger", "Samples", "Mixer", "Settings" };
        EXPECT_EQ (editor.getTabs().getTabNames(), names);
        EXPECT_EQ (editor.getTabs().getCurrentTabIndex(), 0);
    }
}

TEST_F (EditorFixture, ContentIsScaledUniformlyCentredAndPinnedToTheTop)
{
    struct Case { int w, h; float scale; int offset; };
    const Case cases[] = {
        { 2024, 1344, 2.0f, 0 },              // exact double size
        { 1344, 672, 1.0f, 166 },             // twice as wide as high: the height's scale, centred
        { 1012, 2000, 1.0f, 0 },              // taller than the ratio: the width's scale, at the top
        { 506, 336, 0.5f, 0 },
        { 1, 1, 1.0f / 1012.0f, 0 },          // tiny
        { 8000, 8000, 8000.0f / 1012.0f, 0 },
    };
    auto processor = makeProcessor (false);
    TindraAudioProcessorEditor editor (*processor);
    // With no constrainer, setSize accepts any size, so the scaling must cope with shapes far from
    // the content's ratio.
    editor.setConstrainer (nullptr);   // as a host that ignores the limits

    for (const auto& c : cases)
    {
        // The scale is the smaller of width / 1012 and height / 672, and spare width is split
        // evenly: 1344 x 672 gives min (1.328, 1.0) = 1.0 and (1344 - 1012) / 2 = 166 pixels on
        // each side. Spare height is not split, so mat12 stays 0.
        editor.setSize (c.w, c.h);
        const auto t = editor.getContent().getTransform();
        EXPECT_NEAR (t.mat00, c.scale, 1e-5) << c.w << " x " << c.h;
        EXPECT_NEAR (t.mat11, c.scale, 1e-5);
        EXPECT_NEAR (t.mat02, (float) c.offset, 1e-3);
        EXPECT_EQ (t.mat12, 0.0f);
        // Only the transform changes; the content keeps its unscaled bounds at every size.
        EXPECT_EQ (editor.getContent().getBounds(), juce::Rectangle<int> (0, 0, 1012, 672));
    }

    // A host resizing on every block, down to nothing and back: nothing breaks.
    juce::Random random (7);
    for (int i = 0; i < 300; ++i)
        editor.setSize (random.nextInt ({ 0, 8001 }), random.nextInt ({ 0, 8001 }));
    // A zero size must leave nothing broken behind: afterwards 961 x 638 takes the height's scale,
    // 638 / 672, because it is smaller than 961 / 1012.
    editor.setSize (0, 0);
    editor.setSize (961, 638);
    EXPECT_NEAR (editor.getContent().getTransform().mat00, 638.0f / 672.0f, 1e-5);
}

TEST_F (EditorFixture, PresetBoxShowsDefaultOnAFreshInstanceAndPresetAfterARestore)
{
    auto processor = makeProcessor (false);
    {
        TindraAudioProcessorEditor editor (*processor);
        EXPECT_EQ (editor.getPresetBox().getText(), "Default");
        EXPECT_EQ (editor.getSavePresetButton().getButtonText(), "Save");
    }

    juce::MemoryBlock state;
    // A state saved from a fresh processor and restored into another leaves the box with nothing
    // selected, showing its placeholder text instead of the default preset's name.
    processor->getStateInformation (state);
    auto restored = makeProcessor (false);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    TindraAudioProcessorEditor editor (*restored);
    EXPECT_EQ (editor.getPresetBox().getSelectedId(), 0);
    EXPECT_EQ (editor.getPresetBox().getTextWhenNothingSelected(), "Preset");
}

TEST_F (EditorFixture, TransportAndTempoInTheStandaloneHeader)
{
    auto processor = makeProcessor (true);
    processor->prepareToPlay (48000.0, 512);
    TindraAudioProcessorEditor editor (*processor);
    const auto playHelp = lookupHelp ("action.play");
    ASSERT_TRUE (playHelp.isNotEmpty());

    // triggerClick delivers the click through the message queue, so messages are pumped before the
    // transport state and the button text are read.
    editor.getPlayButton().triggerClick();
    pumpMessages (5);
    EXPECT_TRUE (processor->standalonePlaying.load());
    EXPECT_EQ (editor.getPlayButton().getButtonText(), "Stop");
    // The strip joins the new transport state with the help text looked up for the play action.
    EXPECT_EQ (editor.getMessageStrip().getText(), "Transport: Playing - " + playHelp);

    editor.getPlayButton().triggerClick();
    pumpMessages (5);
    EXPECT_FALSE (processor->standalonePlaying.load());
    EXPECT_EQ (editor.getPlayButton().getButtonText(), "Play");
    EXPECT_EQ (editor.getMessageStrip().getText(), "Transport: Stopped - " + playHelp);

    // Changing the stepper writes the tempo to the processor and posts its label and help text
    // without any pumping.
    editor.getBpmStepper().setValue (133.0, true);
    EXPECT_EQ (processor->standaloneBpm.load(), 133.0);
    EXPECT_EQ (editor.getMessageStrip().getText(),
               "BPM: 133 - Tempo of the Standalone transport, in beats per minute.");

    // A new editor reads the transport from the processor.
    processor->setStandalonePlaying (true);
    // A new editor takes its button text and tempo from the processor's current transport values.
    TindraAudioProcessorEditor second (*processor);
    EXPECT_EQ (second.getPlayButton().getButtonText(), "Stop");
    EXPECT_EQ (second.getBpmStepper().getValue(), 133.0);
}

//==============================================================================
TEST_F (EditorFixture, MessageStripTimingReplacementAndWarning)
{
    auto processor = makeProcessor (false);
    TindraAudioProcessorEditor editor (*processor);
    auto& strip = editor.getMessageStrip();
    // Time is advanced by hand; going by the comment below, 45 ticks are 1.5 s, so one tick is a
    // thirtieth of a second.
    auto tick = [&] (int n) { for (int i = 0; i < n; ++i) editor.timerCallback(); };

    // An unknown help key still posts the plain text on its own.
    editor.postHelpMessage ("Hello", "no.such.key");
    EXPECT_EQ (strip.getText(), "Hello");
    tick (45);                                   // 1.5 s later another message replaces it
    editor.postMessage ("Second");
    tick (59);
    // A message's 60 ticks count from its own posting, not from the message it replaced: 59 ticks
    // after posting it still shows, and the 60th clears it.
    EXPECT_EQ (strip.getText(), "Second");       // a full 60 ticks from its own posting
    tick (1);
    EXPECT_EQ (strip.getText(), "");

    editor.setWarning ("Missing sample(s): a.wav");
    EXPECT_EQ (strip.getText(), "Missing sample(s): a.wav");
    EXPECT_EQ (strip.getTextColour(), warningColour);
    // A posted message covers the warning in the palette's text colour; once it expires after 60
    // ticks the warning returns in its own colour.
    editor.postMessage ("Over the warning");
    EXPECT_EQ (strip.getTextColour(), editor.getPalette().text);
    tick (60);
    EXPECT_EQ (strip.getText(), "Missing sample(s): a.wav");
    EXPECT_EQ (strip.getTextColour(), juce::Colour (0xffff4040));
    // Clearing the warning with an empty string leaves the strip empty.
    editor.setWarning ({});
    EXPECT_EQ (strip.getText(), "");

    // Nothing is posted while a state is being applied.
    processor->isApplyingState = true;
    editor.postMessage ("During apply");
    processor->isApplyingState = false;
    EXPECT_EQ (strip.getText(), "");
}

TEST_F (EditorFixture, MissingSamplesWarningAfterARestore)
{
    auto processor = makeProcessor (false);
    TindraAudioProcessorEditor editor (*processor);
    processor->missingSamples = { "a.wav", "b.wav" };
    // The warning is rebuilt from the processor's missing list on each refresh, with names joined
    // by commas, and an empty list clears it.
    editor.refreshFromProcessor();
    EXPECT_EQ (editor.getMessageStrip().getText(), "Missing sample(s): a.wav, b.wav");
    processor->missingSamples.clear();
    editor.refreshFromProcessor();
    EXPECT_EQ (editor.getMessageStrip().getText(), "");
}

//==============================================================================
TEST_F (EditorFixture, ThemeIsStoredAndSurvivesReopening)
{
    auto processor = makeProcessor (false);
    {
        TindraAudioProcessorEditor editor (*processor);
        // With the settings file deleted by the fixture, the editor falls back to the light theme,
        // index 0.
        EXPECT_FALSE (editor.getPalette().isDark);   // no settings file: light
        EXPECT_EQ (editor.getStoredTheme(), 0);
        // Setting the theme switches this editor's palette and look-and-feel colours at once and
        // stores the index in the settings file that the next editor reads.
        editor.setTheme (1);
        EXPECT_TRUE (editor.getPalette().isDark);
        EXPECT_EQ (editor.getLookAndFeel().findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xff000000));
    }
    {
        TindraAudioProcessorEditor editor (*processor);
        EXPECT_TRUE (editor.getPalette().isDark);
        EXPECT_EQ (editor.getTabs().getCurrentTabIndex(), 0);
        // Out-of-range indices are clamped before storing, so the stored value here stays 0 or 1.
        editor.setTheme (7);                      // clamped to dark
        EXPECT_EQ (editor.getStoredTheme(), 1);
        editor.setTheme (-3);                     // clamped to light
        EXPECT_EQ (editor.getStoredTheme(), 0);
    }
    // The file outlives the editors; the fixture's destructor removes it.
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_TRUE (settingsFile().getFullPathName().contains ("/.config/Quillfern/"));
}

TEST_F (EditorFixture, TwoOpenEditorsEachKeepTheirOwnTheme)
{
    auto firstProcessor = makeProcessor (false), secondProcessor = makeProcessor (false);
    TindraAudioProcessorEditor first (*firstProcessor), second (*secondProcessor);

    // Colours that each editor draws with: the page in view, a page out of view (the tab bar
    // takes it out of the window), the strip, and the pixels of the page itself.
    const auto check = [] (TindraAudioProcessorEditor& editor, const ThemePalette& expected)
    {
        // Each editor refers to one of the two shared palette objects, so comparing addresses
        // shows which one it uses.
        EXPECT_EQ (&editor.getPalette(), &expected);
        EXPECT_EQ (editor.getDrumTab().getStepButton (0, 0).offColour, expected.inset);
        EXPECT_EQ (editor.getMixerTab().getLaneFader (0).findColour (juce::Slider::backgroundColourId), expected.inset);
        EXPECT_EQ (editor.getSettingsTab().getThemeButton().getButtonText(), expected.isDark ? "Dark" : "Light");
        EXPECT_EQ (editor.getMessageStrip().getTextColour(), expected.text);
        auto& grid = editor.getDrumTab();
        // Snapshotting the grid paints it, so the pixel near its corner shows the background
        // actually drawn.
        EXPECT_EQ (grid.createComponentSnapshot (grid.getLocalBounds(), false).getPixelAt (4, 4), expected.background);
    };

    // Posting first gives each strip text whose colour must follow its own editor's theme.
    first.postMessage ("first");
    second.postMessage ("second");
    // A theme change on one editor must leave the other's palette as it was, even though both
    // share one settings file.
    first.setTheme (1);
    {
        SCOPED_TRACE ("first dark");
        check (first, darkPalette);
        check (second, lightPalette);
    }

    second.setTheme (1);
    first.setTheme (0);
    {
        SCOPED_TRACE ("second dark");
        check (first, lightPalette);
        check (second, darkPalette);
    }
}

TEST_F (EditorFixture, BadSettingsFilesGiveTheLightTheme)
{
    auto processor = makeProcessor (false);
    juce::MemoryBlock garbage (4096);
    juce::Random random (3);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    // Four unreadable settings: no file, an empty file (its folder created first so the write can
    // succeed), random bytes, and well-formed XML whose theme value is not a number; each must
    // give light.
    const std::function<void()> setups[] = {
        [] { settingsFile().deleteFile(); },
        [] { settingsFile().getParentDirectory().createDirectory(); settingsFile().replaceWithText (""); },
        [&] { settingsFile().replaceWithData (garbage.getData(), garbage.getSize()); },
        [] { settingsFile().replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"theme\" val=\"banana\"/></PROPERTIES>"); },
    };
    for (const auto& setup : setups)
    {
        setup();
        TindraAudioProcessorEditor editor (*processor);
        EXPECT_FALSE (editor.getPalette().isDark);
    }

    // An unwritable settings folder: the theme still switches for the open editor.
    settingsFile().deleteFile();
    const auto folder = settingsFile().getParentDirectory();
    folder.createDirectory();
    // A read-only folder makes storing the theme fail, yet the open editor must still switch.
    folder.setReadOnly (true);
    {
        TindraAudioProcessorEditor editor (*processor);
        editor.setTheme (1);
        EXPECT_TRUE (editor.getPalette().isDark);
    }
    // Made writable again so the fixture can delete the file and later tests can write to it.
    folder.setReadOnly (false);
}

//==============================================================================
TEST_F (EditorFixture, HostRestoreFromABackgroundThreadRefreshesOnTheMessageThread)
{
    auto processor = makeProcessor (false);
    juce::MemoryBlock state;
    processor->missingSamples.clear();
    processor->getStateInformation (state);

    auto restored = makeProcessor (false);
    TindraAudioProcessorEditor editor (*restored);
    pumpMessages (20);                                      // the Grid's first message after opening
    // Calling the timer messageTicks times expires that opening message, so the strip starts empty
    // and any later text must come from the restore.
    for (int i = 0; i < TindraAudioProcessorEditor::messageTicks; ++i)
        editor.timerCallback();                             // has expired
    ASSERT_EQ (editor.getMessageStrip().getText(), "");

    // The restore runs on another thread, as a host may do; the editor's refresh is queued for the
    // message thread instead of touching the strip from there.
    std::thread host ([&] { restored->setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    // The queued refresh reads this list only when the message thread runs it, so setting it after
    // the join still decides what it shows.
    restored->missingSamples = { "gone.wav" };   // what the refresh should report
    EXPECT_EQ (editor.getMessageStrip().getText(), "");   // not touched from the host's thread
    // Pumping runs the queued refresh, which posts the warning built from the current list.
    pumpMessages (50);
    EXPECT_EQ (editor.getMessageStrip().getText(), "Missing sample(s): gone.wav");
}

TEST_F (EditorFixture, ARestoreQueuedForAClosedEditorTouchesNothing)
{
    auto processor = makeProcessor (false);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    {
        TindraAudioProcessorEditor editor (*processor);
        // The refresh is queued for the message thread while the editor is still open.
        std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
        host.join();
    }   // closed before the message thread ran the refresh
    // Running the queue after the editor is destroyed must not reach it, and the processor's
    // onStateRestored hook is expected to be empty.
    pumpMessages (50);
    EXPECT_FALSE (processor->onStateRestored);
}

TEST_F (EditorFixture, OpeningAndClosingWhileAudioRuns)
{
    ProcessorRig rig (48000.0, 256);
    rig.head.playing = true;
    std::atomic<bool> stop { false };
    // The audio thread processes blocks without pause while editors are built, ticked, painted and
    // destroyed on this thread.
    std::thread audio ([&]
    {
        while (! stop.load())
            rig.process (256);
    });

    for (int i = 0; i < 200; ++i)
    {
        TindraAudioProcessorEditor editor (*rig.processor);
        editor.timerCallback();
        // Every 50th editor is also painted through a snapshot while audio runs.
        if (i % 50 == 0)
            (void) editor.createComponentSnapshot (editor.getLocalBounds());
    }
    stop = true;
    audio.join();
    // However many editors came and went, none may leave onStateRestored set behind it.
    EXPECT_FALSE (rig.processor->onStateRestored);
}

} // namespace
} // namespace tindra
