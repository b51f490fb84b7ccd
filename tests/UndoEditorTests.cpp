// Undo and redo from the plug-in window: every page's edits through real pointer events,
// Ctrl+Z / Ctrl+Shift+Z / Ctrl+Y through the window's key path, and the strip's wording.

#include "editor/ThemePalette.h"
#include "editor/TindraAudioProcessorEditor.h"
#include "tests/support/HeadlessWindow.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/StateFingerprint.h"
#include "tests/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tindra;

namespace
{
// The enumerators are in tab order, because show passes them straight through as tab indices.
enum Page { grid, arranger, samples, mixer, settings };

// commandModifier is Ctrl on Windows and Linux and Cmd on macOS; redo is accepted both with Shift
// and an upper-case Z and as the Y variant below.
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress redoKeyY ('y', juce::ModifierKeys::commandModifier, 0);

/** The real editor on a prepared processor, in a window without a display. */
struct UndoWindow
{
    UndoWindow()
    {
        rig.processor->undoHistory.clear();   // the rig's own set-up is not an edit
        open();
    }

    ~UndoWindow() { close(); }

    void open()
    {
        // Each open builds a new editor on the same processor, so any state kept in the processor,
        // such as the undo history, outlives close.
        editor = std::make_unique<TindraAudioProcessorEditor> (*rig.processor);
        window = std::make_unique<HeadlessWindow> (*editor, TindraAudioProcessorEditor::NominalWidth,
                                                   TindraAudioProcessorEditor::PluginHeight);
        // Lets pending messages run, so the editor has finished its start-up updates before a test
        // clicks it.
        pumpMessages();
    }

    // The window is given the editor by reference, so it is destroyed first and never outlives it.
    void close()
    {
        window.reset();
        editor.reset();
    }

    void show (Page page) { editor->getTabs().setCurrentTabIndex ((int) page); }
    DrumTab& grid() { return editor->getDrumTab(); }
    DrumEngine& engine() { return rig.engine(); }
    juce::String strip() { return editor->getMessageStrip().getText(); }
    // A fingerprint of the whole processor state; equal strings before and after an undo mean the
    // edit was fully reverted.
    juce::String state() { return fingerprint (*rig.processor); }

    void click (juce::Component& c) { window->click (window->centreOf (c)); }

    // Presses at the centre, moves through each offset measured from that start, and releases at
    // the last one; dys must not be empty.
    void drag (juce::Component& c, std::initializer_list<float> dys)
    {
        const auto from = window->centreOf (c);
        window->press (from);
        for (float dy : dys)
            window->dragTo (from.translated (0.0f, dy));
        window->release (from.translated (0.0f, *(dys.end() - 1)));
    }

    /** A key as the window delivers it: to the focused component, bubbling up to the editor.
        With nothing focused yet the musician first clicks into the window (its header strip). */
    bool key (const juce::KeyPress& k)
    {
        if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
            window->click ({ 4.0f, 4.0f });
        // Returns whether some component took the key, which the tests read as handled or left to
        // the host.
        return window->peer().handleKeyPress (k);
    }

