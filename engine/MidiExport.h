#pragma once

#include "engine/TindraAudioProcessor.h"

#include <vector>

namespace tindra
{

/** One note of the exported file, in quarter notes from the start of the render. */
struct ExportNote
{
    int lane = 0;
    int channel = 10;   // 1..16
    int note = 36;      // 0..127
    int velocity = 100; // 1..127
    double start = 0.0;
    double end = 0.0;
};

/** Ticks per quarter note of the exported file. */
constexpr int midiExportTicksPerQuarter = 960;

/** What an export plays: what the state says (the arranger chain when "drumarrangeron" is on,
    else the edited scene), or the edited scene whatever the arranger does. */
enum class ExportScope
{
    asPlayed,
    editedScene
};

/** Every hit the sequencer plays in the first lengthQN quarter notes from position 0, with the
    processor's current state: the arranger chain when "drumarrangeron" is on, else the edited
    scene in a loop. Each note starts exactly on its step (swing and polyrhythm included), where
    the engine starts the hit and sends its note, on the nearest sample. Channel, note and
    velocity follow the MIDI output: lanes set to channel Off or not audible (mute, solo) give no
    notes; a note lasts 50 ms at bpm, ended early by the lane's next note and by the end of the
    render. A step's repeats and nudge place its hits, and its chance whether it plays, as the
    clock does with the engine's seed. While playsOn, the sequencer goes on past the end, and
    the step after it may reach back with an early hit, as in a bounce; otherwise the notes
    are one pass on their own (a clip to loop). Sorted by lane, then time. */
std::vector<ExportNote> collectExportNotes (const TindraAudioProcessor& processor, double lengthQN,
                                            double bpm, double sampleRate,
                                            ExportScope scope = ExportScope::asPlayed, bool playsOn = true);

/** A format-1 file: a tempo track (name, 4/4, tempo) and one track per lane named after it. */
juce::MidiFile makeExportMidiFile (const std::vector<ExportNote>& notes, double bpm, double lengthQN);

/** One loop of a scene's longest lane, in quarter notes (16 steps with polyrhythm off). */
double sceneLoopLength (const DrumEngine& engine, int scene);

/** One pass through the arranger chain, in quarter notes. */
double chainLoopLength (const DrumEngine& engine);

} // namespace tindra
