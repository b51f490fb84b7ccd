/*
 * Builds the plug-in window: five pages in a tab bar, a preset row, standalone play and tempo
 * controls, and the message strip. All of them sit in one content component that is laid out at
 * fixed nominal coordinates and scaled to the window. The strip shows a transient message for a
 * number of 33 ms timer ticks, then falls back to the persistent warning. That warning is rebuilt
 * from the processor's restore notes, damaged sounds and missing samples. A state restore, undo
 * and redo all refresh the pages through the same page calls, and the theme reaches every page
 * through one shared look-and-feel.
 */
#include "editor/TindraAudioProcessorEditor.h"
#include "editor/HelpTable.h"
#include "editor/ThemePalette.h"
#include "engine/TindraAudioProcessor.h"

namespace tindra
{

// On Linux and BSD the folder name becomes an absolute path inside the user's configuration
// directory.
juce::PropertiesFile::Options TindraAudioProcessorEditor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tindra";
    options.filenameSuffix = "settings";
    options.folderName = "Quillfern";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // The framework would put the folder straight into the home folder; settings
    // belong in the user's configuration folder (XDG_CONFIG_HOME, else ~/.config).
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Quillfern")
                             .getFullPathName();
#endif
    return options;
}

TindraAudioProcessorEditor::TindraAudioProcessorEditor (TindraAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      muteSolo (p.parameters),
      drumTab (p, *this),
      arrangerTab (p, *this),
      samplesTab (p, *this),
      mixerTab (p, *this),
      settingsTab (p, *this)
{
    const bool standalone = processor.isStandalone();

    // Must precede getStoredTheme, which reads the settings file these options locate.
    appProperties.setStorageParameters (settingsOptions());
    const int theme = getStoredTheme();
    lookAndFeel.setPalette (paletteForTheme (theme));
    setLookAndFeel (&lookAndFeel);
    // A page out of view is out of the window too (the tab bar takes it out): each page
    // holds the look-and-feel itself, so it keeps the window's colours while hidden.
    for (auto* page : pages())
        page->setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (content);
    content.addAndMakeVisible (messageStrip);

    tabs.setTabBarDepth (38);
    tabs.setOutline (0);
    const auto tabColour = getPalette().background;
    // The false argument means the tab bar does not delete the pages, which are members of this
    // editor.
    tabs.addTab ("Grid", tabColour, &drumTab, false);
    tabs.addTab ("Arranger", tabColour, &arrangerTab, false);
    tabs.addTab ("Samples", tabColour, &samplesTab, false);
    tabs.addTab ("Mixer", tabColour, &mixerTab, false);
    tabs.addTab ("Settings", tabColour, &settingsTab, false);
    content.addAndMakeVisible (tabs);

    playButton.setButtonText (processor.standalonePlaying.load() ? "Stop" : "Play");
    playButton.onClick = [this] { togglePlay(); };
    content.addChildComponent (playButton);
    playButton.setVisible (standalone);

    bpmLabel.setText ("BPM", juce::dontSendNotification);
    bpmLabel.setJustificationType (juce::Justification::centredRight);
    content.addChildComponent (bpmLabel);
    bpmLabel.setVisible (standalone);

    bpmStepper.setRange (TindraAudioProcessor::minStandaloneTempo, TindraAudioProcessor::maxStandaloneTempo, 1.0);
    bpmStepper.setValue (processor.standaloneBpm.load(), false);
    bpmStepper.onValueChange = [this] (double v) { tempoChanged (v); };
    content.addChildComponent (bpmStepper);
    bpmStepper.setVisible (standalone);

    presetsLabel.setText ("Presets", juce::dontSendNotification);
    presetsLabel.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (presetsLabel);

    presetBox.setTextWhenNothingSelected ("Preset");
    presetBox.setTextWhenNoChoicesAvailable ("Preset");
    presetBox.onChange = [this] { presetChosen(); };
    content.addAndMakeVisible (presetBox);

    // If nothing matches and the host restored no state, the default preset is shown as selected
    // without being applied.
    refreshPresetList();
    if (presetBox.getSelectedId() == 0 && ! processor.hostStateRestored)
    {
        const auto& list = processor.presetStore.getPresets();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == PresetStore::DefaultPresetId)
            {
                presetBox.setSelectedId ((int) i + 1, juce::dontSendNotification);
                break;
            }
        updateSaveButtonText();
    }

    prevPresetButton.setButtonText ("<");
    nextPresetButton.setButtonText (">");
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    savePresetButton.onClick = [this] { showSavePresetDialog(); };
    content.addAndMakeVisible (prevPresetButton);
    content.addAndMakeVisible (nextPresetButton);
    content.addAndMakeVisible (savePresetButton);

    applyTheme();
    settingsTab.showTheme (theme);

    const int height = getNominalHeight();
    setResizable (true, true);
    constrainer = std::make_unique<juce::ComponentBoundsConstrainer>();
    // The window keeps the nominal aspect ratio; the width may range from 759 px to twice the
    // nominal width, and the height from 0.75 to 2 times the nominal height.
    constrainer->setFixedAspectRatio ((double) NominalWidth / (double) height);
    constrainer->setSizeLimits (759, juce::roundToInt (0.75 * height), 2 * NominalWidth, 2 * height);
    setConstrainer (constrainer.get());
    setSize (961, juce::roundToInt (0.95 * height));

    // Installed after every page exists, because the callback refreshes them.
    installRestoreCallback();

    // Undo and redo keys arrive here, bubbling up from a focused control or to the editor
    // itself, which a click on anything that takes no focus gives the keyboard.
    setWantsKeyboardFocus (true);
    addMouseListener (&pressWatcher, true);

    startTimer (33);
    // Set last, so messages posted while the pages are being built are dropped.
    stripReady = true;

    // What a restore before the window opened could not load.
    showMissingSamplesWarning();
}

