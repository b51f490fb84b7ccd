/*
 * Tests for the processor's MIDI output and input, each driven through a ProcessorRig: a test sets
 * steps, lane parameters and transport on the rig, runs blocks with rig.process, then reads what
 * the block left in rig.midi. For output tests rig.midi is turned into Event lists and compared in
 * order, with runUntilMidi skipping quiet blocks. For input tests messages are put into rig.midi
 * before processing, and the test checks which lane voices start and that the buffer comes back
 * empty. The last test runs a long seeded random session through a NoteLedger to check that
 * note-ons and note-offs pair up.
 */
#include "tests/support/ProcessorRig.h"

#include <gtest/gtest.h>

using namespace tindra;

namespace
{
    // A MIDI message reduced to the fields the tests compare; note-offs carry velocity 0, so
    // expected lists never depend on the off velocity a writer chose.
    struct Event
    {
        bool on;
        int channel, note, velocity, sample;
        bool operator== (const Event& o) const
        {
            return on == o.on && channel == o.channel && note == o.note && velocity == o.velocity && sample == o.sample;
        }
    };

    std::ostream& operator<< (std::ostream& os, const Event& e)
    {
        return os << (e.on ? "on" : "off") << " ch" << e.channel << " n" << e.note << " v" << e.velocity << " @" << e.sample;
    }

    Event on (int channel, int note, int velocity, int sample = 0) { return { true, channel, note, velocity, sample }; }
    Event off (int channel, int note, int sample) { return { false, channel, note, 0, sample }; }

    // Lists the buffer in its own order; every message that is not a note-on, controllers
    // included, becomes an off entry with velocity 0.
    std::vector<Event> events (const juce::MidiBuffer& midi)
    {
        std::vector<Event> list;
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            list.push_back ({ m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.isNoteOn() ? (int) m.getVelocity() : 0,
                              metadata.samplePosition });
        }
        return list;
    }

    /** Runs blocks until one has MIDI output (or maxBlocks pass); returns the number of blocks run. */
    int runUntilMidi (ProcessorRig& rig, int blockSize, int maxBlocks)
    {
        for (int b = 1; b <= maxBlocks; ++b)
        {
            rig.process (blockSize);
            if (! rig.midi.isEmpty())
                return b;
        }
        return -1;
    }

    constexpr int kickNote = 36;   // lane 0's default MIDI note; its default channel is 10
}

//==============================================================================
TEST (MidiOut, noteLastsFiftyMillisecondsFromItsNoteOn)
{
    constexpr int blockSize = 512;
    ProcessorRig rig (48000.0, blockSize);
    rig.engine().steps[0][0][0] = 1;
    rig.head.playing = true;

    // Velocity 89 traced: fader 0.7 × 127 = 88.9, rounded. The on sits at sample 0 of the first
    // block.
    rig.process (blockSize);
    EXPECT_EQ (events (rig.midi), (std::vector<Event> { on (10, kickNote, 89) }));   // fader 0.7

    // 2400 samples of note: the off lands at 352 in the fourth block after, 2400 samples after the on.
    EXPECT_EQ (runUntilMidi (rig, blockSize, 20), 4);
    EXPECT_EQ (events (rig.midi), (std::vector<Event> { off (10, kickNote, 352) }));
}

