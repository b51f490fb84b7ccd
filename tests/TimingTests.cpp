// Sample-accurate timing: hits and their MIDI notes fall on the samples where their steps
// begin, whatever the host's block size, tempo changes and loop jumps.

#include "tests/support/ProcessorRig.h"
#include "tools/render/Bounce.h"
#include "engine/DspHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tindra;

namespace
{
    void setParameter (TindraAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A MIDI event of a render: absolute sample and the message's bytes. */
    struct TimedEvent
    {
        juce::int64 sample;
        std::vector<juce::uint8> bytes;
        bool operator== (const TimedEvent& o) const { return sample == o.sample && bytes == o.bytes; }
    };

    struct Render
    {
        juce::AudioBuffer<float> audio;
        std::vector<TimedEvent> events;
    };

    /** Plays a fresh processor, set up by setUp, for numSamples in blocks whose sizes nextBlock
        chooses, with a host transport that counts its position from the samples played. */
    Render render (const std::function<void (TindraAudioProcessor&)>& setUp, double bpm, double rate,
                   juce::int64 numSamples, const std::function<int()>& nextBlock)
    {
        TindraAudioProcessor p;
        setUp (p);
        FixedTempoPlayHead head (bpm, rate);
        p.setPlayHead (&head);
        p.prepareToPlay (rate, 8192);

        Render r;
        r.audio.setSize (2, (int) numSamples);
        juce::AudioBuffer<float> buffer (2, 8192);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);

        for (juce::int64 done = 0; done < numSamples;)
        {
            const int n = (int) juce::jmin ((juce::int64) nextBlock(), numSamples - done);
            buffer.setSize (2, n, false, false, true);
            head.setSamplePosition (done);
            midi.clear();
            p.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                r.audio.copyFrom (c, (int) done, buffer, c, 0, n);
            for (const auto m : midi)
                r.events.push_back ({ done + m.samplePosition,
                                      std::vector<juce::uint8> (m.data, m.data + m.numBytes) });
            done += n;
        }

        p.setPlayHead (nullptr);
        return r;
    }

    /** Polyrhythm in scenes 0 and 1, looped by a chain 0, 1, 1: odd counts over odd lengths,
        and a swing. */
    void polyrhythmGroove (TindraAudioProcessor& p, bool sync)
    {
        ASSERT_TRUE (p.presetStore.applyPresetById ("e5f6a7b8"));   // "Empty"
        auto& e = p.engine;
        e.polyrhythm = true;
        e.phaseSync = sync;
        setParameter (p, ParamIds::swing, 0.4f);
        setParameter (p, ParamIds::arrangerOn, 1.0f);

        constexpr int counts[numLanes] = { 3, 5, 7, 4, 9, 6, 11, 2 };
        constexpr int lengths[numLanes] = { 4, 3, 16, 5, 7, 16, 13, 3 };
        juce::Random random (1313);
        for (int s = 0; s < 2; ++s)
            for (int l = 0; l < numLanes; ++l)
            {
                e.laneStepCounts[s][l] = s == 0 ? counts[l] : counts[(l + 3) % numLanes];
                e.laneLengths[s][l] = s == 0 ? lengths[l] : lengths[(l + 5) % numLanes];
                for (int k = 0; k < maxSteps; ++k)
                {
                    e.steps[s][l][k] = random.nextInt (3) != 0 ? 1 : 0;
                    e.stepVolumes[s][l][k] = 0.3f + 0.7f * random.nextFloat();
                }
            }

        e.resetChain();
        e.setChainSlot (0, 0, 1);
        e.insertChainSlot (1, 1, 2);
        e.insertChainSlot (2, 0, 1);
    }
}

