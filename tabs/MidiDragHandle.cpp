/*
 * Turns the edited scene, or the arranger's whole chain with Shift, into a MIDI file that the user
 * either drags out of this handle or saves through a file dialog. makeExport gathers the notes and
 * names the file at each call, so both paths write the pattern as it is at that moment.
 * writeAtomically puts the bytes in place through a hidden temporary file. A press that moves 4 px
 * becomes a drag of a file written to a temporary folder, and a plain click opens the chooser.
 * Failures go to the page's warning, successes to its help line.
 */
#include "tabs/MidiDragHandle.h"
#include "editor/TindraLookAndFeel.h"
#include "engine/MidiExport.h"
#include "engine/TindraAudioProcessor.h"

namespace tindra
{

namespace
{
    /** How far the mouse moves before a press becomes a drag. */
    constexpr int dragThreshold = 4;

    juce::String beatsText (double quarterNotes)
    {
        // Rounds to hundredths and drops the decimals of whole counts: 16.0 gives "16 beats",
        // 3.333 gives "3.33 beats", and 1.0 gives "1 beat".
        const double rounded = std::round (quarterNotes * 100.0) / 100.0;
        return juce::String (rounded, rounded == std::floor (rounded) ? 0 : 2) + (rounded == 1.0 ? " beat" : " beats");
    }
} // namespace

MidiDragHandle::MidiDragHandle (TindraAudioProcessor& p, PageContext& c)
    : processor (p),
      context (c)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // mouseEnter and mouseExit repaint the hover outline themselves.
    setRepaintsOnMouseActivity (false);

    // performDrag and launchChooser are replaceable hooks; these defaults start an external file
    // drag and an asynchronous save dialog that warns before overwriting.
    performDrag = [this] (const juce::StringArray& files) {
        juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this);
    };

    launchChooser = [] (juce::FileChooser& chooser, std::function<void (const juce::FileChooser&)> done) {
        chooser.launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting,
                             std::move (done));
    };
}

MidiDragHandle::~MidiDragHandle()
{
    fileChooser.reset(); // an open dialog goes with the page; its completion never runs
}

//==============================================================================
MidiDragHandle::Export MidiDragHandle::makeExport (bool wholeChain) const
{
    const auto& engine = processor.engine;
    // The chain is exported only while the arranger is on; otherwise Shift still exports the
    // edited scene.
    const bool chain = wholeChain && engine.params.get (engine.params.arrangerOn) >= 0.5f;
    const int scene = juce::jlimit (0, numScenes - 1, engine.editedScene.load());

    // A host's tempo only reaches the audio thread: the file carries the standalone tempo or
    // 120 BPM, which sets its tempo mark and the 50 ms note lengths, not where the notes sit.
    const double bpm = processor.isStandalone() ? juce::jlimit (1.0, 999.0, processor.standaloneBpm.load()) : 120.0;
    // A sample rate that is not yet positive falls back to 48000 for note collection.
    const double rate = processor.sampleRate > 0.0 ? processor.sampleRate : 48000.0;
    const double lengthQN = chain ? chainLoopLength (engine) : sceneLoopLength (engine, scene);

    const auto notes = collectExportNotes (processor, lengthQN, bpm, rate,
                                           chain ? ExportScope::asPlayed : ExportScope::editedScene, false);

    Export result;
    result.midi = makeExportMidiFile (notes, bpm, lengthQN);
    result.numNotes = (int) notes.size();
    // For scene index 2 this gives "Tindra Scene 3.mid" and a description such as "scene 3, 16
    // beats, 5 notes".
    result.fileName = chain ? juce::String ("Tindra Chain.mid") : "Tindra Scene " + juce::String (scene + 1) + ".mid";
    result.description = (chain ? juce::String ("chain") : "scene " + juce::String (scene + 1))
        + ", " + beatsText (lengthQN) + ", " + juce::String (result.numNotes)
        + (result.numNotes == 1 ? " note" : " notes");
    return result;
}

