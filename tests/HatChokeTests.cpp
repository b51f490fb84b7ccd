#include "editor/TindraAudioProcessorEditor.h"
#include "presets/PresetStore.h"
#include "tests/support/ProcessorRig.h"

#include <gtest/gtest.h>

using namespace tindra;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int stepSamples = 6000;                 // a sixteenth at 120 BPM
    constexpr int fadeSamples = 240;                  // 5 ms at 48 kHz
    constexpr int chokeAt = 2 * stepSamples;          // the closed hat's hit on step 3
    constexpr int bounceLength = 4 * stepSamples;

    /** A steady tone of half scale, a second long: an open hat that would ring on. At 201 Hz
        it is at its crest when the closed hat comes, where cutting it dead would click most. */
    std::vector<float> ringingTone()
    {
        std::vector<float> s ((size_t) rate);
        for (size_t n = 0; n < s.size(); ++n)
            s[n] = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 201.0f * (float) n / (float) rate);
        return s;
    }

    /** A short click for the closed hat. */
    std::vector<float> click() { return std::vector<float> (200, 0.3f); }

    /** One bar's start of an open hat on step 1 and a closed hat on step 3, bounced with
        the open hat's strip output tapped on its own. */
    struct ChokeBounce
    {
        explicit ChokeBounce (int blockSize = 512) : rig (rate, blockSize), block (blockSize)
        {
            rig.loadSound (openHatLane, 0, ringingTone(), rate);
            rig.loadSound (closedHatLane, 0, click(), rate);
            rig.engine().steps[0][openHatLane][0] = 1;
            rig.engine().steps[0][closedHatLane][2] = 1;
            rig.engine().chokeHats = true;
            rig.head.playing = true;
        }

        void render()
        {
            mix.setSize (2, bounceLength);
            mix.clear();
            openHat.assign ((size_t) bounceLength, 0.0f);
            std::vector<float> right ((size_t) bounceLength, 0.0f);
            LaneMixer::LaneTaps taps;
            taps.channels[openHatLane][0] = openHat.data();
            taps.channels[openHatLane][1] = right.data();

            for (int done = 0; done < bounceLength; done += block)
            {
                const int n = juce::jmin (block, bounceLength - done);
                taps.channels[openHatLane][0] = openHat.data() + done;
                taps.channels[openHatLane][1] = right.data() + done;
                rig.processor->laneMixer.setLaneTaps (&taps);
                rig.midi.clear();   // a host hands each block fresh input, not the last block's output
                rig.process (n);
                rig.processor->laneMixer.setLaneTaps (nullptr);
                for (int c = 0; c < 2; ++c)
                    mix.copyFrom (c, done, rig.buffer, c, 0, n);
            }
        }

        ProcessorRig rig;
        int block;
        juce::AudioBuffer<float> mix;
        std::vector<float> openHat;
    };

    float peakFrom (const std::vector<float>& s, int from, int to)
    {
        float peak = 0.0f;
        for (int n = from; n < to; ++n)
            peak = juce::jmax (peak, std::abs (s[(size_t) n]));
        return peak;
    }

    float largestJump (const std::vector<float>& s, int from, int to)
    {
        float jump = 0.0f;
        for (int n = juce::jmax (1, from); n < to; ++n)
            jump = juce::jmax (jump, std::abs (s[(size_t) n] - s[(size_t) n - 1]));
        return jump;
    }
}

