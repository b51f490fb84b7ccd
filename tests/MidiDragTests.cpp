#include "editor/TindraAudioProcessorEditor.h"
#include "engine/MidiExport.h"
#include "tests/support/EditorWithFolder.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/UiDriver.h"
#include "tools/render/RenderTool.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace tindra;

// The Grid page's MIDI handle: dragged out, it hands the desktop a Standard MIDI File of the
// edited scene (or, with Shift and the arranger on, of the chain); clicked, it saves one.
namespace
{
    enum { kick, snare, clap, closedHat, openHat, tom, perc, cymbal };

    struct Note
    {
        int track, tick, channel, note, velocity, offTick;
        bool operator== (const Note& o) const
        {
            return track == o.track && tick == o.tick && channel == o.channel && note == o.note && velocity == o.velocity
                   && offTick == o.offTick;
        }
    };

    std::ostream& operator<< (std::ostream& out, const Note& n)
    {
        return out << "{track " << n.track << ", tick " << n.tick << ", ch " << n.channel << ", note " << n.note
                   << ", vel " << n.velocity << ", off " << n.offTick << "}";
    }

    /** Every note of a format-1 file at 960 ticks per quarter note, as the framework reads it
        back; note-offs later than endTick are cut there. Empty when it is no such file. */
    std::vector<Note> readNotes (const juce::File& file, int endTick = std::numeric_limits<int>::max(), int* length = nullptr)
    {
        std::vector<Note> notes;
        juce::MidiFile midi;
        juce::FileInputStream in (file);
        int type = -1;
        if (! in.openedOk() || ! midi.readFrom (in, true, &type) || type != 1 || midi.getTimeFormat() != 960)
            return notes;

        if (length != nullptr)
            *length = juce::roundToInt (midi.getLastTimestamp());

        for (int t = 1; t < midi.getNumTracks(); ++t)
        {
            const auto* track = midi.getTrack (t);
            for (int i = 0; i < track->getNumEvents(); ++i)
            {
                const auto* e = track->getEventPointer (i);
                const int tick = juce::roundToInt (e->message.getTimeStamp());
                if (! e->message.isNoteOn() || tick >= endTick)
                    continue;
                const int off = e->noteOffObject != nullptr ? juce::roundToInt (e->noteOffObject->message.getTimeStamp()) : -1;
                notes.push_back ({ t, tick, e->message.getChannel(), e->message.getNoteNumber(), e->message.getVelocity(),
                                   juce::jmin (off, endTick) });
            }
        }
        return notes;
    }

    /** The real editor on the Grid page, a handle that records its drags, and a scratch folder. */
    struct DragRig : EditorWithFolder
    {
        DragRig() : EditorWithFolder (0, "tindra-midi-drag")
        {
            handle().performDrag = [this] (const juce::StringArray& files) { dragged.addArray (files); };
            pumpMessages();
        }

        DrumTab& grid() { return editor->getDrumTab(); }
        MidiDragHandle& handle() { return grid().getMidiHandle(); }

        void set (const juce::String& id, float value) { rig.set (id, value); }

        /** Press, move past the drag threshold and release, with or without Shift. */
        void gesture (bool move, bool shift)
        {
            auto& h = handle();
            const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | (shift ? juce::ModifierKeys::shiftModifier : 0));
            const juce::Point<float> down { 20.0f, 12.0f };
            auto event = [&] (juce::Point<float> at, bool wasDragged)
            {
                const auto now = juce::Time::getCurrentTime();
                return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                         juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                         juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                         juce::MouseInputSource::defaultTiltY, &h, &h, now, down, now, 1, wasDragged);
            };
            h.mouseDown (event (down, false));
            const auto end = move ? down.translated (30.0f, -40.0f) : down;
            if (move)
            {
                h.mouseDrag (event (down.translated (1.0f, 0.0f), false));   // within the threshold: still a click
                h.mouseDrag (event (end, true));
            }
            h.mouseUp (event (end, move));
        }

        /** Drags the handle out and returns the one file it handed over. */
        juce::File dragOut (bool shift = false)
        {
            dragged.clear();
            gesture (true, shift);
            EXPECT_EQ (dragged.size(), 1);
            return dragged.isEmpty() ? juce::File() : juce::File (dragged[0]);
        }

        /** What tindra-render --midi writes for the processor's state as it is now. */
        juce::File render (juce::StringArray extra)
        {
            const auto state = dir.getChildFile ("state.json");
            state.replaceWithText (juce::JSON::toString (rig.processor->captureState()));
            const auto out = dir.getChildFile ("render.mid");
            out.deleteFile();
            juce::StringArray args { "--state", state.getFullPathName(), "--midi", out.getFullPathName(), "--quiet" };
            args.addArray (extra);
            std::ostringstream o, e;
            EXPECT_EQ (runRenderTool (args, o, e, false), renderOk) << e.str();
            return out;
        }

        juce::StringArray dragged;
    };

    int ticks (double quarterNotes) { return juce::roundToInt (quarterNotes * midiExportTicksPerQuarter); }

    std::vector<int> ticksOfNote (const std::vector<Note>& notes, int midiNote)
    {
        std::vector<int> result;
        for (const auto& n : notes)
            if (n.note == midiNote)
                result.push_back (n.tick);
        return result;
    }
}

