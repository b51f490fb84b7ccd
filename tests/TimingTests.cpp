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