//==============================================================================
TEST (HatChoke, theClosedHatFadesTheOpenHatOutWithinFiveMillisecondsWithoutAClick)
{
    ChokeBounce ringing;
    ringing.rig.engine().chokeHats = false;
    ringing.render();

    ChokeBounce choked;
    choked.render();

    // Up to the closed hat both are the same sound, sample for sample.
    for (int n = 0; n < chokeAt; ++n)
        ASSERT_EQ (choked.openHat[(size_t) n], ringing.openHat[(size_t) n]) << "sample " << n;

    // Without the choke the tone rings on at its level.
    const float level = peakFrom (ringing.openHat, chokeAt - stepSamples, chokeAt);
    ASSERT_GT (level, 0.1f);
    EXPECT_GT (peakFrom (ringing.openHat, chokeAt + fadeSamples, bounceLength), 0.9f * level);

    // With it, the tone lies under a straight ramp from the closed hat's sample to silence...
    for (int j = 0; j < fadeSamples; ++j)
    {
        const float ramp = (float) (fadeSamples - j) / (float) fadeSamples;
        ASSERT_LE (std::abs (choked.openHat[(size_t) (chokeAt + j)]), ramp * level + 1.0e-4f) << "fade sample " << j;
    }
    // ...and is gone after it.
    EXPECT_LT (peakFrom (choked.openHat, chokeAt + fadeSamples, bounceLength), 1.0e-4f);

    // No step between samples is larger than the tone's own plus what the ramp takes away
    // each sample; cutting it dead would jump by up to its whole level.
    const float ownJump = largestJump (ringing.openHat, chokeAt - stepSamples, chokeAt + fadeSamples);
    EXPECT_LE (largestJump (choked.openHat, chokeAt - 1, chokeAt + fadeSamples + 10), ownJump + level / fadeSamples + 1.0e-5f);
}

TEST (HatChoke, whatCutsAndWhatRingsOn)
{
    struct Case
    {
        const char* name;
        bool choke;
        std::function<void (ChokeBounce&)> setUp;
        bool cut;
    };
    const Case cases[] = {
        { "choke off", false, [] (ChokeBounce&) {}, false },
        { "choke on", true, [] (ChokeBounce&) {}, true },
        // A closed hat nobody hears cuts nothing, as it sends no MIDI note either.
        { "closed hat muted", true, [] (ChokeBounce& b) { b.rig.setLane (closedHatLane, LaneParam::mute, 1.0f); }, false },
        { "another lane soloed", true, [] (ChokeBounce& b) { b.rig.setLane (openHatLane, LaneParam::solo, 1.0f); }, false },
        { "closed hat soloed too", true, [] (ChokeBounce& b)
          {
              b.rig.setLane (openHatLane, LaneParam::solo, 1.0f);
              b.rig.setLane (closedHatLane, LaneParam::solo, 1.0f);
          }, true },
        // The choke is the closed hat's alone: other lanes leave the open hat ringing.
        { "a kick instead", true, [] (ChokeBounce& b)
          {
              b.rig.engine().steps[0][closedHatLane][2] = 0;
              b.rig.engine().steps[0][0][2] = 1;
          }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChokeBounce b;
        b.rig.engine().chokeHats = c.choke;
        c.setUp (b);
        b.render();
        const float tail = peakFrom (b.openHat, chokeAt + fadeSamples, bounceLength);
        if (c.cut)
            EXPECT_LT (tail, 1.0e-4f);
        else
            EXPECT_GT (tail, 0.1f);
    }
}

TEST (HatChoke, anOpenHatStruckDuringTheFadeSoundsInFull_andTheFadeIsTheSameAtAnyBlockSize)
{
    // An open hat on the closed hat's own step: the new hit starts clean after the cut.
    {
        ChokeBounce b;
        b.rig.engine().steps[0][openHatLane][2] = 1;   // same step as the closed hat
        b.render();
        EXPECT_GT (peakFrom (b.openHat, chokeAt + fadeSamples, bounceLength), 0.1f);
    }

    ChokeBounce reference (512);
    reference.render();
    for (int blockSize : { 1, 7, 64, 239, 241, 4096 })
    {
        SCOPED_TRACE (blockSize);
        ChokeBounce b (blockSize);
        b.render();
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < bounceLength; ++n)
                ASSERT_EQ (b.mix.getSample (c, n), reference.mix.getSample (c, n)) << "channel " << c << " sample " << n;
    }
}