bool MidiDragHandle::writeAtomically (const juce::MidiFile& midi, const juce::File& target)
{
    // The temporary file sits beside the target, so a failed write leaves an existing target as it
    // was; the inner scope closes the stream before the temporary replaces the target.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! midi.writeTo (out, 1))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

juce::File MidiDragHandle::dragFolder()
{
    // Names repeat, so a new drag of the same scene or chain rewrites the earlier copy here.
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Tindra MIDI");
}

juce::File MidiDragHandle::writeDragFile (bool wholeChain)
{
    const auto out = makeExport (wholeChain);
    const auto folder = dragFolder();
    const auto file = folder.getChildFile (out.fileName);

    if (! folder.createDirectory().wasOk() || ! writeAtomically (out.midi, file))
    {
        context.setWarning (*this, "Could not write MIDI file: " + file.getFullPathName());
        // An empty File fails the existsAsFile check in mouseDrag, so no drag starts.
        return {};
    }

    post ("MIDI drag: " + out.description);
    return file;
}

void MidiDragHandle::saveWithChooser (bool wholeChain)
{
    const auto out = makeExport (wholeChain);
    post ("Save MIDI: " + out.description);

    // Any chooser still held is dropped before the new one is made, so one dialog at a time is
    // kept.
    fileChooser.reset();
    fileChooser = std::make_unique<juce::FileChooser> (
        "Save MIDI file", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (out.fileName),
        "*.mid", true, false, nullptr);

    // The page may be gone when the dialog ends (the host closed the window).
    juce::Component::SafePointer<MidiDragHandle> safeThis (this);
    launchChooser (*fileChooser, [safeThis, wholeChain] (const juce::FileChooser& chooser) {
        if (auto* handle = safeThis.getComponent())
            handle->saveChosenFile (chooser.getResult(), wholeChain);
    });
}

void MidiDragHandle::saveChosenFile (const juce::File& target, bool wholeChain)
{
    // An empty path is what a cancelled dialog returns; nothing is then written or posted.
    if (target.getFullPathName().isEmpty())
        return;

    // Keeps a .mid or .midi extension and otherwise sets .mid: "groove" and "groove.txt" both
    // become "groove.mid".
    auto file = target.hasFileExtension ("mid;midi") ? target : target.withFileExtension ("mid");

    // The notes are those of the moment the file is written.
    const auto out = makeExport (wholeChain);
    if (file.isDirectory() || ! writeAtomically (out.midi, file))
    {
        context.setWarning (*this, "Could not save MIDI file: " + file.getFileName());
        return;
    }

    // Success clears a warning left by an earlier failed save or drag.
    context.setWarning (*this, {});
    post ("Saved " + file.getFileName() + ": " + out.description);
}

void MidiDragHandle::post (const juce::String& text)
{
    context.postHelpMessage (*this, text, "action.midiexport");
}

//==============================================================================
void MidiDragHandle::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void MidiDragHandle::mouseDrag (const juce::MouseEvent& e)
{
    // One drag per gesture: once it has started, later drag events are ignored until the next
    // press.
    if (dragStarted || e.getDistanceFromDragStart() < dragThreshold)
        return;

    dragStarted = true;
    // The Shift state at the moment the drag starts decides between chain and scene.
    const auto file = writeDragFile (e.mods.isShiftDown());
    if (file.existsAsFile() && performDrag != nullptr)
        performDrag ({ file.getFullPathName() });
}

void MidiDragHandle::mouseUp (const juce::MouseEvent& e)
{
    // Only a release that did not become a drag, counts as a click and lies inside the handle
    // opens the save dialog.
    if (! dragStarted && e.mouseWasClicked() && getLocalBounds().contains (e.getPosition()))
        saveWithChooser (e.mods.isShiftDown());
    dragStarted = false;
}

void MidiDragHandle::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void MidiDragHandle::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void MidiDragHandle::paint (juce::Graphics& g)
{
    const auto& p = paletteOf (*this);
    const auto r = getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (p.control);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (hovering ? p.accent : p.controlOutline);
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    // A grip of six dots says "drag me".
    g.setColour (p.textDim);
    // Two columns by three rows of dots, 4 px apart starting at x 9 and roughly centred
    // vertically; the label is trimmed 18 px from the left to clear them.
    const float gx = 9.0f, gy = (float) getHeight() * 0.5f - 5.0f;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            g.fillEllipse (gx + (float) col * 4.0f, gy + (float) row * 4.0f, 2.2f, 2.2f);

    g.setColour (p.text);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText ("MIDI", getLocalBounds().withTrimmedLeft (18), juce::Justification::centred, false);
}

} // namespace tindra