    ProcessorRig rig;
    std::unique_ptr<TindraAudioProcessorEditor> editor;
    std::unique_ptr<HeadlessWindow> window;
};

struct SoundFile
{
    // Writes a short mono sine, 800 samples at 44.1 kHz and 16 bits, for the sample-loading edits.
    SoundFile() { writeTestWav (file, 1, 44100.0, 16, 800, [] (int, int n) { return 0.4f * std::sin (0.05f * (float) n); }); }
    ~SoundFile() { file.deleteFile(); }
    // A temporary name not yet in use, so runs do not clash; the destructor removes the file.
    juce::File file { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tindra-undo", ".wav", false) };
};

struct PageEdit
{
    const char* undone;   // what the strip names
    Page page;
    // setUp prepares the page and may leave its own history behind, which the test clears; edit
    // must then be exactly one undoable action.
    std::function<void (UndoWindow&)> setUp, edit;
};

std::vector<PageEdit> pageEdits (const juce::File& sound)
{
    auto none = [] (UndoWindow&) {};
    // Writes the engine directly and then refreshes the grid so its cells match; it is
    // preparation, not an edit.
    auto stepOn = [] (UndoWindow& w) { w.engine().steps[0][1][2] = 1; w.grid().refreshSteps(); };
    // Polyrhythm is switched on and the grid is ticked so it picks the change up; the step-count
    // and length edits depend on it.
    auto polyOn = [] (UndoWindow& w) { w.engine().polyrhythm = true; w.grid().timerTick(); };
    // Gives scene 1 a step and a step count of 7, copies it, and switches to scene 2, so the paste
    // that follows changes the state.
    auto copyToScene2 = [] (UndoWindow& w)
    {
        w.engine().steps[0][3][5] = 1;
        w.engine().laneStepCounts[0][3] = 7;
        w.grid().refreshSteps();
        w.click (w.grid().getCopyButton());
        w.click (w.grid().getSceneSelector().getKey (1));
    };

    return {
        { "Kick step 5", grid, none, [] (UndoWindow& w) { w.click (w.grid().getStepButton (0, 4)); } },
        { "Snare step 3 volume", grid, stepOn, [] (UndoWindow& w) { w.drag (w.grid().getStepButton (1, 2), { 8.0f, 16.0f, 24.0f, 30.0f }); } },
        { "Kick steps", grid, polyOn, [] (UndoWindow& w) { w.drag (w.grid().getStepCountBox (0), { -12.0f, -24.0f, -36.0f }); } },
        { "Kick loop length", grid, polyOn, [] (UndoWindow& w) { w.drag (w.grid().getLengthBox (0), { 12.0f, 24.0f }); } },
        { "Random", grid, none, [] (UndoWindow& w) { w.click (w.grid().getRandomButton()); } },
        { "Mutate", grid, stepOn, [] (UndoWindow& w) { w.grid().getPatternRandom().setSeed (5); w.click (w.grid().getMutateButton()); } },
        { "Shift right", grid, stepOn, [] (UndoWindow& w) { w.click (w.grid().getShiftRightButton()); } },
        { "Clear", grid, stepOn, [] (UndoWindow& w) { w.click (w.grid().getClearButton()); } },
        { "Paste", grid, copyToScene2, [] (UndoWindow& w) { w.click (w.grid().getPasteButton()); } },
        { "Clap sample slot", grid, none, [] (UndoWindow& w) { w.click (w.grid().getSampleSlotButton (2)); } },
        { "Arranger scene 3", arranger, none, [] (UndoWindow& w) { w.click (w.editor->getArrangerTab().getTimeline().getKeypadButton (2)); } },
        { "Arranger insert", arranger, none, [] (UndoWindow& w) { w.click (w.editor->getArrangerTab().getTimeline().getInsertButton()); } },
        { "Arranger clear", arranger, [] (UndoWindow& w) { w.engine().insertChainSlot (1, 6, 2); w.editor->getArrangerTab().chainChanged(); },
          [] (UndoWindow& w) { w.click (w.editor->getArrangerTab().getClearButton()); } },
        { "Load sample", samples, none, [sound] (UndoWindow& w) { w.editor->getSamplesTab().loadChosenFile (5, 2, sound); } },
        { "Reset sample", samples, [sound] (UndoWindow& w) { w.engine().loadSampleFile (5, 2, sound); w.editor->getSamplesTab().refreshSlotLabels(); },
          [] (UndoWindow& w) { w.click (w.editor->getSamplesTab().getCrossButton (5, 2)); } },
        { "Polyrhythm", settings, none, [] (UndoWindow& w) { w.click (w.editor->getSettingsTab().getPolyrhythmToggle()); } },
        { "Phase", settings, polyOn, [] (UndoWindow& w) { w.editor->getSettingsTab().syncFromProcessor(); w.click (w.editor->getSettingsTab().getPhaseButton()); } },
        { "Preset \"Funk\"", grid, none, [] (UndoWindow& w)
          {
              // Finds the preset by name and selects its entry; the ids are the index plus one,
              // and the synchronous notification loads the preset before the edit returns.
              const auto& presets = w.rig.processor->presetStore.getPresets();
              for (size_t i = 0; i < presets.size(); ++i)
                  if (presets[i].name == "Funk")
                      w.editor->getPresetBox().setSelectedId ((int) i + 1, juce::sendNotificationSync);
          } },
    };
}
} // namespace

//==============================================================================
TEST (UndoEditor, EveryPageEditUndoesAndRedoesFromTheKeys)
{
    // A single file serves every case; it is removed when the test ends.
    const SoundFile sound;
    for (const auto& c : pageEdits (sound.file))
    {
        SCOPED_TRACE (c.undone);
        // A new window and processor for each case, so no history or state carries over between
        // edits.
        UndoWindow w;
        w.show (c.page);
        c.setUp (w);
        // Cleared after setUp, so the only step in the history is the edit itself.
        w.rig.processor->undoHistory.clear();

        const auto before = w.state();
        c.edit (w);
        const auto after = w.state();
        ASSERT_NE (before, after) << "the edit changed nothing";
        // A drag is made of many moves, yet it has to record only one undo step.
        EXPECT_EQ (w.rig.processor->undoHistory.getNumUndoSteps(), 1) << "one edit, one step (a drag included)";

        EXPECT_TRUE (w.key (undoKey));
        EXPECT_EQ (w.state(), before);
        EXPECT_EQ (w.strip(), "Undo: " + juce::String (c.undone));

        EXPECT_TRUE (w.key (redoKey));
        EXPECT_EQ (w.state(), after);
        EXPECT_EQ (w.strip(), "Redo: " + juce::String (c.undone));

        // Undoing again leaves the edit ready to be redone, so Ctrl+Y can be checked on its own.
        w.key (undoKey);
        EXPECT_TRUE (w.key (redoKeyY));
        EXPECT_EQ (w.state(), after);
    }
}

TEST (UndoEditor, ThePagesShowWhatUndoBringsBack)
{
    UndoWindow w;
    w.show (grid);
    w.engine().polyrhythm = true;
    w.grid().timerTick();
    w.rig.processor->undoHistory.clear();

    // Three separate edits on the grid, which undo later takes back in reverse order.
    w.click (w.grid().getStepButton (0, 0));
    w.drag (w.grid().getStepCountBox (0), { -12.0f, -24.0f });
    w.click (w.grid().getSampleSlotButton (0));
    ASSERT_TRUE (w.grid().getStepButton (0, 0).getOn());
    ASSERT_EQ (w.grid().getStepCountBox (0).getValue(), 18);
    ASSERT_EQ (w.grid().getSampleSlotButton (0).getButtonText(), "2");

    // Each undo has to update the visible cells, boxes and slot buttons, not only the engine.
    for (int i = 0; i < 3; ++i)
        w.key (undoKey);
    EXPECT_FALSE (w.grid().getStepButton (0, 0).getOn());
    EXPECT_EQ (w.grid().getStepCountBox (0).getValue(), 16);
    EXPECT_EQ (w.grid().getSampleSlotButton (0).getButtonText(), "1");
    // The strip names the last step undone, which is the first edit that was made.
    EXPECT_EQ (w.strip(), "Undo: Kick step 1");

    // With the history empty, the strip says so.
    w.key (undoKey);
    EXPECT_EQ (w.strip(), "Nothing to undo");

    // Under the Settings page the switches follow too.
    w.show (settings);
    // Polyrhythm was switched on during set-up, so this click turns it off.
    w.click (w.editor->getSettingsTab().getPolyrhythmToggle());
    ASSERT_FALSE (w.engine().polyrhythm.load());
    w.key (undoKey);
    EXPECT_TRUE (w.engine().polyrhythm.load());
    EXPECT_TRUE (w.editor->getSettingsTab().getPolyrhythmToggle().getToggleState());
}

TEST (UndoEditor, KeysReachTheEditorWhereverTheWindowsFocusIs)
{
    struct Where { const char* what; std::function<void (UndoWindow&)> focus; };
    // Each case leaves the keyboard focus somewhere different inside the editor before the keys
    // are sent.
    const Where cases[] = {
        { "a step cell (takes no focus: the editor does)", [] (UndoWindow& w) { w.click (w.grid().getStepButton (2, 2)); } },
        { "a button", [] (UndoWindow& w) { w.click (w.grid().getClearButton()); } },
        { "the preset list", [] (UndoWindow& w) { w.editor->getPresetBox().grabKeyboardFocus(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UndoWindow w;
        w.show (grid);
        // An undoable edit is made first, so the undo keys have something to take back in every
        // case.
        w.click (w.grid().getStepButton (0, 0));
        c.focus (w);
        ASSERT_NE (juce::Component::getCurrentlyFocusedComponent(), nullptr);
        // The focus has to be the editor itself or one of its children; otherwise the test would
        // not exercise bubbling up to the editor.
        ASSERT_TRUE (w.editor->isParentOf (juce::Component::getCurrentlyFocusedComponent())
                     || juce::Component::getCurrentlyFocusedComponent() == w.editor.get());

        // Sends undo until the history is empty, checking that each key press was handled.
        while (w.rig.processor->undoHistory.canUndo())
            EXPECT_TRUE (w.window->peer().handleKeyPress (undoKey));
        EXPECT_EQ (w.engine().steps[0][0][0].load(), 0);

        // Other keys are left to the window (and so to the host).
        EXPECT_FALSE (w.window->peer().handleKeyPress (juce::KeyPress ('z', {}, 'z')));
        EXPECT_FALSE (w.window->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
    }
}

TEST (UndoEditor, HistorySurvivesClosingAndReopeningTheWindow)
{
    UndoWindow w;
    w.show (grid);
    w.click (w.grid().getRandomButton());
    const auto afterRandom = w.state();
    w.click (w.grid().getClearButton());

    // The editor and window are destroyed and rebuilt, while the history stays with the processor.
    w.close();
    w.open();
    w.show (grid);
    w.key (undoKey);
    EXPECT_EQ (w.state(), afterRandom);
    // The most recent edit, Clear, is undone first, and Random after it.
    EXPECT_EQ (w.strip(), "Undo: Clear");
    w.key (undoKey);
    EXPECT_EQ (w.strip(), "Undo: Random");
}

TEST (UndoEditor, AnOpenDialogTakesNoUndo)
{
    UndoWindow w;
    w.show (grid);
    w.click (w.grid().getStepButton (0, 3));
    const auto edited = w.state();

    w.editor->showSavePresetDialog();
    ASSERT_NE (w.editor->getOpenDialog(), nullptr);
    // The key goes straight to the editor; while the dialog is open, the state stays as it was
    // after the step edit.
    w.editor->keyPressed (undoKey);
    EXPECT_EQ (w.state(), edited);
}