TEST (MidiOut, channelAndVelocityFollowTheLane)
{
    struct Case { const char* name; float channel, vol, stepVolume; int expectedChannel, expectedVelocity; };
    // Velocity is lane vol × step volume × 127, e.g. 0.7 × 0.5 × 127 = 44.45 → 44; in the last
    // case 0.05 × 0.1 × 127 = 0.635 and 1 is expected. Channel 0 means the lane sends nothing at
    // all.
    const Case cases[] = {
        { "channel off", 0.0f, 0.7f, 1.0f, 0, 0 },
        { "channel 16", 16.0f, 1.0f, 1.0f, 16, 127 },
        { "full lane and step", 1.0f, 1.0f, 1.0f, 1, 127 },
        { "0.7 lane, half step", 3.0f, 0.7f, 0.5f, 3, 44 },
        { "quiet but never zero", 5.0f, 0.05f, 0.1f, 5, 1 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        ProcessorRig rig (48000.0, 512);
        rig.engine().steps[0][3][0] = 1;
        rig.engine().stepVolumes[0][3][0] = tc.stepVolume;
        rig.setLane (3, LaneParam::midiCh, tc.channel);
        rig.setLane (3, LaneParam::midiNote, 60.0f);
        rig.setLane (3, LaneParam::vol, tc.vol);
        rig.head.playing = true;
        rig.process (512);

        // With channel 0 the whole buffer must be empty, not merely lack a note-on.
        if (tc.expectedChannel == 0)
            EXPECT_TRUE (rig.midi.isEmpty());
        else
            EXPECT_EQ (events (rig.midi), (std::vector<Event> { on (tc.expectedChannel, 60, tc.expectedVelocity) }));
    }
}

TEST (MidiOut, silencedLaneSendsNoNoteOnButEndsItsSoundingNote)
{
    // 300 BPM at 1/32: a step every 1200 samples, so the second hit comes while the first note sounds.
    struct Case { const char* name; bool muteLane0, soloLane1; };
    // Each case changes mute or solo only after the first note is sounding, so the note-off must
    // still be sent even when the lane can no longer start notes.
    const Case cases[] = { { "audible", false, false }, { "muted", true, false }, { "another lane soloed", false, true } };

    constexpr int blockSize = 512;
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        ProcessorRig rig (48000.0, blockSize);
        rig.head.bpm = 300.0;
        // Rate 0 with 300 BPM: a quarter is 0.2 s = 9600 samples, so a 1/32 step is 1200 samples,
        // well inside the 2400-sample note length; the second hit therefore ends the first note
        // early.
        rig.set (ParamIds::rate, 0.0f);
        rig.engine().steps[0][0][0] = 1;
        rig.engine().steps[0][0][1] = 1;
        rig.head.playing = true;

        rig.process (blockSize);
        ASSERT_EQ (events (rig.midi), (std::vector<Event> { on (10, kickNote, 89) }));

        rig.setLane (0, LaneParam::mute, tc.muteLane0);
        rig.setLane (1, LaneParam::solo, tc.soloLane1);
        rig.setLane (0, LaneParam::midiCh, 4.0f);   // the sounding note keeps its channel

        // Step 1 begins at 1200 samples, at 176 in the block from 1024.
        EXPECT_EQ (runUntilMidi (rig, blockSize, 10), 2);
        if (tc.muteLane0 || tc.soloLane1)
            EXPECT_EQ (events (rig.midi), (std::vector<Event> { off (10, kickNote, 176) }));
        else
            EXPECT_EQ (events (rig.midi), (std::vector<Event> { off (10, kickNote, 176), on (4, kickNote, 89, 176) }));
    }
}

TEST (MidiOut, stoppingOrSwitchingOffEndsTheNoteAtOnce)
{
    struct Case { const char* name; bool stop, switchOff, standalone; };
    const Case cases[] = {
        { "transport stops", true, false, false },
        { "output switched off", false, true, false },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        ProcessorRig rig (48000.0, 512);
        rig.engine().steps[0][0][0] = 1;
        rig.head.playing = true;
        rig.process (512);
        // The second block stays empty because 1024 samples is still short of the 2400-sample note
        // length; the off must then name note 36, not the new 50.
        rig.setLane (0, LaneParam::midiNote, 50.0f);   // the sounding note keeps its number
        rig.process (512);
        ASSERT_TRUE (rig.midi.isEmpty());

        if (tc.stop)
            rig.head.playing = false;
        if (tc.switchOff)
            rig.set (ParamIds::midiOut, 0.0f);
        rig.process (512);
        // The off lands at sample 0 of the very next block rather than waiting out the note's
        // length, and nothing follows in the next ten blocks.
        EXPECT_EQ (events (rig.midi), (std::vector<Event> { off (10, kickNote, 0) }));
        EXPECT_EQ (runUntilMidi (rig, 512, 10), -1);
    }
}

