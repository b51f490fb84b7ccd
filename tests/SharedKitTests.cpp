/*
 * Checks two things about the engine's shared audio. First, the octave copies that
 * makeOctaveCopies builds are compared sample for sample against a slow reference that filters and
 * halves each level in turn. Then several processors are built to check the decoded built-in kit.
 * The kit is one object whose sample memory every slot of every instance points at. Loading a user
 * sound gives a slot its own storage and leaves the shared samples intact. The kit goes with the
 * last processor, while slot contents taken out of it keep its samples alive until they too are
 * dropped.
 */
#include "engine/BandLimited.h"
#include "engine/BuiltInKit.h"
#include "engine/TindraAudioProcessor.h"
#include "tests/support/SameAudio.h"
#include "tests/support/SampleFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace tindra;

namespace
{
    constexpr int cymbal = 7; // the longest built-in sounds: freed memory goes back to the system

    /** A deep copy of a slot's audio, to compare with later. */
    juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& b)
    {
        // makeCopyOf gives the copy its own storage, so it still holds the old audio after the
        // slot it came from is changed or freed.
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf (b);
        return copy;
    }

    /** Octave copies computed the slow, obvious way: one output at a time, every tap checked. */
    OctaveCopies plainOctaveCopies (const juce::AudioBuffer<float>& sound)
    {
        // Follows the layout the fast version is compared against: each octave holds its samples
        // with OctaveCopies::padding extra samples before and after.
        OctaveCopies copies;
        constexpr int pad = OctaveCopies::padding;
        const int channels = sound.getNumChannels();
        int previousLength = sound.getNumSamples();
        copies.sourceLength = previousLength;
        copies.numChannels = channels;

        // Octave 0 is the source with pad samples before it and pad after it; the clear makes
        // those margins zero.
        copies.octave[0].setSize (channels, previousLength + 2 * pad);
        copies.octave[0].clear();
        for (int c = 0; c < channels; ++c)
            copies.octave[0].copyFrom (c, pad, sound, c, 0, previousLength);

        const auto h = octaveFilter();
        // Index of the centre tap. With the filter reaching 50 taps either side, as the test below
        // notes, half is 50 and m runs from -50 to 50.
        const int half = (int) h.size() / 2;
        for (int k = 1; k < OctaveCopies::numOctaves; ++k)
        {
            // Each level halves the previous length, rounding up: 5 samples give 3, 2 give 1, and
            // 1 stays 1.
            const int length = (previousLength + 1) / 2;
            copies.octave[k].setSize (channels, length + 2 * pad);
            // Outputs are computed for the margins too, so every sample of the new buffer is
            // written even though it was never cleared.
            for (int c = 0; c < channels; ++c)
                for (int j = -pad; j < length + pad; ++j)
                {
                    // Summed in double and rounded to float once, so the fast version has to reach
                    // the very same float for the comparison to pass.
                    double sum = 0.0;
                    // Output j sits at twice j in the previous level, and its tap m reads index 2j
                    // - m, shifted by pad into the padded buffer. For j = 0 and m = 0 that is the
                    // previous level's first real sample. Taps that fall outside the previous
                    // padded buffer add nothing, as if it went on with zeros.
                    for (int m = -half; m <= half; ++m)
                        if (const int i = 2 * j - m + pad; i >= 0 && i < previousLength + 2 * pad)
                            sum += h[(size_t) (m + half)] * copies.octave[k - 1].getSample (c, i);
                    copies.octave[k].setSample (c, j + pad, (float) sum);
                }
            previousLength = length;
        }
        return copies;
    }
} // namespace

//==============================================================================
TEST (OctaveCopies, equalTheirPlainDefinitionBitForBit)
{
    // Lengths around the filter's reach (50 taps either side) and the run of outputs summed
    // together, where the edge outputs and the middle ones meet.
    const struct
    {
        int channels, length;
    } cases[] = { { 1, 1 }, { 1, 2 }, { 2, 3 }, { 1, 17 }, { 1, 50 }, { 2, 51 }, { 1, 52 }, { 1, 101 },
                  { 1, 102 }, { 2, 103 }, { 1, 999 }, { 2, 4097 } };

    // A fixed seed makes the inputs the same on every run, so a failure can be repeated.
    juce::Random random (11);
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (std::to_string (tc.channels) + " x " + std::to_string (tc.length));
        juce::AudioBuffer<float> sound (tc.channels, tc.length);
        // Every thirteenth sample, starting at index 5, is exactly zero; the others are random
        // values from -1 to 1.
        for (int c = 0; c < tc.channels; ++c)
            for (int i = 0; i < tc.length; ++i)
                sound.setSample (c, i, i % 13 == 5 ? 0.0f : random.nextFloat() * 2.0f - 1.0f);

        const auto fast = makeOctaveCopies (sound);
        const auto plain = plainOctaveCopies (sound);
        // Every level is compared, so an error at any depth of the halving is reported with its
        // copy index.
        for (int k = 0; k < OctaveCopies::numOctaves; ++k)
            EXPECT_TRUE (sameAudio (fast.octave[k], plain.octave[k])) << "copy " << k;
    }
}

