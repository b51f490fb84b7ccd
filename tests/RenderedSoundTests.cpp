#include "engine/LaneMixer.h"
#include "tests/support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tindra;

// An untuned voice reads its sound's rendered copy instead of interpolating it; the two
// must be the same bit for bit, whatever the rates, the chunking and the fades.
namespace
{
    /** A decaying noise burst on each channel, reproducible from its seed. */
    SampleSlot noiseSound (int channels, int length, double sourceRate, int seed, juce::uint64 serial)
    {
        SampleSlot slot;
        slot.buffer.setSize (channels, length);
        juce::Random random (seed);
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < length; ++n)
                slot.buffer.setSample (c, n, 0.8f * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-3.0f * (float) n / (float) length));
        slot.sourceRate = sourceRate;
        slot.serial = serial;
        slot.name = "noise";
        slot.path = "/sounds/noise.wav"; // a user sound: rendered for this engine alone
        return slot;
    }

    /** An engine whose lanes hold the same sounds, and a mixer to play them. */
    struct Player
    {
        DrumEngine engine { nullptr };
        LaneMixer mixer;
        LaneMixSettings settings;

        Player (double rate, int channels, double sourceRate, int length, bool rendered)
        {
            for (int l = 0; l < numLanes; ++l)
            {
                engine.sampleSlots[l][0] = noiseSound (channels, length + 37 * l, sourceRate, 17 + l, 100 + (juce::uint64) l);
                settings.gain[l] = 0.5f;
                settings.pan[l] = -0.8f + 0.2f * (float) l;
                settings.audible[l] = true;
            }
            if (rendered)
                engine.prepareRenderedSounds (rate);
            mixer.prepare (rate);
            mixer.reset();
        }
    };

    struct Case
    {
        const char* name;
        double hostRate, sourceRate;
        int channels, chunk;
        int chokeAt, fadeLength; // -1: never choked
    };

    const Case cases[] = {
        { "mono 44.1k at 48k, blocks of 128", 48000.0, 44100.0, 1, 128, -1, 0 },
        { "stereo 44.1k at 48k, blocks of 128", 48000.0, 44100.0, 2, 128, -1, 0 },
        { "mono 44.1k at 44.1k, one frame at a time", 44100.0, 44100.0, 1, 1, -1, 0 },
        { "stereo 44.1k at 96k, blocks of 441", 96000.0, 44100.0, 2, 441, -1, 0 },
        { "mono 48k at 22.05k, blocks of 3", 22050.0, 48000.0, 1, 3, -1, 0 },
        { "stereo 48k at 22.05k, blocks of 4096", 22050.0, 48000.0, 2, 4096, -1, 0 },
        { "mono 44.1k at 48k, blocks of 7, choked", 48000.0, 44100.0, 1, 7, 300, 240 },
        { "stereo 44.1k at 96k, blocks of 64, choked", 96000.0, 44100.0, 2, 64, 1001, 480 },
        { "stereo 22.05k at 48k, blocks of 1000, fade past the end", 48000.0, 22050.0, 2, 1000, 2000, 100000 },
    };
} // namespace

TEST (RenderedSounds, untunedVoicesPlayTheSameAsInterpolated)
{
    constexpr int length = 3000;
    const juce::ScopedNoDenormals noDenormals;

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        Player fast (tc.hostRate, tc.channels, tc.sourceRate, length, true);
        Player plain (tc.hostRate, tc.channels, tc.sourceRate, length, false);

        for (int l = 0; l < numLanes; ++l)
        {
            ASSERT_NE (fast.engine.renderedSlots[l][0].sound, nullptr);
            ASSERT_EQ (plain.engine.renderedSlots[l][0].sound, nullptr);
        }

        // Long enough for every lane to end, and a second hit on each after that.
        const int total = (int) std::ceil (2.0 * (length + 37 * numLanes) * tc.hostRate / tc.sourceRate) + 100;
        const int secondHit = total / 2;
        juce::AudioBuffer<float> fastOut (2, tc.chunk), plainOut (2, tc.chunk);

        for (int start = 0; start < total; start += tc.chunk)
        {
            for (auto* player : { &fast, &plain })
                for (int l = 0; l < numLanes; ++l)
                {
                    auto& voice = player->engine.voices[l];
                    if (start == 0 || (start <= secondHit && secondHit < start + tc.chunk))
                        voice.start (0, 1.0f);
                    if (tc.chokeAt >= 0 && start <= tc.chokeAt && tc.chokeAt < start + tc.chunk)
                        voice.choke (tc.fadeLength);
                }

            fastOut.clear();
            plainOut.clear();
            float fastRms[numLanes], plainRms[numLanes];
            fast.mixer.render (fast.engine, fast.settings, fastOut.getArrayOfWritePointers(), 2, tc.chunk, fastRms);
            plain.mixer.render (plain.engine, plain.settings, plainOut.getArrayOfWritePointers(), 2, tc.chunk, plainRms);

            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (std::memcmp (fastOut.getReadPointer (c), plainOut.getReadPointer (c), sizeof (float) * (size_t) tc.chunk), 0)
                    << "channel " << c << " in the block at " << start;
            for (int l = 0; l < numLanes; ++l)
            {
                ASSERT_EQ (fast.engine.voices[l].isActive(), plain.engine.voices[l].isActive()) << "lane " << l << " at " << start;
                ASSERT_EQ (fast.engine.voices[l].position, plain.engine.voices[l].position) << "lane " << l << " at " << start;
            }
        }
    }
}

