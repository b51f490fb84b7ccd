// The command-line bounce: audio, stems and MIDI export, and its failure handling.

#include "tools/render/Bounce.h"
#include "tools/render/Loudness.h"
#include "engine/MidiExport.h"
#include "tools/render/RenderTool.h"
#include "engine/DspHelpers.h"
#include "engine/ParameterLayout.h"
#include "engine/TindraAudioProcessor.h"
#include "tests/support/SampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace tindra;

namespace
{
    /** A scratch folder per test: in/ for fixtures, out/ for what the tool writes. */
    class RenderToolTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A random 64-bit hex suffix gives each test its own root under the temp folder.
            root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tindra-render-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            inDir = root.getChildFile ("in");
            outDir = root.getChildFile ("out");
            // An ASSERT in SetUp ends the test before its body runs if a folder cannot be made.
            ASSERT_TRUE (inDir.createDirectory().wasOk());
            ASSERT_TRUE (outDir.createDirectory().wasOk());
        }

        void TearDown() override { root.deleteRecursively(); }

        /** Runs the tool with {in} and {out} in the arguments replaced by the folders. */
        int run (juce::StringArray args)
        {
            // Both placeholders are replaced in every argument, including forms like "{out}/a.wav"
            // and paths several levels deep.
            for (auto& a : args)
                a = a.replace ("{in}", inDir.getFullPathName()).replace ("{out}", outDir.getFullPathName());
            std::ostringstream out, err;
            // The tool writes to the two string streams instead of the console. Standard output is
            // thrown away, and standard error is kept in errText for the checks and failure
            // messages.
            const int code = runRenderTool (args, out, err, false);
            errText = err.str();
            return code;
        }

        juce::File writeStateFile (const juce::String& name, const juce::var& state)
        {
            auto file = inDir.getChildFile (name);
            // Saves the state as JSON text, the form --state reads back.
            file.replaceWithText (juce::JSON::toString (state));
            return file;
        }

        juce::File root, inDir, outDir;
        std::string errText;
    };

    juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate, int& bitDepth)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // createReaderFor picks a reader from the registered basic formats. An unreadable file
        // gives an empty buffer and leaves the rate and depth arguments unchanged.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        // The two trailing trues read the reader's left and right channels into the buffer.
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        sampleRate = reader->sampleRate;
        bitDepth = (int) reader->bitsPerSample;
        return buffer;
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        double rate = 0.0;
        int bits = 0;
        return readWav (file, rate, bits);
    }

    /** Times (s) at which the level jumps: a 2 ms window whose peak is well above the one before. */
    std::vector<double> findOnsets (const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        // At 48 kHz the window is 96 samples. Each window's peak is compared with the peak of the
        // window just before it.
        const int window = (int) (sampleRate * 0.002);
        std::vector<double> onsets;
        float previous = 0.0f;
        for (int start = 0; start + window <= audio.getNumSamples(); start += window)
        {
            const float peak = audio.getMagnitude (start, window);
            // An onset needs a peak above 0.1 and above three times the previous window's peak, so
            // a decaying tail or quiet noise does not count.
            if (peak > 0.1f && peak > 3.0f * previous)
            {
                // The first sample of the window that rises above the level before it.
                int n = start;
                // Scans channel 0 only, for the first sample louder than the previous window's
                // peak. If none is found, n ends at the window's end.
                while (n < start + window && std::abs (audio.getSample (0, n)) <= previous)
                    ++n;
                // A rise less than 50 ms after the last onset is dropped, so a hit whose attack
                // spans two windows yields one time.
                if (onsets.empty() || n / sampleRate - onsets.back() > 0.05)
                    onsets.push_back (n / sampleRate);
            }
            // previous takes every window's peak, including windows that did not trigger.
            previous = peak;
        }
        return onsets;
    }

    struct ReadNote
    {
        int tick, channel, note, velocity, offTick;
    };

    /** Note-ons (with their note-off) of one track of a file written at 960 ticks per quarter. */
    std::vector<ReadNote> notesOfTrack (const juce::MidiFile& file, int track)
    {
        std::vector<ReadNote> notes;
        auto* sequence = file.getTrack (track);
        if (sequence == nullptr)
            return notes;

        for (int i = 0; i < sequence->getNumEvents(); ++i)
        {
            const auto* event = sequence->getEventPointer (i);
            if (! event->message.isNoteOn())
                continue;
            // An unpaired note-on gets offTick -1. Time stamps stay in file ticks, since nothing
            // here converts them to seconds.
            const int off = event->noteOffObject != nullptr ? juce::roundToInt (event->noteOffObject->message.getTimeStamp()) : -1;
            notes.push_back ({ juce::roundToInt (event->message.getTimeStamp()), event->message.getChannel(),
                               event->message.getNoteNumber(), event->message.getVelocity(), off });
        }
        return notes;
    }

    juce::String trackName (const juce::MidiFile& file, int track)
    {
        auto* sequence = file.getTrack (track);
        for (int i = 0; sequence != nullptr && i < sequence->getNumEvents(); ++i)
            if (sequence->getEventPointer (i)->message.isTrackNameEvent())
                return sequence->getEventPointer (i)->message.getTextFromTextMetaEvent();
        return {};
    }

    bool readMidi (const juce::File& file, juce::MidiFile& midi)
    {
        juce::FileInputStream in (file);
        int type = -1;
        // Passing true to readFrom creates note-offs for unmatched note-ons. The file must be type
        // 1, with one track for tempo and one per lane.
        return in.openedOk() && midi.readFrom (in, true, &type) && type == 1;
    }

    // With 960 ticks per quarter note, a position of 0.25 quarter notes gives tick 240.
    int tickOf (double quarterNotes) { return juce::roundToInt (quarterNotes * midiExportTicksPerQuarter); }

    /** The lane routing of "Default": channel 10, the lane's own note, volume 0.7. */
    int defaultVelocity (float stepVolume) { return midiVelocity (laneVolumeGain (0.7f), stepVolume); }

    void setParameter (TindraAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // convertTo0to1 maps a plain value into the parameter's range, so callers pass values such
        // as 0.5 for swing or 3 for a MIDI channel.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A polyrhythm fixture on "Empty": lane 0 has 3 steps over 3 grid steps (step 0 on), lane 1 has
        5 steps over 4 (steps 0, 1, 3, 4 on) with swing 0.5, in scenes 0 and 1; the chain plays
        scenes 0, 1, 1, a bar each. Scene 1 starts at 4.0 quarter notes, inside lane 0's Drift loop. */
    void makePolyrhythm (TindraAudioProcessor& p, bool sync)
    {
        ASSERT_TRUE (p.presetStore.applyPresetById ("e5f6a7b8"));   // "Empty"
        auto& e = p.engine;
        e.polyrhythm.store (true);
        // true gives the Sync behaviour and false gives Drift, as the polyrhythm test below
        // checks.
        e.phaseSync.store (sync);
        setParameter (p, ParamIds::swing, 0.5f);
        setParameter (p, ParamIds::arrangerOn, 1.0f);

        for (int s = 0; s < 2; ++s)
        {
            e.laneStepCounts[s][0].store (3);
            e.laneLengths[s][0].store (3);
            e.steps[s][0][0].store (1);
            e.laneStepCounts[s][1].store (5);
            e.laneLengths[s][1].store (4);
            for (int k : { 0, 1, 3, 4 })
                e.steps[s][1][k].store (1);
        }

        // The chain is rebuilt from a reset: scene 0 in slot 0, then scene 1 inserted at slots 1
        // and 2.
        e.resetChain();
        e.setChainSlot (0, 0, 1);
        e.insertChainSlot (1, 1, 1);
        e.insertChainSlot (2, 1, 1);
    }

    /** Quarter-note starts of one lane's exported notes. */
    std::vector<double> startsOfLane (const std::vector<ExportNote>& notes, int lane)
    {
        std::vector<double> starts;
        for (const auto& n : notes)
            if (n.lane == lane)
                starts.push_back (n.start);
        return starts;
    }
}