//==============================================================================
// The decoded built-in sounds are one read-only copy per process, shared by every instance.
TEST (SharedBuiltInSounds, everyInstanceRefersToTheSameSamples)
{
    TindraAudioProcessor a, b;

    // Both instances hold the same kit object, not two equal ones.
    ASSERT_EQ (a.engine.builtInKit, b.engine.builtInKit);
    for (int l = 0; l < numLanes; ++l)
        for (int s = 0; s < slotsPerLane; ++s)
        {
            SCOPED_TRACE ("lane " + std::to_string (l) + " slot " + std::to_string (s));
            const auto& mine = a.engine.sampleSlots[l][s].buffer;
            const auto& theirs = b.engine.sampleSlots[l][s].buffer;
            const auto& builtIn = a.engine.defaultSamples[(size_t) l][(size_t) s].buffer;
            // The slot must hold audio, so that the pointer comparisons below compare real sample
            // storage.
            ASSERT_GT (mine.getNumSamples(), 0);
            ASSERT_EQ (mine.getNumChannels(), theirs.getNumChannels());
            for (int c = 0; c < mine.getNumChannels(); ++c)
            {
                // Equal read pointers mean the channel data is the same memory: each slot refers
                // to the shared samples instead of holding a copy.
                EXPECT_EQ (mine.getReadPointer (c), theirs.getReadPointer (c));
                EXPECT_EQ (mine.getReadPointer (c), builtIn.getReadPointer (c));
            }
        }
}

TEST (SharedBuiltInSounds, aUserSoundNeverReachesTheSharedCopy)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tindra-shared", {});
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("mine.wav");
    TindraAudioProcessor a, b;

    // A user sound of the very shape of the built-in one, which a buffer would keep in place.
    const auto& builtIn = b.engine.sampleSlots[cymbal][1].buffer;
    // The generated WAV has the built-in slot's channel count and length, with channel 0 and the
    // other channel of opposite sign.
    ASSERT_TRUE (writeTestWav (file, builtIn.getNumChannels(), 44100.0, 16, builtIn.getNumSamples(),
                               [] (int c, int i) { return (c == 0 ? 0.5f : -0.5f) * std::sin ((float) i * 0.01f); }));
    // Snapshot taken before the load, to show afterwards that the shared samples did not change.
    const auto before = copyOf (builtIn);

    ASSERT_TRUE (a.engine.loadSampleFile (cymbal, 1, file));
    // The slot now has its own storage, while instance b's slot and the default sound still match
    // the snapshot.
    EXPECT_NE (a.engine.sampleSlots[cymbal][1].buffer.getReadPointer (0), builtIn.getReadPointer (0));
    EXPECT_TRUE (sameAudio (builtIn, before));
    EXPECT_TRUE (sameAudio (a.engine.defaultSamples[(size_t) cymbal][1].buffer, before));

    // Resetting points the slot back at the shared samples and clears its path.
    a.engine.resetSlotToDefault (cymbal, 1);
    EXPECT_EQ (a.engine.sampleSlots[cymbal][1].buffer.getReadPointer (0), builtIn.getReadPointer (0));
    EXPECT_EQ (a.engine.getSlotPath (cymbal, 1), "");

    dir.deleteRecursively();
}

TEST (SharedBuiltInSounds, liveWhileAnyoneHoldsThemAndAreFreedAfter)
{
    auto processor = std::make_unique<TindraAudioProcessor>();
    // A weak pointer watches the kit without keeping it alive.
    std::weak_ptr<const BuiltInKit> kit = processor->engine.builtInKit;

    // What an undo step or a tab may keep of a slot: its content taken out, and a copy.
    auto taken = processor->engine.defaultSlotContent (cymbal, 0);
    SampleSlot copied = processor->engine.sampleSlots[cymbal][2];
    // Watches the samples held by the taken-out content, which, unlike the kit, must outlive the
    // processor.
    std::weak_ptr<const void> takenSamples = taken.sharedAudio;
    const auto takenAudio = copyOf (taken.buffer);
    const auto copiedAudio = copyOf (copied.buffer);

    // Destroys the only processor. The kit goes, but both slot values must still read the same
    // audio.
    processor.reset();
    EXPECT_TRUE (kit.expired()) << "the kit goes with the last instance";
    ASSERT_FALSE (takenSamples.expired()) << "the samples stay while a slot's content refers to them";
    EXPECT_TRUE (sameAudio (taken.buffer, takenAudio));
    EXPECT_TRUE (sameAudio (copied.buffer, copiedAudio));

    // Dropping the last holders frees the samples.
    taken = {};
    copied = {};
    EXPECT_TRUE (takenSamples.expired());

    // Decoded again, the same.
    TindraAudioProcessor again;
    EXPECT_TRUE (sameAudio (again.engine.sampleSlots[cymbal][0].buffer, takenAudio));
    EXPECT_TRUE (sameAudio (again.engine.sampleSlots[cymbal][2].buffer, copiedAudio));
}
