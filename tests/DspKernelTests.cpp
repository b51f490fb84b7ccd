#include "engine/DspHelpers.h"
#include "engine/LaneEqualiser.h"
#include "engine/MasterBus.h"
#include "engine/MasterEqualiser.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace tindra;

//==============================================================================
// The lane equalisers run four or eight channels per instruction; every channel must come out
// exactly as the plain one-channel loop makes it, state and meters included.
namespace
{
    using Width = LaneEqualiser::Width;

    std::vector<float> noiseFrames (int numFrames, juce::Random& random)
    {
        std::vector<float> frames ((size_t) (numFrames * LaneEqualiser::numChannels));
        for (auto& x : frames)
            x = random.nextFloat() * 2.0f - 1.0f;
        return frames;
    }
}

TEST (LaneEqualiserWidths, everyWidthMatchesThePlainLoopBitForBit)
{
    std::vector<Width> widths { Width::four };
    if (LaneEqualiser::widest() == Width::eight)
        widths.push_back (Width::eight);

    for (const auto width : widths)
    {
        juce::Random random (7);
        LaneEqualiser plain, wide;
        for (int l = 0; l < numLanes; ++l)
            for (int b = 0; b < 3; ++b)
            {
                const float db = l == 3 ? 0.0f : random.nextFloat() * 24.0f - 12.0f; // lane 3 flat
                const auto k = makeEqBand (static_cast<EqBand> (b), 48000.0, db);
                plain.setBand (l, b, k);
                wide.setBand (l, b, k);
            }

        float plainSquares[LaneEqualiser::numChannels] {}, wideSquares[LaneEqualiser::numChannels] {};
        // Chunks of odd lengths carry the state across calls; pairs 1 and 3 rest in the first
        // chunks (zeros in, as the mixer leaves them), then everything plays.
        const int chunks[] = { 1, 37, 256, 5, 128 };
        for (int i = 0; i < (int) std::size (chunks); ++i)
        {
            const bool resting = i < 2;
            const bool pairUsed[4] = { true, ! resting, true, ! resting };
            auto frames = noiseFrames (chunks[i], random);
            for (int n = 0; n < chunks[i]; ++n)
                for (int c = 0; c < LaneEqualiser::numChannels; ++c)
                    if (! pairUsed[c / 4])
                        frames[(size_t) (n * LaneEqualiser::numChannels + c)] = 0.0f;
            auto wideFrames = frames;

            plain.process (frames.data(), chunks[i], pairUsed, plainSquares, Width::plain);
            wide.process (wideFrames.data(), chunks[i], pairUsed, wideSquares, width);

            ASSERT_EQ (0, std::memcmp (frames.data(), wideFrames.data(), frames.size() * sizeof (float)))
                << "width " << (int) width << ", chunk " << i;
            ASSERT_EQ (0, std::memcmp (plainSquares, wideSquares, sizeof (plainSquares))) << "width " << (int) width;
        }

        for (int l = 0; l < numLanes; ++l)
        {
            EXPECT_FALSE (wide.isSettled (l)) << "lane " << l;
            EXPECT_EQ (plain.isSettled (l), wide.isSettled (l));
        }
        wide.reset();
        EXPECT_TRUE (wide.isSettled (5));
    }
}

//==============================================================================
// The master equaliser runs its channels side by side, and its bands as a pipeline; both must
// come out exactly as the plain loop, band after band, makes them, state included.
TEST (MasterEqualiserWidths, everyWidthMatchesThePlainLoopBitForBit)
{
    using MasterWidth = MasterEqualiser::Width;
    std::vector<MasterWidth> widths { MasterWidth::pair };
    if (MasterEqualiser::fastest() == MasterWidth::pipeline)
        widths.push_back (MasterWidth::pipeline);

    for (const auto width : widths)
    {
        juce::Random random (3);
        MasterEqualiser plain, wide;
        for (int b = 0; b < 3; ++b)
        {
            const auto k = makeEqBand (static_cast<EqBand> (b), 44100.0, b == 1 ? 0.0f : random.nextFloat() * 24.0f - 12.0f);
            plain.setBand (b, k);
            wide.setBand (b, k);
        }

        // Calls shorter than the pipeline is deep, and longer, carry the state from call to call.
        const int chunks[] = { 1, 2, 3, 37, 1, 128, 4, 256 };
        for (int i = 0; i < (int) std::size (chunks); ++i)
        {
            std::vector<float> left ((size_t) chunks[i]), right ((size_t) chunks[i]);
            for (int n = 0; n < chunks[i]; ++n)
            {
                left[(size_t) n] = random.nextFloat() * 2.0f - 1.0f;
                right[(size_t) n] = i == 4 ? 0.0f : random.nextFloat() * 2.0f - 1.0f;
            }
            auto wideLeft = left, wideRight = right;
            plain.process (left.data(), right.data(), chunks[i], MasterWidth::plain);
            wide.process (wideLeft.data(), wideRight.data(), chunks[i], width);
            ASSERT_EQ (0, std::memcmp (left.data(), wideLeft.data(), left.size() * sizeof (float))) << "width " << (int) width << ", chunk " << i;
            ASSERT_EQ (0, std::memcmp (right.data(), wideRight.data(), right.size() * sizeof (float))) << "width " << (int) width << ", chunk " << i;
        }

        // Silence after: both ring out the same way, so their states were equal.
        std::vector<float> tailLeft (64), tailRight (64), wideTailLeft (64), wideTailRight (64);
        plain.process (tailLeft.data(), tailRight.data(), 64, MasterWidth::plain);
        wide.process (wideTailLeft.data(), wideTailRight.data(), 64, width);
        EXPECT_EQ (tailLeft, wideTailLeft);
        EXPECT_EQ (tailRight, wideTailRight);
        EXPECT_NE (0.0f, wideTailLeft.back()); // there was state to ring out
    }
}