//==============================================================================
TEST_F (RenderToolTest, defaultBarGivesFourKicksInTheWavAndOnTheBeatInTheMidiFile)
{
    ASSERT_EQ (run ({ "--preset", "Default", "--bars", "1", "--bpm", "120", "--out", "{out}/a.wav",
                      "--midi", "{out}/a.mid", "--quiet" }), renderOk) << errText;

    double rate = 0.0;
    int bits = 0;
    const auto audio = readWav (outDir.getChildFile ("a.wav"), rate, bits);
    // With no rate or depth option, the tool writes 48 kHz, 24-bit audio.
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (bits, 24);
    ASSERT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (audio.getNumSamples(), 96000);   // one bar at 120 BPM: 2 s

    // Every kick on its beat, whatever the block size (the onset finder needs the
    // kick's attack, a few samples, to cross the tail of the one before).
    const auto onsets = findOnsets (audio, rate);
    ASSERT_EQ (onsets.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_GE (onsets[i], 0.5 * (double) i) << i;
        // Each onset must land at its beat, spaced 0.5 s apart at 120 BPM, or up to 0.5 ms late,
        // which is 24 samples at 48 kHz.
        EXPECT_LE (onsets[i], 0.5 * (double) i + 0.0005) << i;
    }

    juce::MidiFile midi;
    ASSERT_TRUE (readMidi (outDir.getChildFile ("a.mid"), midi));
    EXPECT_EQ (midi.getTimeFormat(), 960);
    // Track 0 comes first, and the lane tracks follow from index 1.
    ASSERT_EQ (midi.getNumTracks(), 1 + numLanes);

    juce::MidiMessageSequence tempo;
    midi.findAllTempoEvents (tempo);
    ASSERT_EQ (tempo.getNumEvents(), 1);
    // 120 BPM is 0.5 s per quarter note.
    EXPECT_NEAR (tempo.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5, 1.0e-9);
    juce::MidiMessageSequence signatures;
    midi.findAllTimeSigEvents (signatures);
    ASSERT_EQ (signatures.getNumEvents(), 1);
    int numerator = 0, denominator = 0;
    signatures.getEventPointer (0)->message.getTimeSignatureInfo (numerator, denominator);
    EXPECT_EQ (numerator, 4);
    EXPECT_EQ (denominator, 4);

    for (int l = 0; l < numLanes; ++l)
        EXPECT_EQ (trackName (midi, 1 + l), LaneTable[(size_t) l].longName);

    // 50 ms at 120 BPM is a tenth of a quarter note.
    const auto kicks = notesOfTrack (midi, 1);
    ASSERT_EQ (kicks.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        // The kicks fall on ticks 0, 960, 1920 and 2880, one per quarter note. Each note-off
        // follows 96 ticks later.
        EXPECT_EQ (kicks[(size_t) i].tick, 960 * i);
        EXPECT_EQ (kicks[(size_t) i].channel, 10);
        EXPECT_EQ (kicks[(size_t) i].note, 36);
        // The velocity of a full-volume step on a lane at the Default preset's volume of 0.7.
        EXPECT_EQ (kicks[(size_t) i].velocity, defaultVelocity (1.0f));
        EXPECT_EQ (kicks[(size_t) i].offTick, 960 * i + 96);
    }
    for (int l = 1; l < numLanes; ++l)
        EXPECT_TRUE (notesOfTrack (midi, 1 + l).empty()) << l;
}