//==============================================================================
TEST (SampleAccurateClock, theSameGrooveWhateverTheHostsBlockSize)
{
    struct Groove
    {
        const char* name;
        std::function<void (TindraAudioProcessor&)> setUp;
    };

    const Groove grooves[] = {
        { "swung scene through lane and master EQ and the glue compressor", [] (TindraAudioProcessor& p)
          {
              ASSERT_TRUE (p.presetStore.applyPresetById ("5cf02b88"));   // "Lo-fi", swing 0.55
              setParameter (p, ParamIds::arrangerOn, 0.0f);
              p.engine.setEditedScene (1);
              setParameter (p, ParamIds::swing, 0.7f);
              setParameter (p, ParamIds::masterComp, 0.6f);
              setParameter (p, ParamIds::masterEqLow, 5.0f);
              setParameter (p, ParamIds::masterEqHigh, -4.0f);
              for (int l = 0; l < numLanes; ++l)
              {
                  setParameter (p, laneParamId (l, LaneParam::eqLow), 4.0f - (float) l);
                  setParameter (p, laneParamId (l, LaneParam::eqHigh), (float) l - 3.0f);
                  setParameter (p, laneParamId (l, LaneParam::pan), -0.6f + 0.15f * (float) l);
              }
          } },
        { "polyrhythm in Sync", [] (TindraAudioProcessor& p) { polyrhythmGroove (p, true); } },
        { "polyrhythm in Drift", [] (TindraAudioProcessor& p) { polyrhythmGroove (p, false); } },
        { "arranger chain", [] (TindraAudioProcessor& p) { ASSERT_TRUE (p.presetStore.applyPresetById ("289fe657")); } },   // "Latin 1"
    };

    // 133 BPM: step starts fall between samples, so every one of them is rounded.
    constexpr double rate = 48000.0, bpm = 133.0;
    const auto numSamples = renderLengthInSamples (8 * 4.0, bpm, rate);

    for (const auto& groove : grooves)
    {
        SCOPED_TRACE (groove.name);
        const auto reference = render (groove.setUp, bpm, rate, numSamples, [] { return 512; });
        ASSERT_GT (reference.audio.getMagnitude (0, (int) numSamples), 0.05f);
        ASSERT_GT (reference.events.size(), 100u);

        struct Blocks { const char* name; std::function<int()> next; };
        juce::Random random (4242);
        const Blocks blockings[] = {
            { "1", [] { return 1; } },
            { "7", [] { return 7; } },
            { "64", [] { return 64; } },
            { "128", [] { return 128; } },
            { "4096", [] { return 4096; } },
            { "8192", [] { return 8192; } },
            { "random", [&random] { return random.nextInt (3) == 0 ? 1 + random.nextInt (16) : 1 + random.nextInt (8192); } },
        };

        for (const auto& blocking : blockings)
        {
            SCOPED_TRACE (juce::String ("blocks of ") + blocking.name);
            const auto r = render (groove.setUp, bpm, rate, numSamples, blocking.next);

            float worst = 0.0f;
            int worstAt = -1;
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < (int) numSamples; ++n)
                    if (const float d = std::abs (r.audio.getSample (c, n) - reference.audio.getSample (c, n)); d > worst)
                    {
                        worst = d;
                        worstAt = n;
                    }
            EXPECT_LE (worst, 1.0e-6f) << "at sample " << worstAt;

            ASSERT_EQ (r.events.size(), reference.events.size());
            for (size_t i = 0; i < r.events.size(); ++i)
                ASSERT_EQ (r.events[i], reference.events[i]) << "event " << i << " at sample " << reference.events[i].sample;
        }
    }
}

