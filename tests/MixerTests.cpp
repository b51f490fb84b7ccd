/*
 * Compares the optimised lane mixer and master bus with a plain reference renderer, then checks
 * lane strips and the master compressor through the processor. The parameterised test fills a
 * DrumEngine's sample slots and starts voices on a fixed step pattern. Block by block it renders
 * them through LaneMixer plus MasterBus and through ReferenceRenderer, comparing samples, lane
 * meters, voice positions and the compressor envelope. toFastSettings turns a ReferenceMix's raw
 * controls into the settings the fast path takes. The rig tests compare one processed block with
 * sums of the loaded sounds, and the compressor test holds constant levels until its envelope
 * settles.
 */
#include "engine/DspHelpers.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/ReferenceRenderer.h"

#include <gtest/gtest.h>

using namespace tindra;

namespace
{
    /** A decaying noise burst, reproducible from its seed. */
    std::vector<float> burst (int length, int seed, float amplitude = 0.8f)
    {
        // Seeding juce::Random makes a seed give the same samples on every run. Each sample is
        // uniform noise within ±amplitude, shaped by exp(-3n/length), so the envelope at the last
        // sample is down to about e^-3, roughly 5 % of its start.
        juce::Random random (seed);
        std::vector<float> samples ((size_t) length);
        for (int n = 0; n < length; ++n)
            samples[(size_t) n] = amplitude * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-3.0f * (float) n / (float) length);
        return samples;
    }

    // Channel c takes the burst of seed + c, so the channels of a stereo slot differ. The source
    // rate is stored as given and may differ from the rate being rendered.
    void fillSlot (SampleSlot& slot, int channels, int length, double sourceRate, int seed)
    {
        slot.buffer.setSize (channels, length);
        for (int c = 0; c < channels; ++c)
            slot.buffer.copyFrom (c, 0, burst (length, seed + c).data(), length);
        slot.sourceRate = sourceRate;
    }

    /** The settings the processor derives from the raw controls of a mix. */
    void toFastSettings (const ReferenceMix& mix, LaneMixSettings& lanes, MasterSettings& master)
    {
        // A single solo on any lane switches every lane over to solo logic.
        bool anySolo = false;
        for (const auto& lane : mix.lanes)
            anySolo = anySolo || lane.solo;

        for (int l = 0; l < numLanes; ++l)
        {
            const auto& lane = mix.lanes[l];
            // Only the fast path gets converted gains here; the reference renderer is handed the
            // raw mix instead.
            lanes.gain[l] = laneVolumeGain (lane.vol);
            lanes.pan[l] = lane.pan;
            for (int b = 0; b < 3; ++b)
                lanes.eqDb[l][b] = lane.eqDb[b];
            // A lane is heard only with sound on. While any solo is set, a lane follows its own
            // solo and ignores mute; otherwise it follows mute. For example, with lane 1 muted and
            // soloed and lane 2 neither, lane 1 is heard and lane 2 is not.
            lanes.audible[l] = mix.soundOn && (anySolo ? lane.solo : ! lane.mute);
        }

        for (int b = 0; b < 3; ++b)
            master.eqDb[b] = mix.masterEqDb[b];
        master.compAmount = mix.comp;
        master.level = masterVolumeGain (mix.masterVol);
    }

    float nonZeroDb (juce::Random& random)
    {
        // The magnitude lies in [0.5, 9.5) dB and the sign is random, so no band is ever left at 0
        // dB.
        const float db = random.nextFloat() * 9.0f + 0.5f;
        return random.nextBool() ? db : -db;
    }

    // Sixteenth-note patterns, one per lane: 45 hits per bar.
    constexpr int lanePatterns[numLanes] = { 0x8888, 0x0808, 0xAAAA, 0xFFFF, 0x2222, 0x9249, 0x4104, 0x8421 };
}

//==============================================================================
// The optimised render (interleaved vector filters, cached coefficients, fast
// compressor maths) must sound like the plain one, block size and rate aside.
class MixerMatchesReference : public testing::TestWithParam<std::tuple<double, int, int>>
{
};