TEST_F (RenderToolTest, swungArrangementSitsOnStepStarts)
{
    // "Funk": swing 0.15, four one-bar scenes in the chain.
    ASSERT_EQ (run ({ "--preset", "funk", "--bars", "5", "--bpm", "97", "--midi", "{out}/f.mid", "--quiet" }), renderOk) << errText;
    juce::MidiFile midi;
    ASSERT_TRUE (readMidi (outDir.getChildFile ("f.mid"), midi));

    TindraAudioProcessor reference;
    // The same Funk preset that the command line named, loaded in-process to build the expected
    // notes.
    ASSERT_TRUE (reference.presetStore.applyPresetById ("995f1d09"));
    const auto& e = reference.engine;
    const float swing = e.params.get (e.params.swing);
    ASSERT_GT (swing, 0.1f);

    bool anyOffBeat = false;
    for (int l = 0; l < numLanes; ++l)
    {
        std::multiset<std::pair<int, int>> expected, actual;   // tick, velocity
        // Five bars over a four-scene chain: bar 4 plays scene 0 again, hence bar % 4.
        for (int bar = 0; bar < 5; ++bar)
            for (int k = 0; k < 16; ++k)
                if (e.steps[bar % 4][l][k].load() != 0)
                {
                    // bar * 4.0 is the bar's start in quarter notes. stepStartOffset places step k
                    // within the bar, with 16 steps of 0.25 quarter notes each and the preset's
                    // swing applied.
                    expected.insert ({ tickOf (bar * 4.0 + stepStartOffset (k, 16, 0.25, swing)),
                                       midiVelocity (laneVolumeGain (e.params.laneValue (l, LaneParam::vol)),
                                                     e.stepVolumes[bar % 4][l][k].load()) });
                    // Records whether any odd step is on, so the comparison also covers swung
                    // positions.
                    anyOffBeat = anyOffBeat || (k % 2) == 1;
                }

        for (const auto& n : notesOfTrack (midi, 1 + l))
        {
            actual.insert ({ n.tick, n.velocity });
            EXPECT_EQ (n.note, LaneTable[(size_t) l].defaultMidiNote);
        }

        // Multisets compare counts as well as values, so a doubled or dropped note fails even when
        // every tick that appears is right.
        EXPECT_EQ (actual, expected) << LaneTable[(size_t) l].longName;
    }
    EXPECT_TRUE (anyOffBeat);
}

TEST (RenderMidiExport, polyrhythmSyncCountsFromTheSceneAndDriftFromZero)
{
    // Lane 0 loops every 0.75 quarter notes; scene 1 plays from 4.0 to 12.0 in two slots.
    TindraAudioProcessor p;
    // In scene 0's bar, lane 0 restarts every 0.75 quarter notes: 0, 0.75 and so on up to 3.75,
    // before scene 1 begins at 4.0.
    const std::vector<double> scene0 { 0.0, 0.75, 1.5, 2.25, 3.0, 3.75 };

    makePolyrhythm (p, true);
    auto expected = scene0;
    for (double t = 4.0; t < 12.0; t += 0.75)   // one run of scene 1: no new origin at 8.0
        expected.push_back (t);
    EXPECT_EQ (startsOfLane (collectExportNotes (p, 12.0, 120.0, 48000.0), 0), expected);

    // Drift keeps counting lane 0's loop from zero through the scene change. 3.75 + 0.75 = 4.5 is
    // therefore the first start inside scene 1.
    makePolyrhythm (p, false);
    expected = scene0;
    for (double t = 4.5; t < 12.0; t += 0.75)
        expected.push_back (t);
    EXPECT_EQ (startsOfLane (collectExportNotes (p, 12.0, 120.0, 48000.0), 0), expected);

    // Lane 1: five steps over one quarter note with swing 0.5; step 4 is unpaired.
    const double d = 0.2;
    // Swing 0.5 moves step 1 from 0.2 to 0.25 and step 3 from 0.6 to 0.65. Step 4 has no partner
    // step, so it stays at 0.8.
    const std::vector<double> lane1 { 0.0, 1.25 * d, 3.0 * d + 0.25 * d, 4.0 * d };
    // A render of one quarter note holds only lane 1's first loop of five steps.
    const auto starts = startsOfLane (collectExportNotes (p, 1.0, 120.0, 48000.0), 1);
    ASSERT_EQ (starts.size(), lane1.size());
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_NEAR (starts[i], lane1[i], 1.0e-12) << i;
}