//==============================================================================
TEST (SampleAccurateClock, everyHitStartsWithinASampleOfItsStep)
{
    // "1/32" at 300 BPM: a step lasts 0.125 quarter notes (1102.5 samples at 44.1 kHz),
    // far shorter than the host's 8192-sample blocks. Every step of lane 0 holds a hit of
    // a click that starts at full level on its first sample.
    constexpr int blockSize = 8192, blocks = 6;
    constexpr double bpm = 300.0, stepQN = 0.125;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float swing : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, swing " + juce::String (swing));
            ProcessorRig rig (rate, blockSize);
            rig.head.bpm = bpm;
            rig.set (ParamIds::rate, 0.0f);
            rig.set (ParamIds::swing, swing);
            for (int k = 0; k < 16; ++k)
                rig.engine().steps[0][0][k] = 1;
            rig.loadSound (0, 0, std::vector<float> (8, 1.0f), rate);
            rig.engine().steps[0][2][0] = 1;   // a silent clap on the loop's first step only
            rig.setLane (2, LaneParam::mute, 1.0f);
            rig.head.playing = true;

            std::vector<float> audio;
            std::vector<juce::int64> noteOns;
            std::vector<bool> clapFired;
            for (int b = 0; b < blocks; ++b)
            {
                rig.midi.clear();   // what it sent is no input
                rig.process (blockSize);
                audio.insert (audio.end(), rig.buffer.getReadPointer (0), rig.buffer.getReadPointer (0) + blockSize);
                const auto before = noteOns.size();
                for (const auto m : rig.midi)
                    if (m.getMessage().isNoteOn())
                        noteOns.push_back ((juce::int64) b * blockSize + m.samplePosition);
                EXPECT_GT (noteOns.size() - before, 1u);
                EXPECT_TRUE (rig.engine().stepFired[0]);
                clapFired.push_back (rig.engine().stepFired[2]);
            }

            std::vector<juce::int64> onsets;
            for (size_t n = 0; n < audio.size(); ++n)
                if (std::abs (audio[n]) > 0.01f && (n == 0 || std::abs (audio[n - 1]) <= 0.01f))
                    onsets.push_back ((juce::int64) n);

            // Where stepStartOffset puts every step, in samples.
            const double samplesPerQN = rate * 60.0 / bpm;
            std::vector<double> starts;
            for (int loop = 0;; ++loop)
            {
                for (int k = 0; k < 16; ++k)
                    starts.push_back ((loop * 16 * stepQN + stepStartOffset (k, 16, stepQN, swing)) * samplesPerQN);
                if (starts.back() >= (double) audio.size())
                    break;
            }
            while (! starts.empty() && starts.back() > (double) audio.size() - 1.0)
                starts.pop_back();

            ASSERT_EQ (onsets.size(), starts.size());
            for (size_t i = 0; i < onsets.size(); ++i)
                EXPECT_LE (std::abs ((double) onsets[i] - starts[i]), 1.0) << "hit " << i << " of step " << i % 16;
            EXPECT_EQ (noteOns, onsets);

            // stepFired tells every lane that fired anywhere in the block, not just at its last step.
            for (int b = 0; b < blocks; ++b)
            {
                bool loopStarts = false;
                for (size_t i = 0; i < starts.size(); i += 16)
                    loopStarts = loopStarts || std::floor (starts[i] / blockSize + 0.5 / blockSize) == b;
                EXPECT_EQ (clapFired[(size_t) b], loopStarts) << "block " << b;
            }
        }
}

//==============================================================================
namespace
{
    /** Lane 0 hits every sixteenth with a velocity that names the step (step k sends
        round (127 (k + 1) / 16) at full fader), so the MIDI output tells which steps played. */
    void countingPattern (ProcessorRig& rig)
    {
        rig.setLane (0, LaneParam::vol, 1.0f);
        for (int k = 0; k < 16; ++k)
        {
            rig.engine().steps[0][0][k] = 1;
            rig.engine().stepVolumes[0][0][k] = (float) (k + 1) / 16.0f;
        }
    }

    int stepOfVelocity (int velocity) { return juce::roundToInt (velocity * 16.0 / 127.0) - 1; }

    /** Note-ons of lane 0 in the last block: (sample in the block, step). */
    std::vector<std::pair<int, int>> steppedHits (const ProcessorRig& rig)
    {
        std::vector<std::pair<int, int>> hits;
        for (const auto m : rig.midi)
            if (m.getMessage().isNoteOn())
                hits.push_back ({ m.samplePosition, stepOfVelocity (m.getMessage().getVelocity()) });
        return hits;
    }
}

