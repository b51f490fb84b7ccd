#pragma once

#include "tabs/PageContext.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tindra
{

class TindraAudioProcessor;

/** The "MIDI" handle of the Grid page. Dragged into a host or the file manager it drops a
    Standard MIDI File of the edited scene, one loop of its longest lane; with Shift held and
    the arranger on, of one pass through the chain. A click saves the same file through a
    file dialog instead. The notes come from the same writer as tindra-render's --midi. */
class MidiDragHandle : public juce::Component
{
public:
    MidiDragHandle (TindraAudioProcessor&, PageContext&);
    ~MidiDragHandle() override;

    /** What an export holds and what it is called. */
    struct Export
    {
        juce::MidiFile midi;
        juce::String fileName;    // "Tindra Scene 3.mid", "Tindra Chain.mid"
        juce::String description; // for the message strip
        int numNotes = 0;
    };

    /** The edited scene, or the chain when wholeChain is asked for and the arranger is on. */
    Export makeExport (bool wholeChain) const;

    /** Writes an export into the folder the drags come from, replacing the file of the same
        name; the written file, or a nonexistent one when writing failed. */
    juce::File writeDragFile (bool wholeChain);

    /** The click: asks where to save, and saves when the dialog ends. */
    void saveWithChooser (bool wholeChain);
    /** What the dialog's completion does (an empty path means cancelled). */
    void saveChosenFile (const juce::File& target, bool wholeChain);

    /** Starts the drag of the written file out of the window; replaceable so tests can stand
        in for the desktop. */
    std::function<void (const juce::StringArray& files)> performDrag;
    /** Opens the save dialog; replaceable so tests can stand in for the user. */
    std::function<void (juce::FileChooser&, std::function<void (const juce::FileChooser&)>)> launchChooser;

    /** Where the dragged files are written. */
    static juce::File dragFolder();

    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void post (const juce::String& text);
    static bool writeAtomically (const juce::MidiFile& midi, const juce::File& target);

    TindraAudioProcessor& processor;
    PageContext& context;
    std::unique_ptr<juce::FileChooser> fileChooser;
    bool dragStarted = false, hovering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDragHandle)
};

} // namespace tindra