TEST (RenderMidiExport, agreesWithTheClockAndMidiOutputOfTheEngine)
{
    // The engine's own MIDI output, run with large blocks, must send the same notes on the
    // samples nearest the exported ones: the bounced WAV and the MIDI file agree to the sample.
    struct Case
    {
        const char* name;
        std::function<void (TindraAudioProcessor&)> setUp;
        double bpm;
    };

    const Case cases[] = {
        { "Funk", [] (TindraAudioProcessor& p) { p.presetStore.applyPresetById ("995f1d09"); }, 97.0 },
        { "Jazz (eighths, two-bar slots)", [] (TindraAudioProcessor& p) { p.presetStore.applyPresetById ("b9d24eb6"); }, 140.0 },
        { "polyrhythm Sync", [] (TindraAudioProcessor& p) { makePolyrhythm (p, true); }, 120.0 },
        { "polyrhythm Drift", [] (TindraAudioProcessor& p) { makePolyrhythm (p, false); }, 120.0 },
        { "chances, repeats and nudges across loop ends and slots", [] (TindraAudioProcessor& p)
          {
              ASSERT_TRUE (p.presetStore.applyPresetById ("e5f6a7b8"));   // "Empty"
              auto& m = p.engine.patterns;
              const auto set = [&m] (int scene, int lane, int step, int chance, int repeats, int nudge)
              {
                  m.setStep (scene, lane, step, 1);
                  m.setStepAttribute (scene, lane, step, StepAttribute::chance, chance);
                  m.setStepAttribute (scene, lane, step, StepAttribute::repeats, repeats);
                  m.setStepAttribute (scene, lane, step, StepAttribute::nudge, nudge);
              };
              set (0, 0, 0, 100, 1, -50);
              set (0, 0, 8, 100, 3, 0);
              for (int k = 0; k < 16; k += 2)
                  set (0, 3, k, 50, 1, 0);
              set (0, 1, 4, 100, 1, 25);
              set (0, 1, 12, 100, 2, 20);
              set (1, 0, 0, 100, 1, -50);
              set (1, 1, 2, 100, 4, 0);
              set (1, 1, 10, 100, 4, -10);
              for (int k = 1; k < 16; k += 2)
                  set (1, 6, k, 30, 1, -25);
              p.engine.resetChain();
              p.engine.setChainSlot (0, 0, 1);
              p.engine.insertChainSlot (1, 1, 1);
              setParameter (p, ParamIds::arrangerOn, 1.0f);
          }, 131.0 },
        { "muted and channel Off lanes", [] (TindraAudioProcessor& p)
          {
              p.presetStore.applyPresetById ("8875a11f");   // "Techno 1"
              setParameter (p, laneParamId (3, LaneParam::mute), 1.0f);
              setParameter (p, laneParamId (1, LaneParam::midiCh), 0.0f);
              setParameter (p, laneParamId (0, LaneParam::midiCh), 3.0f);
              setParameter (p, laneParamId (0, LaneParam::vol), 0.4f);
          }, 124.0 },
    };

    constexpr double rate = 48000.0;
    // A 4096-sample block holds many notes, so their offsets within a block are checked, not only
    // block starts.
    constexpr int block = 4096;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TindraAudioProcessor p;
        c.setUp (p);

        // 24 quarter notes, six four-beat bars, long enough to cross the scene changes in the
        // chained cases.
        const double lengthQN = 24.0;
        const auto exported = collectExportNotes (p, lengthQN, c.bpm, rate);
        ASSERT_FALSE (exported.empty());

        // The play head gives a fixed tempo. The loop sets its sample position before every block.
        FixedTempoPlayHead head (c.bpm, rate);
        p.setPlayHead (&head);
        p.prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        std::map<std::pair<int, int>, std::vector<std::pair<juce::int64, int>>> sent;   // (channel, note) -> (sample, velocity)
        const auto numSamples = renderLengthInSamples (lengthQN, c.bpm, rate);
        for (juce::int64 done = 0; done < numSamples; done += block)
        {
            head.setSamplePosition (done);
            // The last block is cut to what is left of numSamples. The trailing true lets setSize
            // avoid reallocating, and the old content is not kept.
            buffer.setSize (2, (int) juce::jmin ((juce::int64) block, numSamples - done), false, false, true);
            p.processBlock (buffer, midi);
            for (const auto m : midi)
                if (m.getMessage().isNoteOn())
                    sent[{ m.getMessage().getChannel(), m.getMessage().getNoteNumber() }].push_back ({ done + m.samplePosition, m.getMessage().getVelocity() });
            // Cleared after each block, so the next block's MIDI does not also hold this block's
            // notes.
            midi.clear();
        }
        p.setPlayHead (nullptr);

        std::map<std::pair<int, int>, std::vector<ExportNote>> expected;
        for (const auto& n : exported)
            expected[{ n.channel, n.note }].push_back (n);

        // Both maps must have the same (channel, note) keys. A key in only one of them, such as a
        // note from a muted lane, fails here.
        ASSERT_EQ (sent.size(), expected.size());
        for (const auto& [key, notes] : expected)
        {
            const auto& engineNotes = sent[key];
            ASSERT_EQ (engineNotes.size(), notes.size()) << "channel " << key.first << " note " << key.second;
            for (size_t i = 0; i < notes.size(); ++i)
            {
                // At 120 BPM and 48 kHz, a note at 1.5 quarter notes is 1.5 × 0.5 s × 48000 =
                // 36000 samples. The engine must send it within half a sample of that.
                const double exact = notes[i].start * 60.0 / c.bpm * rate;
                EXPECT_NEAR ((double) engineNotes[i].first, exact, 0.5 + 1.0e-6) << i;
                EXPECT_EQ (engineNotes[i].second, notes[i].velocity) << i;
            }
        }
    }
}