TEST (SampleAccurateClock, hostLoopJumpingBackEveryBarPlaysLikeAStraightRun)
{
    // One bar looped six times, against six bars played straight: a bar-long pattern sounds
    // the same. A host either splits its block at the loop's end or (like many) does not,
    // reporting the next block's position after the jump.
    struct Case { const char* name; bool splitAtLoop; int blockSize; };
    const Case cases[] = {
        { "blocks split at the loop end", true, 1000 },
        { "blocks across the loop end", false, 1000 },
        { "large blocks across the loop end", false, 8192 },
    };

    constexpr double rate = 48000.0;
    constexpr int barSamples = 96000, bars = 6;   // 120 BPM

    auto setUp = [] (ProcessorRig& rig)
    {
        auto& e = rig.engine();
        countingPattern (rig);
        for (int k : { 0, 6, 15 })
            e.steps[0][1][k] = 1;   // the snare, also on the bar's last step
        rig.setLane (1, LaneParam::midiCh, 2.0f);
        rig.head.playing = true;
    };

    struct Run { std::vector<TimedEvent> events; std::vector<float> audio; };
    auto play = [&] (bool looped, bool splitAtLoop, int blockSize)
    {
        ProcessorRig rig (rate, blockSize);
        setUp (rig);
        Run run;
        for (juce::int64 done = 0; done < (juce::int64) bars * barSamples;)
        {
            int n = (int) juce::jmin ((juce::int64) blockSize, (juce::int64) bars * barSamples - done);
            if (looped && splitAtLoop)
                n = juce::jmin (n, barSamples - (int) (done % barSamples));
            rig.head.ppq = (looped ? (double) (done % barSamples) : (double) done) / 24000.0;
            rig.midi.clear();
            rig.process (n);
            run.audio.insert (run.audio.end(), rig.buffer.getReadPointer (0), rig.buffer.getReadPointer (0) + n);
            for (const auto m : rig.midi)
                run.events.push_back ({ done + m.samplePosition, std::vector<juce::uint8> (m.data, m.data + m.numBytes) });
            done += n;
        }
        return run;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto straight = play (false, false, c.blockSize);
        const auto looped = play (true, c.splitAtLoop, c.blockSize);
        ASSERT_EQ (straight.events.size(), (size_t) bars * (16 + 3) * 2);   // each note ends before the next step
        ASSERT_EQ (looped.events.size(), straight.events.size());
        for (size_t i = 0; i < straight.events.size(); ++i)
            ASSERT_EQ (looped.events[i], straight.events[i]) << "event " << i;

        float worst = 0.0f;
        for (size_t n = 0; n < straight.audio.size(); ++n)
            worst = juce::jmax (worst, std::abs (looped.audio[n] - straight.audio[n]));
        EXPECT_LE (worst, 1.0e-6f);
    }
}

TEST (SampleAccurateClock, tempoChangingEveryBlockNeverDoublesOrMissesAStep)
{
    // A new tempo every block, blocks of random sizes. Hosts move their position by the tempo
    // they report, or (ramping inside a block, reporting its start) by up to 5 % more or less:
    // the steps still come one after another, each once, and every note ends.
    struct Case { const char* name; double drift; };
    const Case cases[] = { { "position follows the reported tempo", 0.0 }, { "position drifts from it", 0.05 } };

    constexpr double rate = 44100.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (rate, 4096);
        countingPattern (rig);
        rig.head.playing = true;
        juce::Random random (977);
        NoteLedger ledger;
        int expectedStep = 0, hits = 0, exactHits = 0;

        for (int b = 0; b < 3000; ++b)
        {
            const double bpm = 60.0 + random.nextDouble() * 240.0;
            const int n = random.nextInt (4) == 0 ? 1 + random.nextInt (32) : 1 + random.nextInt (4096);
            const double start = *rig.head.ppq, qnPerSample = bpm / 60.0 / rate;
            rig.head.bpm = bpm;
            rig.midi.clear();
            rig.process (n);
            rig.head.ppq = start + n * qnPerSample * (1.0 + c.drift * (2.0 * random.nextDouble() - 1.0));
            ledger.read (rig.midi, n);

            for (const auto& [sample, step] : steppedHits (rig))
            {
                ASSERT_EQ (step, expectedStep) << "block " << b << " at sample " << sample;
                expectedStep = (step + 1) % 16;
                ++hits;

                // On the sample nearest the start of a sixteenth.
                const double at = start + sample * qnPerSample, stepStart = std::round (at / 0.25) * 0.25;
                exactHits += std::abs ((stepStart - start) / qnPerSample - sample) <= 0.5 + 1.0e-6 ? 1 : 0;
            }
        }

        rig.head.playing = false;
        rig.process (64);
        ledger.read (rig.midi, 64);

        EXPECT_TRUE (ledger.firstFault.isEmpty()) << ledger.firstFault;
        EXPECT_EQ (ledger.stillSounding(), 0);
        EXPECT_EQ (ledger.noteOns, hits);
        EXPECT_GT (hits, 1000);
        if (c.drift == 0.0)
        {
            EXPECT_EQ (exactHits, hits);   // each on the sample nearest its step's start
        }
    }
}