//==============================================================================
// The compressor's fast log2 and exp2, against the library's, across their ranges.
TEST (FastLog2Exp2, withinAFewUnitsInTheLastPlace)
{
    struct Case
    {
        const char* name;
        float from, to;
        bool isLog;
    };
    const Case cases[] = {
        { "log2 of detector levels", 1.0e-4f, 8.0f, true },
        { "log2 around 1", 0.5f, 2.0f, true },
        { "exp2 of gain reductions", -20.0f, 0.0f, false },
        { "exp2 both sides", -3.0f, 3.0f, false },
    };

    for (const auto& c : cases)
    {
        double worst = 0.0;
        constexpr int steps = 20000;
        for (int i = 0; i < steps; i += 4)
        {
            Float4 x;
            for (int k = 0; k < 4; ++k)
                x[k] = c.isLog ? c.from * std::pow (c.to / c.from, (float) (i + k) / steps)
                               : c.from + (c.to - c.from) * (float) (i + k) / steps;
            const Float4 y = c.isLog ? log2Of (x) : exp2Of (x);
            for (int k = 0; k < 4; ++k)
            {
                const double exact = c.isLog ? std::log2 ((double) x[k]) : std::exp2 ((double) x[k]);
                // Error in units of the float spacing at the exact value (at least that of 1 for log2 near 0).
                const double spacing = std::ldexp (1.0, std::ilogb (std::max (std::abs (exact), c.isLog ? 1.0 : 1.0e-30)) - 23);
                worst = std::max (worst, std::abs ((double) y[k] - exact) / spacing);
            }
        }
        EXPECT_LE (worst, 3.0) << c.name;
    }

    EXPECT_EQ (exp2Of (Float4 {})[0], 1.0f); // no reduction is exactly the makeup
    EXPECT_EQ (exp2Of (Float4 {} - 200.0f)[1], std::exp2 (-126.0f));
}

//==============================================================================
// The compressor works the detector and the gain four samples at a time; it must follow the
// plain per-sample form (library log2 and exp2) to well within the output's noise.
namespace
{
    /** The glue compressor sample by sample, as written plainly. */
    float plainCompressor (float* left, float* right, int numSamples, float amount, double sampleRate, float env)
    {
        const float threshold = -30.0f * amount;
        const float makeup = std::pow (10.0f, 8.0f * amount / 20.0f);
        const float attack = (float) std::exp (-1.0 / (sampleRate * 0.01));
        const float release = (float) std::exp (-1.0 / (sampleRate * 0.2));

        for (int n = 0; n < numSamples; ++n)
        {
            const float detector = right != nullptr ? std::abs ((left[n] + right[n]) * 0.5f) : std::abs (left[n]);
            const float level = detector > 0.0f ? std::max (20.0f * std::log10 (detector), -120.0f) : -120.0f;
            float target = 0.0f;
            if (level > threshold - 3.0f)
                target = level < threshold + 3.0f ? (level - threshold + 3.0f) * (level - threshold + 3.0f) * 0.75f / 12.0f
                                                  : (level - threshold) * 0.75f;
            const float coefficient = target > env ? attack : release;
            env = (1.0f - coefficient) * target + coefficient * env;
            const float gain = std::pow (10.0f, -env / 20.0f) * makeup;
            left[n] *= gain;
            if (right != nullptr)
                right[n] *= gain;
        }
        return env;
    }
}