TEST_F (RenderToolTest, sceneOptionLoopsOneSceneWithTheArrangerOff)
{
    TindraAudioProcessor p;
    RenderOptions options;
    options.preset = "Funk";
    // Scene 3 on the command line is read below as steps[2], so the option counts scenes from 1.
    options.scene = 3;
    ASSERT_TRUE (loadRenderInput (p, options).wasOk());
    // Choosing a scene turns the arranger off, so the chain does not move on to other scenes.
    EXPECT_LT (p.engine.params.get (p.engine.params.arrangerOn), 0.5f);

    const auto notes = collectExportNotes (p, 8.0, 120.0, 48000.0);
    const float swing = p.engine.params.get (p.engine.params.swing);
    std::multiset<std::pair<int, double>> expected, actual;
    // 8.0 quarter notes is two bars, and the one scene loops in both.
    for (int bar = 0; bar < 2; ++bar)
        for (int l = 0; l < numLanes; ++l)
            for (int k = 0; k < 16; ++k)
                if (p.engine.steps[2][l][k].load() != 0)
                    expected.insert ({ l, bar * 4.0 + stepStartOffset (k, 16, 0.25, swing) });
    for (const auto& n : notes)
        actual.insert ({ n.lane, n.start });
    EXPECT_EQ (actual, expected);
}

TEST_F (RenderToolTest, stemsAddUpToTheMixBeforeANeutralMasterBus)
{
    // "Techno 1" with a strip on every setting: quieter lanes (no clipping), a pan, an EQ,
    // a mute. Its master bus is neutral.
    TindraAudioProcessor p;
    ASSERT_TRUE (p.presetStore.applyPresetById ("8875a11f"));
    for (int l = 0; l < numLanes; ++l)
        setParameter (p, laneParamId (l, LaneParam::vol), 0.5f);
    setParameter (p, laneParamId (3, LaneParam::pan), -0.8f);
    setParameter (p, laneParamId (0, LaneParam::eqLow), 6.0f);
    setParameter (p, laneParamId (1, LaneParam::eqHigh), -9.0f);
    setParameter (p, laneParamId (4, LaneParam::mute), 1.0f);
    writeStateFile ("techno.json", p.captureState());

    ASSERT_EQ (run ({ "--state", "{in}/techno.json", "--bars", "4", "--rate", "44100", "--block", "300",
                      "--out", "{out}/mix.wav", "--stems", "{out}/stems", "--midi", "{out}/mix.mid", "--quiet" }), renderOk) << errText;

    const auto mix = readWav (outDir.getChildFile ("mix.wav"));
    ASSERT_EQ (mix.getNumChannels(), 2);
    const float mixPeak = mix.getMagnitude (0, mix.getNumSamples());
    ASSERT_GT (mixPeak, 0.05f);
    ASSERT_LT (mixPeak, 0.99f);

    juce::AudioBuffer<float> sum (2, mix.getNumSamples());
    sum.clear();
    for (int l = 0; l < numLanes; ++l)
    {
        // A stem's name is its lane number from 1 in two digits, a space, and the lane's long
        // name: lane 3 is "04 Closed Hat.wav".
        const auto name = juce::String::formatted ("%02d ", l + 1) + LaneTable[(size_t) l].longName + ".wav";
        const auto stem = readWav (outDir.getChildFile ("stems").getChildFile (name));
        ASSERT_EQ (stem.getNumSamples(), mix.getNumSamples()) << name;

        const float peak = stem.getMagnitude (0, stem.getNumSamples());
        // Lane 4 is the muted one, and lanes 0 to 3 must be audible. Any remaining lanes are only
        // added to the sum, whatever their level.
        if (l == 4)
        {
            EXPECT_EQ (peak, 0.0f) << "a muted lane's stem is silent";
        }
        else if (l <= 3)
        {
            EXPECT_GT (peak, 0.01f) << name;
        }

        for (int c = 0; c < 2; ++c)
            sum.addFrom (c, 0, stem, c, 0, stem.getNumSamples());
    }

    // The panned hat leans left in its stem.
    const auto hats = readWav (outDir.getChildFile ("stems/04 Closed Hat.wav"));
    // The pan of -0.8 leaves channel 0 at more than twice the peak of channel 1.
    EXPECT_GT (hats.getMagnitude (0, 0, hats.getNumSamples()), 2.0f * hats.getMagnitude (1, 0, hats.getNumSamples()));

    // 24-bit rounding of nine files and the rounding of a flat master equaliser.
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < mix.getNumSamples(); ++n)
            worst = juce::jmax (worst, std::abs (sum.getSample (c, n) - mix.getSample (c, n)));
    EXPECT_LT (worst, 2.0e-5f);

    juce::MidiFile midi;
    ASSERT_TRUE (readMidi (outDir.getChildFile ("mix.mid"), midi));
    // Track 1 + 4 belongs to the muted lane 4, and track 1 + 3 to the panned hat lane.
    EXPECT_TRUE (notesOfTrack (midi, 1 + 4).empty()) << "a muted lane sends no notes";
    EXPECT_FALSE (notesOfTrack (midi, 1 + 3).empty());
}

