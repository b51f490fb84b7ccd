#include "engine/MidiExport.h"
#include "engine/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace tindra
{

namespace
{
    /** Allowance for rounding when a step start meets the edge of a chain slot. */
    constexpr double edgeTolerance = 1.0e-9;

    /** A stretch of the timeline during which one scene plays. */
    struct Segment
    {
        double start = 0.0, end = 0.0;
        int scene = 0;
        double sceneStart = 0.0; // where this run of the scene began (the Sync phase origin)
    };

    /** The scenes from position 0 to lengthQN in the order the clock plays them. */
    std::vector<Segment> planSegments (const DrumEngine& engine, double lengthQN, ExportScope scope, bool playsOn)
    {
        std::vector<Segment> segments;
        const auto& p = engine.params;
        const int chainLength = juce::jmin (engine.chainLength.load(), maxChainSlots);

        if (scope == ExportScope::editedScene || p.get (p.arrangerOn) < 0.5f || chainLength <= 0)
        {
            const int scene = juce::jlimit (0, numScenes - 1, engine.editedScene.load());
            segments.push_back ({ 0.0, playsOn ? lengthQN + 1.0 : lengthQN, scene, 0.0 });
            return segments;
        }

        const double stepQN = engine.gridStepQN();
        double start = 0.0;

        // Up to the slot that follows the end, whose first step may reach back with an early hit.
        for (int i = 0; playsOn ? start <= lengthQN : start < lengthQN; i = (i + 1) % chainLength)
        {
            const double length = engine.chainSlotLength (i, stepQN);
            if (! (length > 0.0))
                break;

            const int scene = juce::jlimit (0, numScenes - 1, engine.chain[i].getScene());

            // Consecutive slots of one scene (also across the chain's wrap) are no scene change.
            const bool sameRun = ! segments.empty() && segments.back().scene == scene;
            segments.push_back ({ start, start + length, scene, sameRun ? segments.back().sceneStart : start });
            start += length;
        }

        return segments;
    }

    /** Mute and solo as the processor combines them. */
    void computeAudible (const ParameterRefs& p, bool* audible) noexcept
    {
        bool anySolo = false;
        for (int l = 0; l < numLanes; ++l)
            anySolo = anySolo || p.laneValue (l, LaneParam::solo) >= 0.5f;

        for (int l = 0; l < numLanes; ++l)
            audible[l] = anySolo ? p.laneValue (l, LaneParam::solo) >= 0.5f
                                 : p.laneValue (l, LaneParam::mute) < 0.5f;
    }
} // namespace

std::vector<ExportNote> collectExportNotes (const TindraAudioProcessor& processor, double lengthQN,
                                            double bpm, double sampleRate, ExportScope scope, bool playsOn)
{
    std::vector<ExportNote> notes;
    if (! (lengthQN > 0.0 && bpm > 0.0 && sampleRate > 0.0))
        return notes;

    const auto& engine = processor.engine;
    const auto& p = engine.params;

    const double stepQN = engine.gridStepQN();
    const float swing = p.get (p.swing);
    const bool poly = engine.polyrhythm.load();
    const bool sync = poly && engine.phaseSync.load();
    const double noteLengthQN = midiNoteLength (sampleRate) / sampleRate * bpm / 60.0;

    bool audible[numLanes];
    computeAudible (p, audible);

    const auto segments = planSegments (engine, lengthQN, scope, playsOn);

    for (int l = 0; l < numLanes; ++l)
    {
        // Routing exactly as the MIDI output reads it.
        const int channel = (int) juce::jlimit (-1.0f, 100.0f, p.laneValue (l, LaneParam::midiCh));
        if (! audible[l] || channel < 1)
            continue;

        const int note = juce::jlimit (0, 127, (int) juce::jlimit (-1.0f, 1000.0f, p.laneValue (l, LaneParam::midiNote)));
        const float laneGain = laneVolumeGain (p.laneValue (l, LaneParam::vol));
        const auto firstOfLane = notes.size();
        int entry = -1; // the steps the clock enters, counted as it counts them for chances

        for (const auto& segment : segments)
        {
            const int scene = segment.scene;
            const int count = poly ? juce::jlimit (1, maxSteps, engine.laneStepCounts[scene][l].load()) : 16;
            const int length = poly ? juce::jlimit (1, 16, engine.laneLengths[scene][l].load()) : 16;
            const double loop = length * stepQN;
            const double d = loop / count;

            // Sync counts the lane's loops from the start of the scene, Drift from position 0.
            const double origin = sync ? segment.sceneStart : 0.0;
            // Steps that begin after the end count only for their early hits.
            const double end = juce::jmin (segment.end, playsOn ? lengthQN + 0.5 * d : lengthQN);

            for (double m = std::floor ((segment.start - origin) / loop); origin + m * loop < end; m += 1.0)
            {
                for (int k = 0; k < count; ++k)
                {
                    const double t = origin + m * loop + stepStartOffset (k, count, d, swing);
                    if (t < segment.start - edgeTolerance || t >= end - edgeTolerance)
                        continue;

                    ++entry;
                    const int value = engine.steps[scene][l][k].load();
                    if (value == 0)
                        continue;

                    const auto attribute = [&] (StepAttribute a) {
                        return clampAttribute ((int) a, engine.stepAttributes[(int) a][scene][l][k].load());
                    };
                    if (! stepPlays (engine.chanceSeed.load(), entry, l, k, attribute (StepAttribute::chance)))
                        continue;

                    const float stepVolume = sanitise (engine.stepVolumes[scene][l][k].load(), 0.0f, 1.0f, 1.0f);
                    const int velocity = midiVelocity (laneGain, stepVolume);
                    const int repeats = attribute (StepAttribute::repeats), nudge = attribute (StepAttribute::nudge);
                    for (int j = 0; j < repeats; ++j)
                    {
                        // An early hit before the start plays on the first tick, as the clock plays it.
                        const double hit = juce::jmax (0.0, t + hitOffset (j, repeats, nudge, d));
                        if (hit < lengthQN - edgeTolerance)
                            notes.push_back ({ l, juce::jmin (channel, 16), note, velocity, hit, hit + noteLengthQN });
                    }
                }
            }
        }

        // A lane sounds one note at a time: the next hit, and the end of the render, cut it short.
        auto laneBegin = notes.begin() + (std::ptrdiff_t) firstOfLane;
        std::stable_sort (laneBegin, notes.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
        for (auto it = laneBegin; it != notes.end(); ++it)
        {
            const double next = (it + 1 != notes.end()) ? (it + 1)->start : lengthQN;
            it->end = juce::jmin (it->end, next, lengthQN);
        }
    }

    return notes;
}

juce::MidiFile makeExportMidiFile (const std::vector<ExportNote>& notes, double bpm, double lengthQN)
{
    const double ticks = midiExportTicksPerQuarter;
    const double endTick = std::round (juce::jmax (0.0, lengthQN) * ticks);

    auto at = [] (juce::MidiMessage message, double tick) {
        message.setTimeStamp (tick);
        return message;
    };

    juce::MidiFile file;
    file.setTicksPerQuarterNote (midiExportTicksPerQuarter);

    juce::MidiMessageSequence tempo;
    tempo.addEvent (at (juce::MidiMessage::textMetaEvent (3, "Tindra"), 0.0));
    tempo.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0));
    tempo.addEvent (at (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm)), 0.0));
    tempo.addEvent (at (juce::MidiMessage::endOfTrack(), endTick));
    file.addTrack (tempo);

    for (int l = 0; l < numLanes; ++l)
    {
        juce::MidiMessageSequence track;
        track.addEvent (at (juce::MidiMessage::textMetaEvent (3, LaneTable[(size_t) l].longName), 0.0));

        // Notes of a lane arrive in time order, so each note-off lands before a following
        // note-on at the same tick.
        for (const auto& n : notes)
        {
            if (n.lane != l)
                continue;

            track.addEvent (at (juce::MidiMessage::noteOn (n.channel, n.note, (juce::uint8) n.velocity), n.start * ticks));
            track.addEvent (at (juce::MidiMessage::noteOff (n.channel, n.note, (juce::uint8) 0), n.end * ticks));
        }

        track.addEvent (at (juce::MidiMessage::endOfTrack(), endTick));
        track.updateMatchedPairs();
        file.addTrack (track);
    }

    return file;
}

double sceneLoopLength (const DrumEngine& engine, int scene)
{
    scene = juce::jlimit (0, numScenes - 1, scene);
    int longest = 16;
    if (engine.polyrhythm.load())
    {
        longest = 1;
        for (int l = 0; l < numLanes; ++l)
            longest = juce::jmax (longest, juce::jlimit (1, 16, engine.laneLengths[scene][l].load()));
    }
    return longest * engine.gridStepQN();
}

double chainLoopLength (const DrumEngine& engine)
{
    const double stepQN = engine.gridStepQN();
    const int length = juce::jlimit (1, maxChainSlots, engine.chainLength.load());
    double total = 0.0;
    for (int i = 0; i < length; ++i)
        total += engine.chainSlotLength (i, stepQN);
    return total;
}

} // namespace tindra