TindraAudioProcessorEditor::~TindraAudioProcessorEditor()
{
    // The restore callback is cleared under the same lock it was installed with. Pages drop the
    // look-and-feel before the member it points to is destroyed.
    stopTimer();
    removeMouseListener (&pressWatcher);
    {
        const juce::ScopedLock lock (processor.callbackLock);
        processor.onStateRestored = nullptr;
    }
    for (auto* page : pages())
        page->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    openDialog.reset();
}

int TindraAudioProcessorEditor::getNominalHeight() const noexcept
{
    return processor.isStandalone() ? StandaloneHeight : PluginHeight;
}

int TindraAudioProcessorEditor::getStoredTheme()
{
    // Any stored value other than 1 reads as 0, the light theme.
    if (auto* settings = appProperties.getUserSettings())
        return settings->getIntValue ("theme", 0) == 1 ? 1 : 0;
    return 0;
}

void TindraAudioProcessorEditor::installRestoreCallback()
{
    // Hosts may restore a state from a background thread while the window is open:
    // the pages are then refreshed on the message thread, and only if this editor
    // still exists by then.
    juce::Component::SafePointer<TindraAudioProcessorEditor> safeThis (this);
    const juce::ScopedLock lock (processor.callbackLock);
    // On the message thread the pages refresh at once; from any other thread the refresh is
    // queued, and it is skipped if the SafePointer is null by then.
    processor.onStateRestored = [safeThis] {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            if (auto* editor = safeThis.getComponent())
                editor->refreshFromProcessor();
            return;
        }
        juce::MessageManager::callAsync ([safeThis] {
            if (auto* editor = safeThis.getComponent())
                editor->refreshFromProcessor();
        });
    };
}

std::array<juce::Component*, 5> TindraAudioProcessorEditor::pages() noexcept
{
    return { &drumTab, &arrangerTab, &samplesTab, &mixerTab, &settingsTab };
}

//==============================================================================
void TindraAudioProcessorEditor::postMessage (const juce::String& text)
{
    // Nothing is posted during construction or while the processor applies a state, so page
    // changes caused by a restore or a preset load leave the strip alone.
    if (! stripReady || processor.isApplyingState.load())
        return;
    transientMessage = text;
    messageTicksLeft = messageTicks;
    messageStrip.setText (transientMessage, getPalette().text);
}

void TindraAudioProcessorEditor::postHelpMessage (const juce::String& text, const juce::String& helpKey)
{
    postMessage (messageWithHelp (text, helpKey));
}

void TindraAudioProcessorEditor::setWarning (const juce::String& text)
{
    warning = text;
    refreshStrip();
}

//==============================================================================
void TindraAudioProcessorEditor::postMessage (const juce::Component& from, const juce::String& text)
{
    if (isInWindow (from))
        postMessage (text);
}

void TindraAudioProcessorEditor::postHelpMessage (const juce::Component& from, const juce::String& text,
                                                  const juce::String& helpKey)
{
    if (isInWindow (from))
        postHelpMessage (text, helpKey);
}

void TindraAudioProcessorEditor::postIfUserAction (const juce::Component& source, const juce::String& text,
                                                   const juce::String& helpKey)
{
    // Reports only changes made while the pointer is over the source or pressing it, so changes
    // from automation or presets stay silent.
    if (isInWindow (source) && (source.isMouseOver (false) || source.isMouseButtonDown (false)))
        postHelpMessage (text, helpKey);
}

void TindraAudioProcessorEditor::beginEdit (const juce::String& name, const juce::String& mergeKey)
{
    processor.undoHistory.beginEdit (name, mergeKey);
}

void TindraAudioProcessorEditor::setWarning (const juce::Component& from, const juce::String& text)
{
    if (isInWindow (from))
        setWarning (text);
}

