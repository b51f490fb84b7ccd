#include "engine/TindraAudioProcessor.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tindra;

namespace
{
    constexpr double kitRate = 44100.0;

    /** Power-weighted spectral centroid in Hz of the channel mix over its first 0.3 s (Hann frames, half overlap). */
    double spectralCentroid (const juce::AudioBuffer<float>& sound)
    {
        constexpr int order = 10, size = 1 << order;
        juce::dsp::FFT fft (order);
        juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);

        const int length = juce::jmin (sound.getNumSamples(), (int) (0.3 * kitRate));
        std::vector<double> power ((size_t) size / 2 + 1, 0.0);
        std::vector<float> frame ((size_t) size * 2);

        for (int start = 0; start < length; start += size / 2)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            for (int i = 0; i < size && start + i < length; ++i)
                for (int c = 0; c < sound.getNumChannels(); ++c)
                    frame[(size_t) i] += sound.getSample (c, start + i) / (float) sound.getNumChannels();

            window.multiplyWithWindowingTable (frame.data(), (size_t) size);
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            for (size_t k = 0; k < power.size(); ++k)
                power[k] += (double) frame[k] * frame[k];
        }

        double weighted = 0.0, total = 0.0;
        for (size_t k = 0; k < power.size(); ++k)
        {
            weighted += power[k] * (double) k * kitRate / size;
            total += power[k];
        }
        return total > 0.0 ? weighted / total : 0.0;
    }

    /** What a lane's four sounds must look like. */
    struct LaneCharacter
    {
        int lane;
        double minCentroid, maxCentroid;   // Hz
        double minSeconds, maxSeconds;
    };

    constexpr double any = std::numeric_limits<double>::infinity();

    const LaneCharacter laneCharacters[] = {
        { 0, 0.0,    300.0,  0.0, any },    // kick: low
        { 1, 800.0,  5000.0, 0.0, any },    // snare: mid
        { 2, 800.0,  5000.0, 0.0, any },    // clap: mid
        { 3, 5000.0, any,    0.0, 0.25 },   // closed hat: bright and short
        { 4, 5000.0, any,    0.4, any },    // open hat: bright and ringing
        { 5, 0.0,    800.0,  0.0, any },    // tom: low-mid
        { 6, 0.0,    any,    0.0, any },    // perc: anything
        { 7, 5000.0, any,    0.4, any },    // cymbal: bright and ringing
    };

    class Kit : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { processor = new TindraAudioProcessor(); }
        static void TearDownTestSuite() { delete processor; processor = nullptr; }

        static const std::vector<DefaultSample>& sounds (int lane) { return processor->engine.defaultSamples[(size_t) lane]; }

        static inline TindraAudioProcessor* processor = nullptr;
    };
}

TEST_F (Kit, everySoundIsAClean44kOneShot)
{
    for (int l = 0; l < numLanes; ++l)
    {
        ASSERT_EQ (sounds (l).size(), (size_t) slotsPerLane) << LaneTable[(size_t) l].longName;

        for (const auto& s : sounds (l))
        {
            SCOPED_TRACE (s.name);
            const auto& b = s.buffer;
            const double seconds = b.getNumSamples() / s.sourceRate;

            EXPECT_EQ (s.sourceRate, kitRate);
            ASSERT_GE (b.getNumChannels(), 1);
            EXPECT_LE (b.getNumChannels(), 2);
            EXPECT_GE (seconds, 0.05);
            EXPECT_LE (seconds, 2.9);

            // -8 dBFS, so that the presets' mixes, several lanes at once, keep their headroom.
            const auto peakDb = juce::Decibels::gainToDecibels (b.getMagnitude (0, b.getNumSamples()), -200.0f);
            EXPECT_GE (peakDb, -8.5f);
            EXPECT_LE (peakDb, -7.5f);

            for (int c = 0; c < b.getNumChannels(); ++c)
            {
                double sum = 0.0;
                for (int i = 0; i < b.getNumSamples(); ++i)
                    sum += b.getSample (c, i);
                EXPECT_LT (std::abs (sum / b.getNumSamples()), 1.0e-3) << "DC on channel " << c;
                EXPECT_LT (std::abs (b.getSample (c, b.getNumSamples() - 1)), 1.0e-3f) << "click at the end of channel " << c;
            }
        }
    }
}

TEST_F (Kit, eachLaneSoundsLikeItsInstrument)
{
    for (const auto& lc : laneCharacters)
    {
        ASSERT_EQ (sounds (lc.lane).size(), (size_t) slotsPerLane);

        for (const auto& s : sounds (lc.lane))
        {
            SCOPED_TRACE (s.name);
            const double centroid = spectralCentroid (s.buffer);
            const double seconds = s.buffer.getNumSamples() / s.sourceRate;

            EXPECT_GT (centroid, lc.minCentroid);
            EXPECT_LT (centroid, lc.maxCentroid);
            EXPECT_GT (seconds, lc.minSeconds);
            EXPECT_LT (seconds, lc.maxSeconds);
        }
    }
}
