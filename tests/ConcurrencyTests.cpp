// The audio thread keeps rendering while the message thread edits everything it may edit.
// Run under ThreadSanitizer by tools/sanitizers.sh.

#include "engine/TindraAudioProcessor.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tindra;

namespace
{
    juce::File writeTestWav (const juce::File& folder, const juce::String& name, int numSamples, int channels)
    {
        auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> data (channels, numSamples);
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < numSamples; ++n)
                data.setSample (c, n, 0.5f * std::sin (0.05f * (float) n * (float) (c + 1)));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned) channels, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (data, 0, numSamples);
        return file;
    }
}

TEST (Concurrency, audioThreadRendersWhileTheMessageThreadEdits)
{
    TindraAudioProcessor processor;
    FakePlayHead head;
    head.playing = true;
    head.bpm = 140.0;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 256);

    // createTempFile yields an unused path, which is then made into a directory to hold both test
    // files.
    const auto folder = juce::File::createTempFile ("tindra-concurrency");
    folder.createDirectory();
    // Loads alternate at random between a 300-sample mono file and a 20000-sample stereo file, so
    // the sample a lane plays keeps changing shape and length.
    const auto shortWav = writeTestWav (folder, "short.wav", 300, 1);
    const auto longWav = writeTestWav (folder, "long.wav", 20000, 2);

    std::atomic<bool> stop { false };
    std::atomic<bool> badSample { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            midi.clear();
            // Each block also carries an incoming note-on, so MIDI input is handled alongside the
            // edits.
            midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 0);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 256; ++n)
                    if (! std::isfinite (buffer.getSample (c, n)))
                        badSample = true;
            // The fake head moves on by one block, so the sequencer keeps crossing step boundaries
            // while steps change under it.
            head.advance (256, 48000.0);
            ++blocks;
        }
    });

    auto& engine = processor.engine;
    juce::Random random (42);

    for (int round = 0; round < 60; ++round)
    {
        for (int i = 0; i < 50; ++i)
        {
            // Edits go straight to the engine's atomics from this thread: step values 0 to 4, step
            // counts 2 to 32 and lengths 3 to 16, across any scene, lane and step.
            const int scene = random.nextInt (numScenes), lane = random.nextInt (numLanes), step = random.nextInt (maxSteps);
            engine.steps[scene][lane][step].store (random.nextInt (5));
            engine.stepVolumes[scene][lane][step].store (random.nextFloat());
            engine.laneStepCounts[scene][lane].store (2 + random.nextInt (31));
            engine.laneLengths[scene][lane].store (3 + random.nextInt (14));
        }

        const int lane = random.nextInt (numLanes), slot = random.nextInt (slotsPerLane);
        engine.setLaneSampleSlot (lane, random.nextInt (4));
        engine.setPerStepMode (lane, random.nextBool());
        engine.loadSampleFile (lane, slot, random.nextBool() ? shortWav : longWav);
        engine.requestAudition (lane, slot);
        engine.setEditedScene (random.nextInt (numScenes));
        engine.polyrhythm.store (random.nextBool());
        engine.phaseSync.store (random.nextBool());
        engine.insertChainSlot (random.nextInt (8), random.nextInt (16), 1 + random.nextInt (8));
        if (random.nextBool())
            engine.removeChainSlot (random.nextInt (8));
        engine.resetSlotToDefault (random.nextInt (numLanes), random.nextInt (slotsPerLane));

        // Parameters are set with normalised 0 to 1 values, as a host would set them.
        processor.parameters.getParameter ("drumarrangeron")->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
        processor.parameters.getParameter ("drumsnareeqmid")->setValueNotifyingHost (random.nextFloat());
        processor.parameters.getParameter ("drummastercomp")->setValueNotifyingHost (random.nextFloat());
        processor.parameters.getParameter ("drumscene")->setValueNotifyingHost (random.nextFloat());

        // Every tenth round applies a preset and every fifteenth saves and restores the whole
        // state, both while blocks keep rendering.
        if (round % 10 == 0)
            processor.presetStore.applyPresetByIndex (random.nextInt (processor.presetStore.getPresets().size()));
        if (round % 15 == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        // Resetting the meters with exchange mimics an editor reading them while the audio thread
        // writes them.
        processor.laneMeters[lane].exchange (0.0f);
        processor.masterMeter.exchange (0.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // The audio thread is joined before the folder is deleted, so no block is still running once
    // the files are gone.
    stop = true;
    audio.join();
    folder.deleteRecursively();

    EXPECT_FALSE (badSample.load());
    EXPECT_GT (blocks.load(), 0);
}

TEST (Concurrency, standaloneTransportStartsAndStopsWhileRendering)
{
    // The wrapper type must be set before construction for isStandalone to be true; it is reset
    // afterwards so that later processors are created as ordinary plugins.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TindraAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_TRUE (processor.isStandalone());
    processor.prepareToPlay (48000.0, 128);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (! stop.load())
            processor.processBlock (buffer, midi);
    });

    for (int i = 0; i < 400; ++i)
    {
        // Even iterations start playback and odd ones stop it; the last iteration, 399, is odd, so
        // the processor ends stopped.
        processor.setStandalonePlaying (i % 2 == 0);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop = true;
    audio.join();

    // Stopped last: the next block rewinds, resets the clock and plays nothing.
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.standalonePosition.load(), 0.0);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    for (const auto& voice : processor.engine.voices)
        EXPECT_FALSE (voice.isActive());
}