void TindraAudioProcessorEditor::loadSoundIntoSlot (int lane, int slot, const juce::File& file,
                                                    const juce::Component& from)
{
    samplesTab.loadChosenFile (lane, slot, file, &from);
}

// Priority order: a live transient message, then the warning in the warning colour, then an empty
// strip.
void TindraAudioProcessorEditor::refreshStrip()
{
    if (messageTicksLeft > 0)
        messageStrip.setText (transientMessage, getPalette().text);
    else if (warning.isNotEmpty())
        messageStrip.setText (warning, warningColour);
    else
        messageStrip.setText ({}, getPalette().text);
}

void TindraAudioProcessorEditor::timerCallback()
{
    // The host saves on its own schedule and thread; what it could not carry shows here.
    if (const int leftOut = processor.soundsLeftOutOfProject.load(); leftOut != soundsLeftOutShown)
    {
        // The count is compared with the one last shown, so the warning changes only when the
        // count changes.
        soundsLeftOutShown = leftOut;
        if (leftOut > 0)
        {
            messageTicksLeft = 0;
            setWarning (soundsLeftOutText (leftOut));
        }
        else if (warning.startsWith (soundsLeftOutText (0).upToFirstOccurrenceOf (":", false, false)))
        {
            showMissingSamplesWarning();
        }
    }

    // Counts ticks down; at zero the strip falls back to the warning.
    if (messageTicksLeft == 0)
        return;
    if (--messageTicksLeft == 0)
        refreshStrip();
}

//==============================================================================
void TindraAudioProcessorEditor::setTheme (int theme)
{
    // The theme is clamped to 0 or 1. The file is written only when the value changes or has never
    // been stored.
    theme = juce::jlimit (0, 1, theme);
    if (auto* settings = appProperties.getUserSettings())
    {
        if (settings->getIntValue ("theme", 0) != theme || ! settings->containsKey ("theme"))
        {
            settings->setValue ("theme", theme);
            settings->saveIfNeeded();
        }
    }
    lookAndFeel.setPalette (paletteForTheme (theme));
    applyTheme();
}

void TindraAudioProcessorEditor::applyTheme()
{
    // Tab colours are fixed when addTab is called, so they are updated here by hand for the new
    // palette.
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        tabs.setTabBackgroundColour (i, getPalette().background);

    sendLookAndFeelChange();
    for (auto* page : pages())
        page->sendLookAndFeelChange();

    refreshStrip();
    repaint();
}

//==============================================================================
InlineDialog* TindraAudioProcessorEditor::showInlineDialog (const juce::String& title, const juce::String& message)
{
    // Replacing the pointer destroys any dialog still open, so at most one dialog exists at a
    // time.
    openDialog = std::make_unique<InlineDialog> (title, message);
    content.addAndMakeVisible (*openDialog);
    openDialog->toFront (false);
    openDialog->setBounds (content.getLocalBounds());
    if (openDialog->isShowing())
        openDialog->grabKeyboardFocus();
    return openDialog.get();
}

void TindraAudioProcessorEditor::closeInlineDialog (InlineDialog* dialog)
{
    // A pointer that is not the open dialog is ignored, so a dialog that was already replaced is
    // not removed twice.
    if (dialog != nullptr && dialog == openDialog.get())
    {
        content.removeChildComponent (dialog);
        openDialog.reset();
    }
}

void TindraAudioProcessorEditor::showMissingSamplesWarning()
{
    // Parts are joined with ". "; when all are empty the warning becomes empty and the strip
    // clears.
    auto lines = processor.restoreNotes;
    if (! processor.damagedProjectSounds.isEmpty())
        lines.add ("Damaged sound(s) in project: " + processor.damagedProjectSounds.joinIntoString (", "));
    if (! processor.missingSamples.isEmpty())
        lines.add ("Missing sample(s): " + processor.missingSamples.joinIntoString (", "));
    setWarning (lines.joinIntoString (". "));
}

juce::String TindraAudioProcessorEditor::soundsLeftOutText (int count)
{
    return "Project too large to hold every sound: " + juce::String (count) + " sound(s) kept as file paths only";
}

void TindraAudioProcessorEditor::refreshFromProcessor()
{
    drumTab.refreshSteps();
    samplesTab.refreshSlotLabels();
    arrangerTab.chainChanged();
    settingsTab.syncFromProcessor();
    showMissingSamplesWarning();
}

//==============================================================================
void TindraAudioProcessorEditor::PressWatcher::mouseDown (const juce::MouseEvent&)
{
    // The watcher is registered for every child, so any press in the window breaks undo merging.
    // It also gives the editor keyboard focus when no child holds it, so undo keys still reach
    // keyPressed.
    editor.processor.undoHistory.breakMerge();
    if (! editor.hasKeyboardFocus (true) && editor.isShowing())
        editor.grabKeyboardFocus();
}