TEST (MidiOut, standaloneSendsNothing)
{
    // The third argument builds the rig as standalone; the injected note-on and sixteen kick steps
    // must produce no output in any of 100 blocks, while lane 0's voice shows sound is still made.
    ProcessorRig rig (48000.0, 512, true);
    for (int k = 0; k < 16; ++k)
        rig.engine().steps[0][0][k] = 1;
    rig.processor->setStandalonePlaying (true);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, kickNote, (juce::uint8) 100), 0);

    EXPECT_EQ (runUntilMidi (rig, 512, 100), -1);
    EXPECT_TRUE (rig.engine().voices[0].isActive());
}

//==============================================================================
TEST (MidiIn, noteOnsPlayTheLanesWithThatNote)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        bool midiIn;
        // Bit l stands for lane l; 0x24 is lanes 2 and 5, the two given note 44 below, while 0x01
        // is lane 0 on its default note 36.
        int lanes;    // bit mask of lanes expected to play
        // Expected voice gain is the incoming velocity over 127.
        float gain;
        int inChannel = TindraAudioProcessor::omniChannel;   // the MIDI In channel setting
    };

    const Case cases[] = {
        { "kick note", juce::MidiMessage::noteOn (1, kickNote, (juce::uint8) 100), true, 0x01, 100.0f / 127.0f },
        { "any channel", juce::MidiMessage::noteOn (7, kickNote, (juce::uint8) 127), true, 0x01, 1.0f },
        { "shared note plays both lanes", juce::MidiMessage::noteOn (1, 44, (juce::uint8) 64), true, 0x24, 64.0f / 127.0f },
        { "velocity 0 is no note", juce::MidiMessage::noteOn (1, kickNote, (juce::uint8) 0), true, 0x00, 0.0f },
        { "note-off", juce::MidiMessage::noteOff (1, kickNote, (juce::uint8) 90), true, 0x00, 0.0f },
        { "controller", juce::MidiMessage::controllerEvent (1, kickNote, 100), true, 0x00, 0.0f },
        { "input off", juce::MidiMessage::noteOn (1, kickNote, (juce::uint8) 100), false, 0x00, 0.0f },
        { "on the chosen channel", juce::MidiMessage::noteOn (5, kickNote, (juce::uint8) 127), true, 0x01, 1.0f, 5 },
        { "on another channel", juce::MidiMessage::noteOn (6, kickNote, (juce::uint8) 127), true, 0x00, 0.0f, 5 },
        { "channel 16 only", juce::MidiMessage::noteOn (1, 44, (juce::uint8) 64), true, 0x00, 0.0f, 16 },
        { "channel 16", juce::MidiMessage::noteOn (16, 44, (juce::uint8) 64), true, 0x24, 64.0f / 127.0f, 16 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        // Live input must act whether the transport runs or not.
        for (const bool playing : { false, true })
        {
            SCOPED_TRACE (playing ? "playing" : "stopped");
            ProcessorRig rig (48000.0, 512);
            rig.setLane (2, LaneParam::midiNote, 44.0f);
            rig.setLane (5, LaneParam::midiNote, 44.0f);
            rig.set (ParamIds::midiIn, tc.midiIn ? 1.0f : 0.0f);
            rig.processor->midiInChannel.store (tc.inChannel);
            rig.head.playing = playing;
            rig.midi.addEvent (tc.message, 300);   // still starts at the first sample

            rig.process (512);
            for (int l = 0; l < numLanes; ++l)
            {
                const bool expected = (tc.lanes >> l) & 1;
                EXPECT_EQ (rig.engine().voices[l].isActive(), expected) << "lane " << l;
                if (expected)
                {
                    EXPECT_FLOAT_EQ (rig.engine().voices[l].gain, tc.gain);
                }
            }
            // Audio within the same block proves the note starts at once rather than waiting for a
            // step.
            EXPECT_EQ (rig.buffer.getMagnitude (0, 512) > 0.0f, tc.lanes != 0);   // heard at once
            EXPECT_TRUE (rig.midi.isEmpty());   // consumed, and live notes are never echoed
        }
    }
}