TEST (MasterCompressor, followsThePlainPerSampleForm)
{
    struct Case
    {
        const char* name;
        int channels, blockSize;
        float amount;
    };
    const Case cases[] = {
        { "stereo, blocks of 128", 2, 128, 0.5f },
        { "stereo, single samples", 2, 1, 0.8f },
        { "stereo, odd blocks", 2, 67, 1.0f },
        { "mono, blocks of 1000", 1, 1000, 0.3f },
    };

    for (const auto& c : cases)
    {
        constexpr double rate = 48000.0;
        constexpr int total = 24000;
        juce::Random random (11);
        std::array<std::vector<float>, 2> signal;
        for (auto& channel : signal)
            channel.resize (total);
        for (int n = 0; n < total; ++n)
        {
            // Hits every 3000 samples: loud attacks into the knee and past it, then release.
            const float envelope = std::exp (-(float) (n % 3000) / 600.0f);
            for (auto& channel : signal)
                channel[(size_t) n] = envelope * (random.nextFloat() * 2.0f - 1.0f);
        }
        auto expected = signal;

        // The bus's equaliser (flat, but not quite the identity) runs before the compressor:
        // the plain form gets its output from a twin bus with the compressor off.
        MasterBus bus, twin;
        for (auto* b : { &bus, &twin })
        {
            b->prepare (rate);
            b->reset();
        }
        MasterSettings settings, uncompressed;
        settings.compAmount = c.amount;

        float env = 0.0f;
        float worst = 0.0f, worstEnv = 0.0f, peakEnv = 0.0f;
        for (int start = 0; start < total; start += c.blockSize)
        {
            const int n = std::min (c.blockSize, total - start);
            float* fast[2] = { signal[0].data() + start, signal[1].data() + start };
            bus.process (fast, c.channels, n, settings);
            float* plain[2] = { expected[0].data() + start, expected[1].data() + start };
            twin.process (plain, c.channels, n, uncompressed);
            env = plainCompressor (expected[0].data() + start, c.channels > 1 ? expected[1].data() + start : nullptr, n,
                                   c.amount, rate, env);
            worstEnv = std::max (worstEnv, std::abs (bus.compEnvelope - env));
            peakEnv = std::max (peakEnv, env);
        }
        for (int ch = 0; ch < c.channels; ++ch)
            for (int n = 0; n < total; ++n)
                worst = std::max (worst, std::abs (signal[(size_t) ch][(size_t) n] - expected[(size_t) ch][(size_t) n]));

        EXPECT_LE (worst, 1.0e-6f) << c.name;
        EXPECT_LE (worstEnv, 1.0e-4f) << c.name;
        EXPECT_GT (peakEnv, 1.0f) << c.name; // the case really compressed (dB)
    }
}

// Silence into a bus whose equaliser has settled skips the equaliser and the gain; the
// compressor's envelope must still fall exactly as sample by sample, and the output stay silent.
TEST (MasterCompressor, silenceIntoASettledBusReleasesAsThePlainForm)
{
    constexpr double rate = 44100.0;
    for (const int channels : { 1, 2 })
    {
        MasterBus bus;
        bus.prepare (rate);
        bus.reset();
        MasterSettings settings;
        settings.compAmount = 0.7f;
        settings.eqDb[0] = 4.0f;
        settings.level = 1.5f;

        bus.compEnvelope = 9.0f; // dB of reduction left by a hit
        std::vector<float> left (300, 0.0f), right (300, 0.0f), plainLeft = left, plainRight = right;
        float* out[2] = { left.data(), right.data() };
        bus.process (out, channels, 300, settings);
        const float env = plainCompressor (plainLeft.data(), channels > 1 ? plainRight.data() : nullptr, 300, 0.7f, rate, 9.0f);

        EXPECT_EQ (env, bus.compEnvelope) << channels << " channel(s)";
        EXPECT_GT (bus.compEnvelope, 0.0f);
        EXPECT_LT (bus.compEnvelope, 9.0f);
        EXPECT_EQ (left, std::vector<float> (300, 0.0f));
        EXPECT_EQ (right, std::vector<float> (300, 0.0f));

        // The next sound goes through the whole bus again, from that envelope.
        left.assign (64, 0.5f);
        right.assign (64, -0.25f);
        bus.process (out, channels, 64, settings);
        EXPECT_NE (0.5f * 1.5f, left[10]) << "equalised and compressed";
        EXPECT_TRUE (std::isfinite (left[63]));
    }
}
