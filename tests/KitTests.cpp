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

    /** Average power spectrum of the channel mix over the whole sound (4096-point Hann frames, half overlap). */
    std::vector<double> powerSpectrum (const juce::AudioBuffer<float>& sound)
    {
        constexpr int order = 12, size = 1 << order;
        juce::dsp::FFT fft (order);
        juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
        std::vector<double> power ((size_t) size / 2 + 1, 0.0);
        std::vector<float> frame ((size_t) size * 2);

        for (int start = 0; start < sound.getNumSamples(); start += size / 2)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            for (int i = 0; i < size && start + i < sound.getNumSamples(); ++i)
                for (int c = 0; c < sound.getNumChannels(); ++c)
                    frame[(size_t) i] += sound.getSample (c, start + i) / (float) sound.getNumChannels();

            window.multiplyWithWindowingTable (frame.data(), (size_t) size);
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            for (size_t k = 0; k < power.size(); ++k)
                power[k] += (double) frame[k] * frame[k];
        }
        return power;
    }

    double binHz (size_t k) { return (double) k * kitRate / 4096.0; }

    /** Share of the sound's energy between lo and hi Hz. */
    double energyShare (const std::vector<double>& power, double lo, double hi)
    {
        double inBand = 0.0, total = 0.0;
        for (size_t k = 1; k < power.size(); ++k)
        {
            total += power[k];
            if (binHz (k) >= lo && binHz (k) < hi)
                inBand += power[k];
        }
        return total > 0.0 ? inBand / total : 0.0;
    }

    /** Third-octave levels from 40 Hz to 16 kHz, in dB against the sound's own total, floored 60 dB down. */
    std::vector<double> thirdOctaves (const std::vector<double>& power)
    {
        std::vector<double> levels;
        double total = 0.0;
        for (int band = -14; band <= 12; ++band)
        {
            const double centre = 1000.0 * std::pow (2.0, band / 3.0);
            double sum = 1.0e-30;
            for (size_t k = 1; k < power.size(); ++k)
                if (binHz (k) >= centre * std::pow (2.0, -1.0 / 6.0) && binHz (k) < centre * std::pow (2.0, 1.0 / 6.0))
                    sum += power[k];
            levels.push_back (sum);
            total += sum;
        }
        double top = -1.0e9;
        for (auto& l : levels)
            top = juce::jmax (top, l = 10.0 * std::log10 (l / total));
        for (auto& l : levels)
            l = juce::jmax (l, top - 60.0);
        return levels;
    }

    double spectralDistanceDb (const std::vector<double>& a, const std::vector<double>& b)
    {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        return std::sqrt (sum / (double) a.size());
    }

    /** A biquad section, enough for the K-weighting filters. */
    struct Section
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** Loudness as a listener meets a sound on its own: the loudest 400 ms (10 ms steps) of the
        BS.1770 K-weighted signal, in LUFS; a mono sound counts on both sides, as the engine plays it. */
    double loudness (const juce::AudioBuffer<float>& sound)
    {
        const int window = (int) (0.4 * kitRate), hop = (int) (0.01 * kitRate);
        const int length = sound.getNumSamples() + window;
        std::vector<double> power ((size_t) length, 0.0);
        const double weight = sound.getNumChannels() == 1 ? 2.0 : 1.0;

        for (int c = 0; c < sound.getNumChannels(); ++c)
        {
            // the shelf and the high-pass of BS.1770, derived for 44.1 kHz
            double k = std::tan (juce::MathConstants<double>::pi * 1681.974450955533 / kitRate);
            double q = 0.7071752369554196;
            const double vh = std::pow (10.0, 3.999843853973347 / 20.0), vb = std::pow (vh, 0.4996667741545416);
            double a0 = 1.0 + k / q + k * k;
            Section shelf { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
            k = std::tan (juce::MathConstants<double>::pi * 38.13547087602444 / kitRate);
            q = 0.5003270373238773;
            a0 = 1.0 + k / q + k * k;
            Section highPass { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };

            for (int i = 0; i < length; ++i)
            {
                const double x = i < sound.getNumSamples() ? (double) sound.getSample (c, i) : 0.0;
                const double y = highPass.process (shelf.process (x));
                power[(size_t) i] += weight * y * y;
            }
        }

        std::vector<double> sum ((size_t) length + 1, 0.0);
        for (int i = 0; i < length; ++i)
            sum[(size_t) i + 1] = sum[(size_t) i] + power[(size_t) i];
        double loudest = 0.0;
        for (int start = 0; start + window <= length; start += hop)
            loudest = juce::jmax (loudest, (sum[(size_t) (start + window)] - sum[(size_t) start]) / window);
        return -0.691 + 10.0 * std::log10 (loudest + 1.0e-20);
    }

    /** What a lane's four sounds must look like. */
    struct LaneCharacter
    {
        int lane;
        double minCentroid, maxCentroid;   // Hz, over the first 0.3 s
        double minMidShare, maxMidShare;   // share of the energy between 300 Hz and 4 kHz
        double minHighShare;               // share of the energy above 4 kHz
        double minSeconds, maxSeconds;
        double levelVsKick;                // LU, the lane's average against the kick lane's, at equal faders
        double minDistance;                // dB, third-octave distance to every other sound of the lane
    };

    constexpr double any = std::numeric_limits<double>::infinity();

    const LaneCharacter laneCharacters[] = {
        //       centroid Hz         mid share   high  seconds      LU     apart
        { 0, 0.0,    300.0,        0.0,  1.0,  0.0,  0.0, any,    0.0,  2.0 },   // kick: low
        { 1, 800.0,  5000.0,       0.0,  1.0,  0.0,  0.0, any,   -5.0,  3.0 },   // snare: mid
        { 2, 800.0,  5000.0,       0.0,  1.0,  0.0,  0.0, any,   -8.0,  3.0 },   // clap: mid
        { 3, 0.0,    any,          0.02, 0.7,  0.3,  0.0, 0.6,  -13.0,  3.0 },   // closed hat: bright, with a body below 4 kHz, short
        { 4, 0.0,    any,          0.02, 0.7,  0.3,  0.4, any,   -6.0,  3.0 },   // open hat: the same, ringing
        { 5, 0.0,    800.0,        0.0,  1.0,  0.0,  0.0, any,   -3.0,  3.0 },   // tom: low-mid
        { 6, 0.0,    any,          0.0,  1.0,  0.0,  0.0, any,   -6.0,  3.0 },   // perc: anything
        { 7, 0.0,    any,          0.05, 0.7,  0.3,  0.4, any,   -8.0,  3.0 },   // cymbal: partials from a few hundred Hz up, ringing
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

            // Levelled by loudness, not by peak: no sound may come near full scale on its own.
            const auto peakDb = juce::Decibels::gainToDecibels (b.getMagnitude (0, b.getNumSamples()), -200.0f);
            EXPECT_LE (peakDb, -1.5f);
            EXPECT_GE (peakDb, -24.0f);

            // The sound has died away before the file ends: its last 30 ms stay 40 dB below its peak.
            const int last = (int) (0.03 * kitRate);
            EXPECT_LE (juce::Decibels::gainToDecibels (b.getMagnitude (b.getNumSamples() - last, last), -200.0f), peakDb - 40.0f);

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
            const auto power = powerSpectrum (s.buffer);
            const double seconds = s.buffer.getNumSamples() / s.sourceRate;

            EXPECT_GT (centroid, lc.minCentroid);
            EXPECT_LT (centroid, lc.maxCentroid);
            EXPECT_GE (energyShare (power, 300.0, 4000.0), lc.minMidShare);
            EXPECT_LE (energyShare (power, 300.0, 4000.0), lc.maxMidShare);
            EXPECT_GE (energyShare (power, 4000.0, kitRate), lc.minHighShare);
            EXPECT_GT (seconds, lc.minSeconds);
            EXPECT_LT (seconds, lc.maxSeconds);
        }
    }
}