//==============================================================================
// Long random run: whatever happens to transport, position, lanes and switches,
// every note-on is ended by exactly one note-off on its own channel and note.
TEST (MidiOut, noNoteIsEverLeftHanging)
{
    ProcessorRig rig (48000.0, 512);
    auto& e = rig.engine();
    // A fixed seed makes every run repeat the same sequence, so a fault reported with its block
    // number can be reproduced.
    juce::Random random (20240611);

    for (int s = 0; s < 2; ++s)
        for (int l = 0; l < numLanes; ++l)
            for (int k = 0; k < maxSteps; ++k)
            {
                // About 60 % of steps are set, with random step volumes, across both scenes the
                // run switches between.
                e.steps[s][l][k] = random.nextInt (10) < 6 ? 1 : 0;
                e.stepVolumes[s][l][k] = random.nextFloat();
            }

    NoteLedger ledger;
    rig.head.playing = true;

    for (int b = 0; b < 2500; ++b)
    {
        auto chance = [&] (int percent) { return random.nextInt (100) < percent; };

        // Stopping is rare while playing (2 %) and restarting is likely while stopped (25 %), so
        // the transport runs most of the time but still stops often.
        if (rig.head.playing ? chance (2) : chance (25))
            rig.head.playing = ! rig.head.playing;
        if (chance (3))
            rig.head.ppq = random.nextDouble() * 32.0 - 2.0;   // loop jumps, often backwards
        if (chance (2))
            rig.set (ParamIds::midiOut, random.nextInt (4) != 0 ? 1.0f : 0.0f);
        if (chance (2))
            for (int l = 0; l < numLanes; ++l)
                rig.setLane (l, LaneParam::solo, 0.0f);
        if (chance (2))
            rig.head.bpm = 40.0 + random.nextDouble() * 400.0;
        if (chance (2))
            rig.set (ParamIds::rate, (float) random.nextInt (3));
        if (chance (2))
            e.setEditedScene (random.nextInt (2));
        if (chance (2))
            e.polyrhythm = random.nextBool();
        if (chance (10))
        {
            const int lane = random.nextInt (numLanes);
            switch (random.nextInt (5))
            {
                // Channel 0 is included, switching a lane's output off while it may have a note
                // sounding.
                case 0:  rig.setLane (lane, LaneParam::midiCh, (float) random.nextInt (17)); break;
                // Notes 34 to 41 keep lanes colliding on shared numbers and renumbering while
                // notes sound.
                case 1:  rig.setLane (lane, LaneParam::midiNote, (float) (34 + random.nextInt (8))); break;
                case 2:  rig.setLane (lane, LaneParam::mute, random.nextBool() ? 1.0f : 0.0f); break;
                case 3:  rig.setLane (lane, LaneParam::solo, random.nextInt (3) == 0 ? 1.0f : 0.0f); break;
                default: rig.setLane (lane, LaneParam::vol, random.nextFloat()); break;
            }
        }

        // Block sizes from 1 to 2048 move event boundaries around so note-offs fall across block
        // edges.
        const int n = 1 + random.nextInt (2048);
        rig.process (n);
        ledger.read (rig.midi, n);
        // Stops at the first fault so the report names the block that caused it.
        ASSERT_TRUE (ledger.firstFault.isEmpty()) << ledger.firstFault << " in block " << b;
    }

    // A final stopped block must close every note still sounding.
    rig.head.playing = false;
    rig.process (256);
    ledger.read (rig.midi, 256);

    EXPECT_TRUE (ledger.firstFault.isEmpty()) << ledger.firstFault;
    // More than 1000 note-ons shows the run produced real output rather than passing by sending
    // nothing.
    EXPECT_GT (ledger.noteOns, 1000);
    EXPECT_EQ (ledger.noteOns, ledger.noteOffs);
    EXPECT_EQ (ledger.stillSounding(), 0);
    // The processor's own record of sounding output notes must agree with the ledger that none are
    // left.
    for (const auto& note : rig.processor->midiOutNotes)
        EXPECT_FALSE (note.active);
}