// Both paths receive the same voices and controls every block, while the fast path keeps its
// filter and compressor state across blocks, so an error that accumulates is caught by the
// per-block checks.
TEST_P (MixerMatchesReference, busyPatternWithEqPanAndCompressor)
{
    const auto [rate, blockSize, numChannels] = GetParam();
    const juce::ScopedNoDenormals noDenormals;   // as on the audio thread: ringing equalisers decay to zero

    DrumEngine engine (nullptr);
    for (int l = 0; l < numLanes; ++l)
    {
        // Lengths differ per lane, and slot 1 is stereo, so mono and stereo sources are both
        // mixed. Slot 2's rate of 22050 matches none of the three render rates.
        fillSlot (engine.sampleSlots[l][0], 1, 6000 + 500 * l, 44100.0, 10 * l);
        fillSlot (engine.sampleSlots[l][1], 2, 9000, 48000.0, 10 * l + 3);
        fillSlot (engine.sampleSlots[l][2], 1, 150, 22050.0, 10 * l + 7);    // ends inside a block
        // slot 3 stays empty: a voice on it stops at once
    }

    auto mixer = std::make_unique<LaneMixer>();
    mixer->prepare (rate);
    mixer->reset();
    MasterBus master;
    master.prepare (rate);
    master.reset();
    ReferenceRenderer reference (rate);
    // These are separate copies, so each renderer advances its own voices. They are made equal
    // again only when a lane is retriggered.
    Voice referenceVoices[numLanes];

    // The seed depends on block size and rate, so each parameter combination gets its own
    // repeatable control moves.
    juce::Random random (blockSize * 31 + (int) rate);
    ReferenceMix mix;
    for (int l = 0; l < numLanes; ++l)
    {
        auto& lane = mix.lanes[l];
        lane.vol = 0.5f + 0.05f * (float) l;
        // Pans spread evenly from -1 on lane 0 to +1 on the last lane, and vol rises by 0.05 per
        // lane from 0.5.
        lane.pan = -1.0f + 2.0f * (float) l / (numLanes - 1);
        for (auto& db : lane.eqDb)
            db = nonZeroDb (random);
    }
    for (auto& db : mix.masterEqDb)
        db = nonZeroDb (random);
    mix.comp = 0.5f;
    mix.masterVol = 0.9f;

    juce::AudioBuffer<float> fastOut (numChannels, blockSize), referenceOut (numChannels, blockSize);
    // At 48 kHz a step is 6000 samples. At 44.1 kHz the exact 5512.5 is rounded by lround to 5513.
    const int samplesPerStep = (int) std::lround (rate * 0.125);   // a sixteenth at 120 BPM
    // The block-size-1 runs make one render call per sample and render half a second instead of
    // 1.5 s.
    const int totalSamples = (int) (rate * (blockSize == 1 ? 0.5 : 1.5));
    int lastGrid = -1, blocksCompressed = 0;
    float maxDifference = 0.0f, maxMeterDifference = 0.0f;

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        // The grid comes from the block's first sample only. A step that begins mid-block
        // therefore starts its voices at the next block start, and both paths see that trigger at
        // the same sample.
        const int grid = start / samplesPerStep;
        if (grid != lastGrid)
        {
            lastGrid = grid;
            for (int l = 0; l < numLanes; ++l)
                if ((lanePatterns[l] >> (15 - grid % 16)) & 1)
                {
                    // The slot cycles through all four, including empty slot 3. The velocity
                    // cycles through 0.4, 0.7 and 1.0 with (grid + l) % 3.
                    engine.voices[l].start ((grid + l) % 4, 0.4f + 0.3f * (float) ((grid + l) % 3));
                    referenceVoices[l] = engine.voices[l];
                }

            // Move the controls now and then, so cached coefficients must follow.
            if (grid % 3 == 2)
            {
                // Vol is never moved. Only pan, one lane EQ band, mute, solo and one master EQ
                // band change, on grids where grid % 3 == 2.
                auto& lane = mix.lanes[random.nextInt (numLanes)];
                lane.pan = random.nextFloat() * 2.0f - 1.0f;
                lane.eqDb[random.nextInt (3)] = nonZeroDb (random);
                lane.mute = random.nextInt (4) == 0;
                // The picked lane's solo is switched on when grid % 7 == 5 and off otherwise. A
                // lane's solo stays until that lane is picked again, so the mix moves between solo
                // and mute logic.
                mix.lanes[random.nextInt (numLanes)].solo = grid % 7 == 5;
                mix.masterEqDb[random.nextInt (3)] = nonZeroDb (random);
            }
        }

        // Settings are rebuilt from scratch every block, so the fast path learns of a control move
        // only through the changed values.
        LaneMixSettings laneSettings;
        MasterSettings masterSettings;
        toFastSettings (mix, laneSettings, masterSettings);

        float laneRms[numLanes];
        fastOut.clear();
        // render writes one meter value per lane into laneRms, which is compared with the
        // reference's laneMeters below.
        mixer->render (engine, laneSettings, fastOut.getArrayOfWritePointers(), numChannels, blockSize, laneRms);
        // The master bus works in place on the mixed block, applying the master EQ, compressor and
        // level from masterSettings.
        master.process (fastOut.getArrayOfWritePointers(), numChannels, blockSize, masterSettings);
        reference.render (referenceVoices, engine, mix, referenceOut);

        // The largest absolute error is kept over the whole run rather than failing at once, so
        // the final check reports the worst case.
        for (int c = 0; c < numChannels; ++c)
            for (int n = 0; n < blockSize; ++n)
                maxDifference = std::max (maxDifference, std::abs (fastOut.getSample (c, n) - referenceOut.getSample (c, n)));

        for (int l = 0; l < numLanes; ++l)
        {
            maxMeterDifference = std::max (maxMeterDifference, std::abs (laneRms[l] - reference.laneMeters[l]));
            // Voice state must match exactly, not within a tolerance: both paths must move each
            // voice by the same amount and stop it at the same block.
            ASSERT_EQ (engine.voices[l].isActive(), referenceVoices[l].isActive()) << "lane " << l << " at " << start;
            ASSERT_EQ (engine.voices[l].position, referenceVoices[l].position) << "lane " << l << " at " << start;
        }

        // As the compressor test below shows, compEnvelope holds the gain reduction in dB.
        ASSERT_NEAR (master.compEnvelope, reference.compEnvelope, 1.0e-4f) << "at " << start;
        // Counts the blocks with more than 0.1 dB of gain reduction.
        blocksCompressed += reference.compEnvelope > 0.1f ? 1 : 0;
    }

    EXPECT_LE (maxDifference, 1.0e-5f);
    EXPECT_LE (maxMeterDifference, 1.0e-5f);
    EXPECT_GT (blocksCompressed, 0);   // the compressor really worked
}