TEST (HatChoke, aClosedHatPlayedInByMidiChokesToo)
{
    ChokeBounce b;
    b.rig.engine().steps[0][closedHatLane][2] = 0;
    b.rig.set (ParamIds::midiIn, 1.0f);

    std::vector<float> openHat;
    LaneMixer::LaneTaps taps;
    std::vector<float> left (512), right (512);
    taps.channels[openHatLane][0] = left.data();
    taps.channels[openHatLane][1] = right.data();
    const int closedNote = LaneTable[closedHatLane].defaultMidiNote, openNote = LaneTable[openHatLane].defaultMidiNote;
    for (int block = 0; block < 60; ++block)
    {
        b.rig.midi.clear();
        if (block == 20)
            b.rig.midi.addEvent (juce::MidiMessage::noteOn (10, closedNote, (juce::uint8) 100), 0);
        if (block == 40)
        {
            // Struck together, the open hat listed first: it still sounds in full.
            b.rig.midi.addEvent (juce::MidiMessage::noteOn (10, openNote, (juce::uint8) 100), 0);
            b.rig.midi.addEvent (juce::MidiMessage::noteOn (10, closedNote, (juce::uint8) 100), 0);
        }
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        b.rig.processor->laneMixer.setLaneTaps (&taps);
        b.rig.process (512);
        b.rig.processor->laneMixer.setLaneTaps (nullptr);
        openHat.insert (openHat.end(), left.begin(), left.end());
    }

    // The note arrives with block 20 and starts the closed hat as that block starts.
    EXPECT_GT (peakFrom (openHat, 19 * 512, 20 * 512), 0.1f);
    EXPECT_LT (peakFrom (openHat, 20 * 512 + fadeSamples, 40 * 512), 1.0e-4f);
    EXPECT_GT (peakFrom (openHat, 40 * 512 + fadeSamples, 60 * 512), 0.1f);
}

//==============================================================================
TEST (HatChokeState, theSwitchTravelsWithStatesAndPresets_andIsOffWhereItIsMissing)
{
    ProcessorRig rig;
    auto& e = rig.engine();

    e.chokeHats = true;
    auto state = rig.processor->captureState();
    EXPECT_TRUE ((bool) state.getProperty ("chokeHats", {}));

    e.chokeHats = false;
    rig.processor->applyState (state);
    EXPECT_TRUE (e.chokeHats.load());

    // States and presets saved before the switch existed play as they always did.
    state.getDynamicObject()->removeProperty ("chokeHats");
    rig.processor->applyState (state);
    EXPECT_FALSE (e.chokeHats.load());

    // Read as every other switch of the state is: hand-edited texts and numbers count.
    struct Case { juce::var value; bool on; };
    for (const auto& c : { Case { "true", true }, Case { "1", true }, Case { 0, false }, Case { "no", false },
                           Case { juce::var(), false }, Case { 1.0e300, true } })
    {
        e.chokeHats = ! c.on;
        state.getDynamicObject()->setProperty ("chokeHats", c.value);
        rig.processor->applyState (state);
        EXPECT_EQ (e.chokeHats.load(), c.on) << juce::JSON::toString (c.value);
    }

    // Through the host's state, routing and all.
    e.chokeHats = true;
    juce::MemoryBlock saved;
    rig.processor->getStateInformation (saved);
    ProcessorRig other;
    other.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (other.engine().chokeHats.load());
}

TEST (HatChokeState, theSettingsToggleFollowsUndoRedoAndPresets)
{
    ProcessorRig rig;
    TindraAudioProcessorEditor editor (*rig.processor);
    auto& page = editor.getSettingsTab();
    auto& toggle = page.getChokeToggle();
    EXPECT_FALSE (toggle.getToggleState());

    toggle.setToggleState (true, juce::sendNotificationSync);   // what a click does
    EXPECT_TRUE (rig.engine().chokeHats.load());

    // Changes from elsewhere show at the page's next tick.
    EXPECT_EQ (rig.processor->undoHistory.undo(), "Choke hats");
    EXPECT_FALSE (rig.engine().chokeHats.load());
    page.syncFromProcessor();
    EXPECT_FALSE (toggle.getToggleState());

    EXPECT_EQ (rig.processor->undoHistory.redo(), "Choke hats");
    page.syncFromProcessor();
    EXPECT_TRUE (toggle.getToggleState());

    ASSERT_TRUE (rig.processor->presetStore.applyPresetById (PresetStore::DefaultPresetId));
    page.syncFromProcessor();
    EXPECT_FALSE (toggle.getToggleState());
}