TEST_F (RenderToolTest, failuresExplainInOneLineAndLeaveNoFiles)
{
    // A JSON object cut short, a JSON array, and a plain file used where a folder is expected. The
    // count check below requires all three to survive every case.
    inDir.getChildFile ("bad.json").replaceWithText ("{ \"params\": ");
    inDir.getChildFile ("array.json").replaceWithText ("[1, 2, 3]");
    inDir.getChildFile ("file.txt").replaceWithText ("not a folder");

    struct Case
    {
        juce::StringArray args;
        const char* expectedText;
        int code;
    };

    // Bad options give renderBadCommandLine, and unusable inputs or outputs give renderFailed.
    // expectedText is a fragment the message must contain.
    const Case cases[] = {
        { { "--preset", "No Such Groove", "--out", "{out}/a.wav" }, "unknown preset", renderFailed },
        { { "--state", "{in}/missing.json", "--out", "{out}/a.wav" }, "cannot read state file", renderFailed },
        { { "--state", "{in}/bad.json", "--out", "{out}/a.wav" }, "not a Tindra state", renderFailed },
        { { "--state", "{in}/array.json", "--out", "{out}/a.wav" }, "not a Tindra state", renderFailed },
        { { "--bars", "abc", "--out", "{out}/a.wav" }, "--bars", renderBadCommandLine },
        { { "--bars", "2.5", "--out", "{out}/a.wav" }, "--bars", renderBadCommandLine },
        { { "--bpm", "0", "--out", "{out}/a.wav" }, "--bpm", renderBadCommandLine },
        { { "--bpm", "nan", "--out", "{out}/a.wav" }, "--bpm", renderBadCommandLine },
        { { "--rate", "1000000", "--out", "{out}/a.wav" }, "--rate", renderBadCommandLine },
        { { "--block", "0", "--out", "{out}/a.wav" }, "--block", renderBadCommandLine },
        { { "--scene", "17", "--out", "{out}/a.wav" }, "--scene", renderBadCommandLine },
        { { "--bars", "--out", "{out}/a.wav" }, "--bars", renderBadCommandLine },
        { { "--out" }, "--out", renderBadCommandLine },
        { { "--loud", "--out", "{out}/a.wav" }, "unknown option", renderBadCommandLine },
        { { "--preset", "Funk", "--state", "{in}/bad.json", "--out", "{out}/a.wav" }, "not both", renderBadCommandLine },
        { { "--preset", "Funk" }, "nothing to write", renderBadCommandLine },
        { { "--out", "{out}/no/such/folder/a.wav" }, "cannot write", renderFailed },
        { { "--out", "{out}/a.wav", "--midi", "{in}/file.txt/a.mid" }, "cannot write", renderFailed },
        { { "--out", "{out}/a.wav", "--stems", "{in}/file.txt" }, "it is a file", renderFailed },
        { { "--midi", "{out}/a.mid", "--stems", "{in}/file.txt/stems" }, "cannot create", renderFailed },
        { { "--out", "{out}" }, "it is a folder", renderFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        EXPECT_EQ (run (c.args), c.code);
        // rfind from position 0 matches only at the start, so the message must begin with the
        // tool's prefix.
        EXPECT_EQ (errText.rfind ("tindra-render: ", 0), 0u) << errText;
        EXPECT_NE (errText.find (c.expectedText), std::string::npos) << errText;
        // Exactly one newline means the whole explanation is a single line.
        EXPECT_EQ (std::count (errText.begin(), errText.end(), '\n'), 1) << errText;
        // out must stay empty, so a failing run leaves no partial WAV, MIDI file or stem folder.
        // in must still hold its three files.
        EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (inDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
    }
}

TEST (RenderOptionsParsing, readsEveryOptionInBothForms)
{
    RenderOptions o;
    // Mixes the --name=value and --name value forms. The value after "=" keeps its space, and -q
    // sets quiet.
    ASSERT_TRUE (parseRenderOptions ({ "--preset=Techno 1", "--bars", "8", "--bpm=124.5", "--rate", "44100",
                                       "--block=64", "--scene", "16", "--out", "a.wav", "--midi=a.mid",
                                       "--stems", "s", "-q" }, o).wasOk());
    EXPECT_EQ (o.preset, "Techno 1");
    EXPECT_EQ (o.bars, 8);
    EXPECT_EQ (o.bpm, 124.5);
    EXPECT_EQ (o.sampleRate, 44100);
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_EQ (o.scene, 16);
    EXPECT_EQ (o.outFile, "a.wav");
    EXPECT_EQ (o.midiFile, "a.mid");
    EXPECT_EQ (o.stemsDir, "s");
    EXPECT_TRUE (o.quiet);
}

//==============================================================================
TEST (RenderLoudness, integratedLoudnessFollowsTheRecommendation)
{
    // Stereo programmes made of tone bursts at 997 Hz: (left amplitude, right amplitude, seconds).
    struct Part { float left, right; double seconds; };
    struct Case { const char* name; std::vector<Part> parts; double rate, lufs; float peak; };

    // After 5 s of tone, the three 400 ms blocks that straddle a change hold 3/4, 2/4 and 1/4
    // of it: beside 47 whole blocks of tone they count as 1.5 blocks more.
    const double straddled = 10.0 * std::log10 (48.5 / 50.0);

    // Half amplitude is a quarter of the power. Equal times at power 1 and 0.25 average to 0.625,
    // which is 10·log10(0.625), about -2.04 dB below -20.
    const Case cases[] = {
        { "-20 dBFS on both sides", { { 0.1f, 0.1f, 5.0 } }, 48000.0, -20.0, 0.1f },
        { "the same at 44.1 kHz", { { 0.1f, 0.1f, 5.0 } }, 44100.0, -20.0, 0.1f },
        { "full scale on one side", { { 1.0f, 0.0f, 5.0 } }, 48000.0, -3.01, 1.0f },
        { "silence is gated out", { { 0.1f, 0.1f, 5.0 }, { 0.0f, 0.0f, 5.0 } }, 48000.0, -20.0 + straddled, 0.1f },
        { "a part 26 dB down is gated out", { { 0.1f, 0.1f, 5.0 }, { 0.005f, 0.005f, 5.0 } }, 48000.0, -20.0 + straddled, 0.1f },
        { "a part 6 dB down counts", { { 0.1f, 0.1f, 5.0 }, { 0.05f, 0.05f, 5.0 } }, 48000.0,
          -20.0 + 10.0 * std::log10 ((1.0 + 0.25) / 2.0), 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoudnessMeter meter (c.rate);
        constexpr int block = 1000;
        juce::AudioBuffer<float> buffer (2, block);
        long long n = 0;
        for (const auto& part : c.parts)
        {
            // llround turns each part's length into whole samples: 5 s at 44.1 kHz is 220500.
            const long long end = n + (long long) std::llround (part.seconds * c.rate);
            while (n < end)
            {
                // Fills at most 1000 frames per call. count tells the meter how many frames of the
                // final, shorter block are valid.
                const int count = (int) juce::jmin ((long long) block, end - n);
                for (int i = 0; i < count; ++i)
                {
                    // The phase uses the running index n + i, so the sine continues without a jump
                    // across blocks and parts.
                    const float s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (double) (n + i) / c.rate);
                    buffer.setSample (0, i, part.left * s);
                    buffer.setSample (1, i, part.right * s);
                }
                meter.process (buffer, count);
                n += count;
            }
        }

        EXPECT_NEAR (meter.integratedLufs(), c.lufs, 0.05);
        EXPECT_NEAR (meter.samplePeak(), c.peak, 1.0e-4f);
    }

    LoudnessMeter silence (48000.0);
    juce::AudioBuffer<float> zeros (2, 48000);
    zeros.clear();
    silence.process (zeros, 48000);
    // Silence gives a loudness and a peak in dB that are not finite numbers.
    EXPECT_FALSE (std::isfinite (silence.integratedLufs()));
    EXPECT_FALSE (std::isfinite (silence.samplePeakDb()));
}

//==============================================================================
TEST (SystemPresetLevels, everyPresetLeavesHeadroomAndTheGenresMatchInLoudness)
{
    // 16 bars at 120 BPM with the master as every system preset sets it (level 1, no EQ,
    // no compressor): no preset peaks above -1 dBFS, and stepping through the genres does
    // not jump in level.
    constexpr double rate = 48000.0, bpm = 120.0;
    const auto numSamples = renderLengthInSamples (16 * 4.0, bpm, rate);

    TindraAudioProcessor listing;
    const int numSystem = listing.presetStore.numSystemPresets;
    ASSERT_EQ (numSystem, 26);   // the 22, the two groove presets, the two that shape their sounds

    // quietest starts at 0 and loudest at -100, so the first groove replaces both as long as its
    // value lies between them.
    double quietest = 0.0, loudest = -100.0, techno = 0.0;
    for (int i = 0; i < numSystem; ++i)
    {
        const auto& entry = listing.presetStore.getPresets()[(size_t) i];
        SCOPED_TRACE (entry.name);

        // A new processor for each preset, so no setting from the previous preset stays applied.
        TindraAudioProcessor p;
        ASSERT_TRUE (p.presetStore.applyPresetByIndex (i));
        EXPECT_EQ (p.engine.params.get (p.engine.params.masterVol), 1.0f);
        EXPECT_EQ (p.engine.params.get (p.engine.params.masterComp), 0.0f);

        LoudnessMeter meter (rate);
        // Renders the preset in blocks of 512 and feeds the meter. A failed render stops the test.
        ASSERT_TRUE (bounce (p, bpm, rate, 512, numSamples, {}, {}, &meter).wasOk());
        EXPECT_LE (meter.samplePeakDb(), -1.0);

        if (i < 2)
            continue;   // "Default" and "Empty" are starting points, not grooves

        const double lufs = meter.integratedLufs();
        quietest = juce::jmin (quietest, lufs);
        loudest = juce::jmax (loudest, lufs);
        if (entry.name == "Techno 1")
            techno = lufs;
    }

    EXPECT_LE (loudest - quietest, 3.0);
    EXPECT_LE (loudest - techno, 1.5);
    EXPECT_LE (techno - quietest, 2.5);
}

TEST_F (RenderToolTest, theSameSeedGivesTheSameBounceAndAnotherSeedAnother)
{
    // Hats on every sixteenth at 50 %: which of them play is all the seed decides.
    TindraAudioProcessor p;
    ASSERT_TRUE (p.presetStore.applyPresetById ("8875a11f"));   // "Techno 1"
    for (int s = 0; s < numScenes; ++s)
        for (int k = 0; k < 16; ++k)
        {
            p.engine.patterns.setStep (s, 3, k, 1);
            p.engine.patterns.setStepAttribute (s, 3, k, StepAttribute::chance, 50);
        }
    const auto stateFile = writeStateFile ("chance.json", p.captureState());

    // Each bounce writes a WAV, a MIDI file and a stem folder named after it. Any seed arguments
    // come last.
    auto bounce = [&] (const juce::String& name, const juce::StringArray& seed)
    {
        juce::StringArray args { "--state", stateFile.getFullPathName(), "--bars", "2", "--quiet",
                                 "--out", "{out}/" + name + ".wav", "--midi", "{out}/" + name + ".mid", "--stems", "{out}/" + name };
        args.addArray (seed);
        EXPECT_EQ (run (args), renderOk) << errText;
    };
    bounce ("default", {});
    bounce ("seed7", { "--seed", "7" });
    // The same seed with a 97-sample block, to show that block size does not change which hats
    // play.
    bounce ("seed7again", { "--seed", "7", "--block", "97" });
    bounce ("seed8", { "--seed", "8" });

    auto same = [this] (const juce::String& a, const juce::String& b)
    {
        // Compares the WAV and MIDI files byte for byte, then only the closed-hat stem, the lane
        // the chances were set on.
        for (const auto* name : { ".wav", ".mid" })
            if (! outDir.getChildFile (a + name).hasIdenticalContentTo (outDir.getChildFile (b + name)))
                return false;
        return outDir.getChildFile (a).getChildFile ("04 Closed Hat.wav")
            .hasIdenticalContentTo (outDir.getChildFile (b).getChildFile ("04 Closed Hat.wav"));
    };
    EXPECT_TRUE (same ("seed7", "seed7again")) << "the WAV, the MIDI file and the stems, at any block size";
    EXPECT_FALSE (same ("seed7", "seed8"));
    EXPECT_FALSE (same ("default", "seed7"));

    // A seed of 0 and a seed that is not a number are both refused.
    EXPECT_NE (run ({ "--seed", "0", "--out", "{out}/x.wav" }), renderOk);
    EXPECT_NE (run ({ "--seed", "many", "--out", "{out}/x.wav" }), renderOk);
}

// A host's saved project carries its user sounds; the bounce plays them where the files are gone.
TEST_F (RenderToolTest, aStateBouncesTheSoundsItCarriesWhenTheirFilesAreGone)
{
    const auto hit = inDir.getChildFile ("Hit.wav");
    // A decaying sine, with channel c shifting the phase. 11025 frames is 0.25 s at 44.1 kHz.
    ASSERT_TRUE (writeTestWav (hit, 2, 44100.0, 16, 11025, [] (int c, int i) {
        return (float) (std::sin (i * 0.05 + c) * std::exp (-i / 2000.0));
    }));

    juce::MemoryBlock block;
    {
        TindraAudioProcessor processor;
        ASSERT_TRUE (processor.engine.loadSampleFile (0, 0, hit));
        processor.engine.setLaneSampleSlot (0, 0);
        // The processor goes out of scope after the save, so only project.json links the two
        // bounces.
        processor.getStateInformation (block);
    }
    ASSERT_TRUE (inDir.getChildFile ("project.json").replaceWithData (block.getData(), block.getSize()));

    // Exit code 0 is expected here, the literal value where the other tests use renderOk.
    ASSERT_EQ (run ({ "--state", "{in}/project.json", "--bars", "1", "--out", "{out}/with-file.wav" }), 0);
    ASSERT_TRUE (hit.deleteFile());
    ASSERT_EQ (run ({ "--state", "{in}/project.json", "--bars", "1", "--out", "{out}/without-file.wav" }), 0);
    // No message mentioning a missing file may appear once the file is gone.
    EXPECT_EQ (errText.find ("missing"), std::string::npos) << errText;

    const auto withFile = readWav (outDir.getChildFile ("with-file.wav"));
    const auto withoutFile = readWav (outDir.getChildFile ("without-file.wav"));
    ASSERT_GT (withFile.getMagnitude (0, withFile.getNumSamples()), 0.05f);
    ASSERT_EQ (withFile.getNumSamples(), withoutFile.getNumSamples());
    // Exact equality on every sample: the carried copy must render exactly as the file did.
    for (int c = 0; c < withFile.getNumChannels(); ++c)
        for (int n = 0; n < withFile.getNumSamples(); ++n)
            ASSERT_EQ (withFile.getSample (c, n), withoutFile.getSample (c, n)) << "channel " << c << " sample " << n;
}