// Three rates, six block sizes and two channel counts give 36 runs. A channel count of 1 renders
// into a mono buffer.
INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, MixerMatchesReference,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0),
                                            testing::Values (1, 64, 128, 441, 512, 4096),
                                            testing::Values (2, 1)));

//==============================================================================
// Lane strips through the processor: pan law, fader curve, mute and solo.
namespace
{
    // Every lane in a case gets the same vol and pan, and bit l of each mask stands for lane l.
    struct StripCase
    {
        const char* name;
        int triggered, muted, soloed;   // lane bit masks
        float vol, pan;
        int heard;                      // lanes expected in the output
        float left, right;              // expected gain of each heard lane
    };

    constexpr float root2 = 1.41421356f;

    // The expected gains show the pan law: equal gain on both sides at centre, and √2 times it on
    // the side panned to with nothing on the other. A fader of 0.7 passes 0.7, a full fader 2.0,
    // and zero passes nothing. In "two solos", lane 5 is muted and soloed and is still heard,
    // while lane 0 is only muted and is not.
    const StripCase stripCases[] = {
        { "centre",               0x01, 0x00, 0x00, 0.7f,  0.0f, 0x01, 0.7f,         0.7f },
        { "hard left",            0x01, 0x00, 0x00, 0.7f, -1.0f, 0x01, root2 * 0.7f, 0.0f },
        { "hard right",           0x01, 0x00, 0x00, 0.7f,  1.0f, 0x01, 0.0f,         root2 * 0.7f },
        { "full fader",           0x01, 0x00, 0x00, 1.0f,  0.0f, 0x01, 2.0f,         2.0f },
        { "fader at zero",        0x01, 0x00, 0x00, 0.0f,  0.0f, 0x00, 0.0f,         0.0f },
        { "solo wins over mute",  0xFF, 0x02, 0x02, 0.7f,  0.0f, 0x02, 0.7f,         0.7f },
        { "mutes only",           0xFF, 0x0A, 0x00, 0.7f,  0.0f, 0xF5, 0.7f,         0.7f },
        { "two solos",            0xFF, 0x21, 0x22, 0.7f,  0.0f, 0x22, 0.7f,         0.7f },
    };
}