//==============================================================================
// The handle sits in the scene panel's free space beside the Scene label, at the nominal
// width, with and without the polyrhythm boxes, touching no other control.
TEST (MidiDragHandle, sitsInFreeSpaceOfTheScenePanelAndOverlapsNoControl)
{
    for (const bool poly : { false, true })
    {
        SCOPED_TRACE (poly ? "polyrhythm" : "grid");
        DragRig r;
        ASSERT_EQ (r.editor->getContent().getWidth(), TindraAudioProcessorEditor::NominalWidth);
        r.engine().polyrhythm = poly;
        r.grid().timerTick();
        auto& grid = r.grid();
        ASSERT_EQ (grid.getWidth(), TindraAudioProcessorEditor::NominalWidth);
        const auto handle = r.handle().getBounds();
        ASSERT_TRUE (r.handle().isVisible());
        ASSERT_GE (handle.getWidth(), 60);
        ASSERT_GE (handle.getHeight(), 20);

        // Inside the scene panel (x 16.., y 494..556), right of the "Scene" label.
        EXPECT_TRUE (juce::Rectangle<int> (16, 494, grid.getWidth() - 32, 62).reduced (4).contains (handle)) << handle.toString();
        EXPECT_GE (handle.getX(), grid.getGridLeft() - 156 + 52 + 4);

        // Clear of every control of the page, and of the scene keys and the halo of key 1.
        auto& selector = grid.getSceneSelector();
        for (int k = 0; k < SceneSelectorComponent::numKeys; ++k)
        {
            const auto key = selector.getKey (k).getBounds().translated (selector.getX(), selector.getY());
            EXPECT_FALSE (key.expanded (4).intersects (handle)) << "scene key " << k + 1;
        }
        // Every control, however deep in the page's pieces it sits.
        std::function<void (juce::Component&)> checkControls = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (child == &r.handle() || child == &selector || ! child->isVisible())
                    continue;
                if (child->getNumChildComponents() > 0)
                {
                    checkControls (*child);
                    continue;
                }
                const auto b = boundsIn (grid, *child);
                EXPECT_FALSE (b.intersects (handle)) << b.toString();
            }
        };
        checkControls (grid);

        // It is what a press there reaches.
        EXPECT_EQ (grid.getComponentAt (handle.getCentre()), &r.handle());
    }
}