TEST_F (Kit, noTwoSoundsOfALaneAreNearDuplicates)
{
    for (const auto& lc : laneCharacters)
    {
        std::vector<std::vector<double>> spectra;
        for (const auto& s : sounds (lc.lane))
            spectra.push_back (thirdOctaves (powerSpectrum (s.buffer)));

        for (size_t a = 0; a < spectra.size(); ++a)
            for (size_t b = a + 1; b < spectra.size(); ++b)
                EXPECT_GE (spectralDistanceDb (spectra[a], spectra[b]), lc.minDistance)
                    << sounds (lc.lane)[a].name << " and " << sounds (lc.lane)[b].name;
    }
}

TEST_F (Kit, lanesSitAtTheirLevelsAgainstTheKick)
{
    // Swapping a lane's sound keeps its level (4 LU at most between the four), and at
    // equal faders each lane sits near its level against the kick (within 3 LU).
    std::vector<double> average ((size_t) numLanes, 0.0);
    for (const auto& lc : laneCharacters)
    {
        double loudest = -200.0, quietest = 200.0;
        for (const auto& s : sounds (lc.lane))
        {
            const double lufs = loudness (s.buffer);
            loudest = juce::jmax (loudest, lufs);
            quietest = juce::jmin (quietest, lufs);
            average[(size_t) lc.lane] += lufs / slotsPerLane;
        }
        EXPECT_LE (loudest - quietest, 4.0) << LaneTable[(size_t) lc.lane].longName;
    }

    for (const auto& lc : laneCharacters)
        EXPECT_NEAR (average[(size_t) lc.lane] - average[0], lc.levelVsKick, 3.0) << LaneTable[(size_t) lc.lane].longName;
}

TEST (KitLoudness, meterReadsASineAndAWindowAsBS1770Does)
{
    // A 997 Hz sine at full scale on both sides reads 0 LUFS (BS.1770's calibration); as a
    // mono sound it counts on both sides and reads the same; 6 dB down reads -6; a 100 ms
    // burst is measured in a 400 ms window, so it reads 10*log10(0.1/0.4) = -6 LU lower.
    struct Case { int channels; double seconds, gainDb, lufs; };
    const Case cases[] = { { 2, 1.0, 0.0, 0.0 }, { 1, 1.0, 0.0, 0.0 }, { 1, 1.0, -6.0, -6.0 }, { 1, 0.1, 0.0, -6.02 } };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> tone (c.channels, (int) (c.seconds * kitRate));
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (ch, i, (float) (juce::Decibels::decibelsToGain (c.gainDb)
                                                * std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / kitRate)));
        EXPECT_NEAR (loudness (tone), c.lufs, 0.1) << c.channels << " channel(s), " << c.seconds << " s, " << c.gainDb << " dB";
    }
}