TEST (LaneStrips, panFaderMuteAndSolo)
{
    constexpr int blockSize = 256;

    for (const auto& tc : stripCases)
    {
        SCOPED_TRACE (tc.name);
        // A fresh rig per case, so no voice or parameter state carries over between cases.
        ProcessorRig rig (48000.0, blockSize);

        std::vector<float> sounds[numLanes];
        for (int l = 0; l < numLanes; ++l)
        {
            // Sounds are loaded at the rig's own 48 kHz, so no resampling takes place and output
            // sample n comes from sound sample n.
            sounds[l] = burst (1000, 100 + l);
            rig.loadSound (l, 0, sounds[l], 48000.0);
            rig.setLane (l, LaneParam::vol, tc.vol);
            rig.setLane (l, LaneParam::pan, tc.pan);
            // (mask >> l) & 1 yields 0 or 1, which is passed directly as the parameter value.
            rig.setLane (l, LaneParam::mute, (tc.muted >> l) & 1);
            rig.setLane (l, LaneParam::solo, (tc.soloed >> l) & 1);
            if ((tc.triggered >> l) & 1)
                rig.engine().triggerLane (l, 1.0f);
        }

        rig.process (blockSize);   // transport stopped: the live voices still play

        float worst = 0.0f;
        for (int n = 0; n < blockSize; ++n)
        {
            float left = 0.0f, right = 0.0f;
            for (int l = 0; l < numLanes; ++l)
                if ((tc.heard >> l) & 1)
                {
                    // The expected output is the sum over heard lanes of lane gain times the raw
                    // sound; triggering at velocity 1 adds no further scaling.
                    left += tc.left * sounds[l][(size_t) n];
                    right += tc.right * sounds[l][(size_t) n];
                }
            worst = std::max ({ worst, std::abs (rig.buffer.getSample (0, n) - left),
                                std::abs (rig.buffer.getSample (1, n) - right) });
        }
        EXPECT_LT (worst, 1.0e-5f);

        for (int l = 0; l < numLanes; ++l)
        {
            // exchange reads the meter and resets it to 0 in one step.
            const float meter = rig.processor->laneMeters[l].exchange (0.0f);
            // A lane must register only when it is heard, triggered and its fader is above 0.
            // Every other lane's meter must read exactly 0, so muted and non-soloed lanes meter as
            // silent.
            if (((tc.heard & tc.triggered) >> l) & 1 && tc.vol > 0.0f)
                EXPECT_GT (meter, 0.01f) << "lane " << l;
            else
                EXPECT_EQ (meter, 0.0f) << "lane " << l;
        }
    }
}

TEST (LaneStrips, audioOutOffSilencesLanesAndMetersButNotThePreview)
{
    constexpr int blockSize = 256;
    ProcessorRig rig (48000.0, blockSize);

    for (int l = 0; l < numLanes; ++l)
    {
        // Every lane is triggered, so any lane audio leaking into the output would break the exact
        // comparison below.
        rig.loadSound (l, 0, burst (1000, 200 + l), 48000.0);
        rig.engine().triggerLane (l, 1.0f);
    }
    const auto preview = burst (1000, 300, 0.5f);
    // The preview is loaded into lane 2, slot 1; requestAudition below names the same lane and
    // slot.
    rig.loadSound (2, 1, preview, 48000.0);

    // The preview bypasses the master chain entirely.
    rig.set (ParamIds::soundOut, 0.0f);
    rig.set (ParamIds::masterVol, 0.5f);
    rig.set (ParamIds::masterComp, 0.5f);
    rig.set (ParamIds::masterEqMid, 6.0f);
    rig.engine().requestAudition (2, 1);
    rig.process (blockSize);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < blockSize; ++n)
            ASSERT_EQ (rig.buffer.getSample (c, n), preview[(size_t) n]) << "channel " << c << " sample " << n;

    for (auto& meter : rig.processor->laneMeters)
        EXPECT_EQ (meter.exchange (0.0f), 0.0f);
    EXPECT_EQ (rig.processor->masterMeter.exchange (0.0f), 0.0f);
    EXPECT_TRUE (rig.engine().voices[0].isActive());   // the lanes go on playing in silence
}