//==============================================================================
// The dragged file of the edited scene holds the notes tindra-render writes for the same
// state: polyrhythm (Sync and Drift) and swing exact, one loop of the longest lane.
TEST (MidiDragHandle, draggedSceneMatchesTindraRenderForTheSameState)
{
    struct Case
    {
        const char* name;
        std::function<void (DragRig&)> setUp;
        double loopQN;
        juce::StringArray renderArgs;
    };

    auto everyStep = [] (DrumEngine& e, int scene, int lane, int count)
    {
        for (int k = 0; k < count; ++k)
            e.steps[scene][lane][k] = 1;
    };

    const std::vector<Case> cases = {
        { "16 steps, swing 0.5", [&] (DragRig& r)
          {
              r.set (ParamIds::swing, 0.5f);
              everyStep (r.engine(), 0, closedHat, 16);
              for (int k : { 0, 6, 10 })
                  r.engine().steps[0][kick][k] = 1;
              r.engine().stepVolumes[0][kick][6] = 0.4f;
          }, 4.0, { "--scene", "1", "--bars", "1" } },
        { "scene 5 at 1/8, swing 0.3", [&] (DragRig& r)
          {
              r.set (ParamIds::swing, 0.3f);
              r.set (ParamIds::rate, 2.0f);   // 1/8
              everyStep (r.engine(), 4, snare, 16);
              r.engine().setEditedScene (4);
          }, 8.0, { "--scene", "5", "--bars", "2" } },
        { "polyrhythm Drift, 5 over 4 and 7 over 12, swing 0.4", [&] (DragRig& r)
          {
              auto& e = r.engine();
              e.polyrhythm = true;
              e.phaseSync = false;
              r.set (ParamIds::swing, 0.4f);
              e.laneStepCounts[0][clap] = 5;
              e.laneLengths[0][clap] = 4;
              everyStep (e, 0, clap, 5);
              e.laneStepCounts[0][tom] = 7;
              e.laneLengths[0][tom] = 12;
              everyStep (e, 0, tom, 7);
              for (int l : { kick, snare, closedHat, openHat, perc, cymbal })
                  e.laneLengths[0][l] = 3;
              e.steps[0][kick][0] = 1;
          }, 3.0, { "--scene", "1", "--bars", "1" } },
        { "polyrhythm Sync, longest lane 16, 9 over 16 and 3 over 3", [&] (DragRig& r)
          {
              auto& e = r.engine();
              e.polyrhythm = true;
              e.phaseSync = true;
              e.laneStepCounts[0][perc] = 9;
              everyStep (e, 0, perc, 9);
              e.laneStepCounts[0][cymbal] = 3;
              e.laneLengths[0][cymbal] = 3;
              everyStep (e, 0, cymbal, 3);
          }, 4.0, { "--scene", "1", "--bars", "1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DragRig r;
        c.setUp (r);
        r.grid().timerTick();

        const auto file = r.dragOut();
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), MidiDragHandle::dragFolder());
        EXPECT_EQ (file.getFileName(), "Tindra Scene " + juce::String (r.engine().editedScene.load() + 1) + ".mid");

        int length = 0;
        const auto dragged = readNotes (file, std::numeric_limits<int>::max(), &length);
        EXPECT_EQ (length, ticks (c.loopQN)) << "one loop of the longest lane";
        ASSERT_FALSE (dragged.empty());

        // The render runs a whole number of bars from the same state; up to the loop's end it
        // holds the same notes, the last cut at the loop's end.
        const auto rendered = readNotes (r.render (c.renderArgs), ticks (c.loopQN));
        EXPECT_EQ (dragged, rendered);
        EXPECT_TRUE (r.editor->getMessageStrip().getText().startsWith ("MIDI drag: scene "));
    }
}

// Independent of both writers: where the notes must be.
TEST (MidiDragHandle, notesSitExactlyOnTheirSteps)
{
    DragRig r;
    auto& e = r.engine();
    r.set (ParamIds::swing, 0.5f);
    for (int k = 0; k < 16; ++k)
        e.steps[0][closedHat][k] = 1;
    e.polyrhythm = true;
    e.laneStepCounts[0][tom] = 3;
    e.laneLengths[0][tom] = 4;
    for (int k = 0; k < 3; ++k)
        e.steps[0][tom][k] = 1;
    r.grid().timerTick();

    const auto notes = readNotes (r.dragOut());

    // Sixteenths with swing 0.5: every odd one a 32nd late (60 ticks).
    std::vector<int> hats;
    for (int k = 0; k < 16; ++k)
        hats.push_back (240 * k + (k % 2 == 1 ? 60 : 0));
    EXPECT_EQ (ticksOfNote (notes, LaneTable[closedHat].defaultMidiNote), hats);

    // Three steps over one quarter note, looped four times in the bar, step 1 swung by half of
    // its own step: 0, 320 + 80, 640.
    std::vector<int> toms;
    for (int loop = 0; loop < 4; ++loop)
        for (int t : { 0, 400, 640 })
            toms.push_back (960 * loop + t);
    EXPECT_EQ (ticksOfNote (notes, LaneTable[tom].defaultMidiNote), toms);
}

