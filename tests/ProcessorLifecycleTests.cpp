/*
 * Drives the processor through host call sequences that do not follow the usual order: processing
 * before prepareToPlay, zero-length blocks, blocks far larger than announced, and releasing twice.
 * Each block's output must contain only finite samples. A play head marked as playing lets the
 * Default pattern sound. Further tests check that a note-on in an empty block still sounds in the
 * next block, that a mono output receives audio, and which output layouts and fixed plugin
 * properties are reported.
 */
#include "engine/TindraAudioProcessor.h"
#include "tests/support/FakePlayHead.h"

#include <gtest/gtest.h>

using namespace tindra;

namespace
{
    // A buffer with no channels or no samples passes, because the loops never run.
    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                if (! std::isfinite (buffer.getSample (c, n)))
                    return false;
        return true;
    }
}

TEST (ProcessorLifecycle, unusualHostCallOrdersAreSafe)
{
    TindraAudioProcessor processor;
    FakePlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);
    juce::MidiBuffer midi;

    // Before prepareToPlay, then a zero-length block, then blocks larger than announced.
    for (int size : { 256, 0, 1 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        // Called before prepareToPlay, the processor has no announced size or rate, yet each block
        // must still come back with finite samples.
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
    }

    processor.prepareToPlay (48000.0, 64);
    for (int size : { 64, 8192, 3, 0, 1000 })
    {
        juce::AudioBuffer<float> buffer (2, size);
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
        // Moving the fake play head by each block's length keeps the transport position
        // continuous. The 8192-sample block is 128 times the 64 announced to prepareToPlay.
        head.advance (size, 48000.0);
    }

    processor.releaseResources();
    // The second release follows the first with no prepare in between. Reading masterMeter
    // afterwards shows that release does not zero the level it holds.
    processor.releaseResources();

    // The first kick of the Default pattern was heard in the large block.
    EXPECT_GT (processor.masterMeter.load(), 0.0f);
}

TEST (ProcessorLifecycle, liveNotesInAnEmptyBlockStillSound)
{
    TindraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127), 0);
    processor.processBlock (empty, midi);
    // Even with no samples to render, the note-on must be taken out of the MIDI buffer. The snare
    // it starts is then heard in the next, full block.
    EXPECT_TRUE (midi.isEmpty());

    juce::AudioBuffer<float> buffer (2, 256);
    processor.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.01f);   // the snare, with the transport stopped
}

TEST (ProcessorLifecycle, monoOutputGetsTheMix)
{
    TindraAudioProcessor processor;
    FakePlayHead head;
    head.playing = true;
    processor.setPlayHead (&head);

    auto mono = processor.getBusesLayout();
    // Only output bus 0 is changed, and this happens before prepareToPlay, so the processor is
    // prepared for one channel.
    mono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout (mono));

    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // A level above 0.1 in the single channel shows the mix reaches it rather than being dropped
    // with the missing second channel.
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.1f);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (ProcessorLifecycle, busLayouts)
{
    TindraAudioProcessor processor;
    // Copies the processor's current layout and swaps only output bus 0, so each check varies the
    // main output alone.
    auto layoutWith = [&processor] (const juce::AudioChannelSet& set)
    {
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (0) = set;
        return layout;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    // Of the four layouts tried, only mono and stereo are accepted; 5.1 and quadraphonic are
    // refused.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::quadraphonic())));

    EXPECT_EQ (processor.getName(), "Tindra");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Tindra");
    // The processor reports a tail of zero seconds.
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}