bool TindraAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Command+Z undoes; Command+Shift+Z, Command+Y and Command+Shift+Y redo. Any combination with
    // Alt is passed on.
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();
    const bool z = code == 'Z' || code == 'z';
    const bool y = code == 'Y' || code == 'y';
    if (! (z || y))
        return false;

    // An open dialog has the window to itself.
    if (openDialog != nullptr)
        return true;

    if (z && ! mods.isShiftDown())
        undo();
    else
        redo();
    return true;
}

void TindraAudioProcessorEditor::undo()
{
    const auto name = processor.undoHistory.undo();
    if (name.isEmpty())
    {
        postMessage ("Nothing to undo");
        return;
    }
    refreshAfterUndo();
    postMessage ("Undo: " + name);
}

void TindraAudioProcessorEditor::redo()
{
    const auto name = processor.undoHistory.redo();
    if (name.isEmpty())
    {
        postMessage ("Nothing to redo");
        return;
    }
    refreshAfterUndo();
    postMessage ("Redo: " + name);
}

void TindraAudioProcessorEditor::refreshAfterUndo()
{
    // The warning names the files the slots now miss.
    processor.missingSamples.clear();
    // The missing list is rebuilt from every slot of every lane, holding file names only, each
    // listed once.
    auto& engine = processor.engine;
    for (int l = 0; l < numLanes; ++l)
        for (int j = 0; j < slotsPerLane; ++j)
            if (engine.isSlotMissing (l, j))
                processor.missingSamples.addIfNotAlreadyThere (
                    juce::File::createFileWithoutCheckingPath (engine.getSlotPath (l, j)).getFileName());

    drumTab.refreshSteps();
    drumTab.timerTick(); // lane shapes, polyrhythm, scene keys and slot buttons
    samplesTab.refreshSlotLabels();
    arrangerTab.chainChanged();
    settingsTab.syncFromProcessor();
    showMissingSamplesWarning();
}

//==============================================================================
void TindraAudioProcessorEditor::togglePlay()
{
    // The button follows the state the processor reports after the call, not the one requested.
    const bool play = ! processor.standalonePlaying.load();
    processor.setStandalonePlaying (play);
    const bool playing = processor.standalonePlaying.load();
    playButton.setButtonText (playing ? "Stop" : "Play");
    postHelpMessage (playing ? "Transport: Playing" : "Transport: Stopped", "action.play");
}

void TindraAudioProcessorEditor::tempoChanged (double value)
{
    // The tempo is clamped to 40..300 BPM before it is stored.
    processor.standaloneBpm.store (juce::jlimit (40.0, 300.0, value));
    postHelpMessage ("BPM: " + juce::String ((int) value), "action.bpm");
}

//==============================================================================
void TindraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getPalette().background);
}

// The content is scaled by the smaller of the two ratios so it fits entirely, then centred
// horizontally and kept at the top. For example, a window at nominal height that is 100 px wider
// than nominal gives scale 1 and an offset of 50.
void TindraAudioProcessorEditor::resized()
{
    const int nominalHeight = getNominalHeight();
    const int w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());
    const float scale = juce::jmin ((float) h / (float) nominalHeight, (float) w / (float) NominalWidth);
    const int scaledWidth = juce::roundToInt (scale * (float) NominalWidth);
    const int offset = juce::jmax (0, (w - scaledWidth) / 2);

    content.setTransform (juce::AffineTransform::scale (scale).translated ((float) offset, 0.0f));
    content.setBounds (0, 0, NominalWidth, nominalHeight);

    // Standalone adds a 32 px transport row, so the tabs start at 48 instead of 16 and the preset
    // row moves from 26 to 58. In the plug-in the transport controls get empty bounds.
    int presetRowY = 26;
    if (processor.isStandalone())
    {
        playButton.setBounds (16, 16, 70, 24);
        bpmLabel.setBounds (94, 16, 40, 24);
        bpmStepper.setBounds (134, 16, 90, 24);
        tabs.setBounds (0, 48, NominalWidth, 594);
        presetRowY = 58;
    }
    else
    {
        playButton.setBounds ({});
        bpmLabel.setBounds ({});
        bpmStepper.setBounds ({});
        tabs.setBounds (0, 16, NominalWidth, 594);
    }

    presetsLabel.setBounds (667, presetRowY, 52, 26);
    prevPresetButton.setBounds (725, presetRowY, 22, 26);
    presetBox.setBounds (753, presetRowY, 160, 26);
    nextPresetButton.setBounds (913, presetRowY, 22, 26);
    savePresetButton.setBounds (941, presetRowY, 55, 26);

    // The strip sits 52 px above the bottom of the nominal height.
    messageStrip.setBounds (16, nominalHeight - 52, 980, 36);
}

} // namespace tindra