TEST (RenderedSounds, aCopyIsPlayedOnlyWhileItMatchesTheSlot)
{
    // Tampering with the copy shows whether the mixer reads it: it must while the copy names
    // the slot's content and rate, and must not once the slot or the rate has moved on.
    struct Step
    {
        const char* name;
        bool otherSerial, otherRate, heard;
    };
    const Step steps[] = {
        { "matching copy", false, false, true },
        { "slot holds other content", true, false, false },
        { "mixer at another rate", false, true, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        Player player (48000.0, 1, 44100.0, 2000, true);
        auto& copy = const_cast<RenderedSound&> (*player.engine.renderedSlots[0][0].sound);
        copy.left[10] = 5.0f;
        if (step.otherSerial)
            player.engine.sampleSlots[0][0].serial += 1000;
        if (step.otherRate)
            player.mixer.prepare (96000.0);

        player.settings.pan[0] = 0.0f;
        player.engine.voices[0].start (0, 1.0f);
        juce::AudioBuffer<float> out (2, 64);
        out.clear();
        float rms[numLanes];
        player.mixer.render (player.engine, player.settings, out.getArrayOfWritePointers(), 2, 64, rms);

        // The lane's equaliser is flat, so a five at frame 10 comes through as a peak.
        EXPECT_EQ (std::abs (out.getSample (0, 10)) > 1.0f, step.heard);
    }
}

TEST (RenderedSounds, aSoundLoadedWhilePlayingGetsItsCopyAtTheHostRate)
{
    // Two processors play the same while a user sound arrives; one of them loses every copy,
    // so it interpolates: both must sound the same.
    constexpr int blockSize = 256;
    ProcessorRig withCopies (48000.0, blockSize), without (48000.0, blockSize);

    for (auto* rig : { &withCopies, &without })
    {
        rig->engine().triggerLane (0, 1.0f);
        rig->engine().triggerLane (1, 1.0f);
        rig->process (blockSize);
        rig->engine().replaceSlot (1, 0, noiseSound (2, 5000, 44100.0, 5, 900));
        rig->engine().triggerLane (1, 0.8f);
    }

    const auto* copy = withCopies.engine().renderedSlots[1][0].sound.get();
    ASSERT_NE (copy, nullptr);
    EXPECT_TRUE (copy->plays (5000, 44100.0, 48000.0));
    EXPECT_TRUE (copy->stereo);
    EXPECT_EQ (withCopies.engine().renderedSlots[1][0].serial, 900u);
    {
        const juce::ScopedLock lock (without.engine().sampleLock);
        for (auto& lane : without.engine().renderedSlots)
            for (auto& slot : lane)
                slot = {};
    }

    for (int block = 0; block < 30; ++block)
    {
        withCopies.process (blockSize);
        without.process (blockSize);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (withCopies.buffer.getReadPointer (c), without.buffer.getReadPointer (c), sizeof (float) * blockSize), 0)
                << "channel " << c << " block " << block;
    }

    // A new rate renders every slot again, the new sound too.
    withCopies.processor->prepareToPlay (96000.0, blockSize);
    copy = withCopies.engine().renderedSlots[1][0].sound.get();
    ASSERT_NE (copy, nullptr);
    EXPECT_TRUE (copy->plays (5000, 44100.0, 96000.0));
}

TEST (RenderedSounds, builtInSoundsShareOneCopyPerRate)
{
    ProcessorRig first (48000.0), second (48000.0), third (44100.0);
    const auto& a = first.engine().renderedSlots[0][0];
    const auto& b = second.engine().renderedSlots[0][0];
    const auto& c = third.engine().renderedSlots[0][0];
    ASSERT_NE (a.sound, nullptr);
    EXPECT_EQ (a.sound, b.sound);
    EXPECT_NE (a.sound, c.sound);
    EXPECT_NE (a.serial, 0u);

    // What a full kit costs: about 1.09 times the sounds at 48 kHz, once per process.
    size_t soundBytes = 0;
    for (const auto& lane : first.engine().sampleSlots)
        for (const auto& slot : lane)
            soundBytes += (size_t) slot.buffer.getNumSamples() * (size_t) slot.buffer.getNumChannels() * sizeof (float);
    const size_t copyBytes = first.engine().renderedSoundBytes();
    std::printf ("built-in kit: %zu bytes of sound, %zu bytes of copies at 48 kHz\n", soundBytes, copyBytes);
    EXPECT_GT (copyBytes, soundBytes);
    EXPECT_LT (copyBytes, soundBytes * 12 / 10);
}