//==============================================================================
// Shift while dragging, with the arranger on, exports one pass through the chain; without
// Shift, or with the arranger off, the edited scene.
TEST (MidiDragHandle, shiftWithTheArrangerOnExportsTheWholeChain)
{
    DragRig r;
    auto& e = r.engine();
    e.steps[0][kick][0] = 1;
    e.steps[1][snare][4] = 1;
    e.steps[2][closedHat][2] = 1;
    e.resetChain();
    e.setChainSlot (0, 0, 2);
    e.insertChainSlot (1, 2, 1);
    e.insertChainSlot (2, 1, 1);
    e.setEditedScene (1);
    r.set (ParamIds::arrangerOn, 1.0f);
    r.grid().timerTick();

    const auto chain = r.dragOut (true);
    EXPECT_EQ (chain.getFileName(), "Tindra Chain.mid");
    int length = 0;
    const auto chainNotes = readNotes (chain, std::numeric_limits<int>::max(), &length);
    EXPECT_EQ (length, ticks (16.0));
    EXPECT_EQ (ticksOfNote (chainNotes, LaneTable[kick].defaultMidiNote), (std::vector<int> { 0, ticks (4.0) }));
    EXPECT_EQ (ticksOfNote (chainNotes, LaneTable[closedHat].defaultMidiNote), (std::vector<int> { ticks (8.5) }));
    EXPECT_EQ (ticksOfNote (chainNotes, LaneTable[snare].defaultMidiNote), (std::vector<int> { ticks (13.0) }));
    EXPECT_EQ (chainNotes, readNotes (r.render ({ "--bars", "4" })));
    EXPECT_TRUE (r.editor->getMessageStrip().getText().startsWith ("MIDI drag: chain, 16 beats, 4 notes"));

    // Without Shift: the edited scene 2 alone, one bar.
    const auto scene = r.dragOut (false);
    EXPECT_EQ (scene.getFileName(), "Tindra Scene 2.mid");
    const auto sceneNotes = readNotes (scene, std::numeric_limits<int>::max(), &length);
    EXPECT_EQ (length, ticks (4.0));
    ASSERT_EQ (sceneNotes.size(), 1u);
    EXPECT_EQ (sceneNotes[0].tick, ticks (1.0));

    // Shift with the arranger off: still the scene.
    r.set (ParamIds::arrangerOn, 0.0f);
    EXPECT_EQ (readNotes (r.dragOut (true)), sceneNotes);
}

//==============================================================================
// A click asks where to save through the asynchronous dialog; its answer writes the file.
TEST (MidiDragHandle, aClickSavesThroughTheChooser)
{
    DragRig r;
    r.engine().steps[0][kick][0] = 1;
    r.engine().steps[0][kick][8] = 1;

    juce::FileChooser* launched = nullptr;
    std::function<void (const juce::FileChooser&)> completion;
    r.handle().launchChooser = [&] (juce::FileChooser& chooser, std::function<void (const juce::FileChooser&)> done)
    {
        launched = &chooser;
        completion = std::move (done);
    };

    r.gesture (false, false);
    EXPECT_TRUE (r.dragged.isEmpty()) << "a click drags nothing out";
    ASSERT_NE (launched, nullptr);
    EXPECT_EQ (launched, r.handle().getFileChooser());
    EXPECT_TRUE (r.editor->getMessageStrip().getText().startsWith ("Save MIDI: scene 1, 4 beats, 2 notes"));

    // Cancelled: nothing is written.
    completion (*launched);
    EXPECT_EQ (r.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A name without the extension gets ".mid"; the file is what a drag gives.
    r.handle().saveChosenFile (r.dir.getChildFile ("groove"), false);
    const auto saved = r.dir.getChildFile ("groove.mid");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (readNotes (saved), readNotes (r.dragOut()));
    EXPECT_EQ (r.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left behind";

    // A place that cannot be written warns and writes nothing.
    const auto blocker = r.dir.getChildFile ("file.txt");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    r.handle().saveChosenFile (blocker.getChildFile ("a.mid"), false);
    EXPECT_EQ (r.editor->getWarning(), "Could not save MIDI file: a.mid");
    EXPECT_FALSE (blocker.getChildFile ("a.mid").exists());

    // The dialog ending after the window closed does nothing.
    r.gesture (false, false);
    auto late = std::move (completion);
    r.editor.reset();
    juce::FileChooser stale ("Save MIDI file", r.dir.getChildFile ("late.mid"));
    late (stale);
    EXPECT_FALSE (r.dir.getChildFile ("late.mid").exists());
}