TEST (LaneStrips, foreignRateSoundIsResampled)
{
    // A 44.1 kHz ramp at 48 kHz: cubic interpolation keeps a ramp straight.
    constexpr int blockSize = 512, length = 2000;
    ProcessorRig rig (48000.0, blockSize);
    std::vector<float> ramp (length);
    for (int i = 0; i < length; ++i)
        ramp[(size_t) i] = 0.0005f * (float) i;
    rig.loadSound (0, 0, ramp, 44100.0);
    rig.engine().triggerLane (0, 1.0f);

    rig.process (blockSize);
    // Each output sample advances 44100 / 48000 = 0.91875 input samples, so after one block of 512
    // the position is 470.4.
    EXPECT_NEAR (rig.engine().voices[0].position, blockSize * 0.91875, 1.0e-9);
    for (int n = 2; n < blockSize; ++n)
        ASSERT_NEAR (rig.buffer.getSample (0, n), 0.7f * 0.0005f * 0.91875f * (float) n, 2.0e-6f) << n;

    // ceil (2000 / 0.91875) = 2177 output samples: still playing after 2048, done by 2560.
    rig.process (blockSize);
    rig.process (blockSize);
    rig.process (blockSize);
    EXPECT_TRUE (rig.engine().voices[0].isActive());
    rig.process (blockSize);
    EXPECT_FALSE (rig.engine().voices[0].isActive());
    // Output 2176 reads input position 1999.2, still below the length of 2000; output 2177 would
    // read 2000.1, so the voice has ended. These are indices 128 and 129 of the fifth block.
    EXPECT_NEAR (rig.buffer.getSample (0, 2176 - 2048), 0.7f * 0.0005f * 0.91875f * 2176.0f, 1.0e-3f);
    EXPECT_NEAR (rig.buffer.getSample (0, 2177 - 2048), 0.0f, 1.0e-6f);   // the equaliser's rounding only
}

//==============================================================================
// Glue compressor at amount 0.5: threshold -15 dB, 4:1 above a 6 dB knee, +4 dB makeup.
TEST (MasterCompressor, steadyStateReductionFollowsTheCurve)
{
    struct Case { float inputDb; int channels; float reductionDb; };
    // Inside the knee, from -18 to -12 dB, the reduction is 0.75·(x + 18)²/12, so -15 dB gives
    // 0.75 × 9 / 12 = 0.5625. Above the knee it is 0.75·(x + 15), so 0 dB gives 11.25. The mono
    // case checks the same curve on one channel.
    const Case cases[] = {
        { -30.0f, 2, 0.0f },  { -18.0f, 2, 0.0f },    { -15.0f, 2, 0.5625f }, { -12.0f, 2, 2.25f },
        { -6.0f, 2, 6.75f },  { 0.0f, 2, 11.25f },    { 6.0f, 2, 15.75f },    { 0.0f, 1, 11.25f },
    };

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << tc.inputDb << " dB, " << tc.channels << " channel(s)");
        MasterBus bus;
        bus.prepare (rate);
        bus.reset();
        MasterSettings settings;
        settings.compAmount = 0.5f;

        const float amplitude = std::pow (10.0f, tc.inputDb / 20.0f);
        juce::AudioBuffer<float> block (tc.channels, blockSize);
        // (3 × 48000) / 512 rounds down to 281 blocks, about 3 s of constant level for the
        // envelope to settle.
        for (int b = 0; b < (int) (3.0 * rate) / blockSize; ++b)
        {
            for (int c = 0; c < tc.channels; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), amplitude, blockSize);
            bus.process (block.getArrayOfWritePointers(), tc.channels, blockSize, settings);
        }

        EXPECT_NEAR (bus.compEnvelope, tc.reductionDb, 1.0e-3f);
        // The output is the input raised by the 4 dB makeup and lowered by the reduction. At 0 dB
        // in, that is 4 − 11.25 = −7.25 dB, a factor of about 0.434.
        const float expected = amplitude * std::pow (10.0f, (4.0f - tc.reductionDb) / 20.0f);
        for (int c = 0; c < tc.channels; ++c)
            EXPECT_NEAR (block.getSample (c, blockSize - 1), expected, expected * 1.0e-4f);

        // Amount 0 bypasses it and forgets the envelope.
        settings.compAmount = 0.0f;
        for (int c = 0; c < tc.channels; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), amplitude, blockSize);
        bus.process (block.getArrayOfWritePointers(), tc.channels, blockSize, settings);
        EXPECT_EQ (bus.compEnvelope, 0.0f);
        // With the amount at 0, the envelope is cleared and the first sample of the block passes
        // at unity gain to within 1e-6.
        EXPECT_NEAR (block.getSample (0, 0), amplitude, amplitude * 1.0e-6f);
    }
}
