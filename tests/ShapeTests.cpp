#include "engine/BandLimited.h"
// Shaping a lane's sound: tune, decay, filter and drive, heard in rendered audio.

#include "tests/support/ProcessorRig.h"
#include "tools/render/Loudness.h"
#include "engine/ParameterLayout.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <functional>

using namespace tindra;

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    std::vector<float> sine (double frequency, double rate, double seconds, float amplitude)
    {
        std::vector<float> s ((size_t) (seconds * rate));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = amplitude * (float) std::sin (twoPi * frequency * (double) i / rate);
        return s;
    }

    /** A rig at `rate` whose kick slot 0 holds `sound`, with the kick's parameters set by `setUp`. */
    struct ShapeRig
    {
        ShapeRig (const std::vector<float>& sound, double rate, double soundRate = 0.0, int blockSize = 256)
            : rig (rate, blockSize)
        {
            rig.loadSound (0, 0, sound, soundRate > 0.0 ? soundRate : rate);
        }

        /** Hits the kick and renders numSamples of the left channel (the transport stands). */
        std::vector<float> hit (int numSamples, const std::function<void (int)>& betweenBlocks = {})
        {
            rig.engine().triggerLane (0, 1.0f);
            std::vector<float> out;
            const int blockSize = rig.buffer.getNumSamples();
            for (int done = 0; done < numSamples; done += blockSize)
            {
                if (betweenBlocks)
                    betweenBlocks (done);
                rig.process (blockSize);
                for (int n = 0; n < blockSize; ++n)
                    out.push_back (rig.buffer.getSample (0, n));
            }
            out.resize ((size_t) numSamples);
            return out;
        }

        ProcessorRig rig;
    };

    /** The frequency of a steady tone from its upward zero crossings (interpolated). */
    double measuredFrequency (const std::vector<float>& x, int from, int to, double rate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int n = from + 1; n < to; ++n)
            if (x[(size_t) n - 1] < 0.0f && x[(size_t) n] >= 0.0f)
            {
                const double t = (double) (n - 1) + x[(size_t) n - 1] / (double) (x[(size_t) n - 1] - x[(size_t) n]);
                if (first < 0.0)
                    first = t;
                else
                    ++crossings;
                last = t;
            }
        return crossings > 0 ? crossings * rate / (last - first) : 0.0;
    }

    /** |DFT| at bin k of x[from, from + n), scaled so a full-cycle sine of amplitude a reads a. */
    double binMagnitude (const std::vector<float>& x, int from, int n, int k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (double) x[(size_t) (from + i)] * std::polar (1.0, -twoPi * k * i / n);
        return 2.0 * std::abs (sum) / n;
    }

    double db (double ratio) { return 20.0 * std::log10 (juce::jmax (ratio, 1.0e-12)); }

    double peakDb (const std::vector<float>& x, int from, int to)
    {
        float peak = 0.0f;
        for (int n = from; n < to; ++n)
            peak = juce::jmax (peak, std::abs (x[(size_t) n]));
        return db (peak);
    }
}

//==============================================================================
TEST (ShapeParameters, rangesDefaultsAndTexts)
{
    TindraAudioProcessor processor;
    auto& tree = processor.parameters;

    struct Case { const char* id; const char* name; float lo, hi, def; };
    const Case cases[] = {
        { "drumkicktune", "Kick Tune", -24.0f, 24.0f, 0.0f },
        { "drumsnaredecay", "Snare Decay", 0.0f, 1.0f, 1.0f },
        { "drumchatfilter", "Closed Hat Filter", -1.0f, 1.0f, 0.0f },
        { "drumcymbaldrive", "Cymbal Drive", 0.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getNormalisableRange().start, c.lo) << c.id;
        EXPECT_EQ (p->getNormalisableRange().end, c.hi) << c.id;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), c.def) << c.id;
        EXPECT_TRUE (p->isAutomatable()) << c.id;
    }
    EXPECT_FLOAT_EQ (dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter ("drumkicktune"))->getNormalisableRange().interval, 0.01f);

    // What the host shows, and what a typed plain number sets.
    struct Text { const char* id; float value; const char* shown; const char* typed; float read; };
    const Text texts[] = {
        { "drumkicktune", 12.0f, "+12.00 st", "12", 12.0f },
        { "drumkicktune", -0.5f, "-0.50 st", "-0.5", -0.5f },
        { "drumkicktune", 0.0f, "0.00 st", "+7.25 st", 7.25f },
        { "drumkickdecay", 1.0f, "Full", "0.25", 0.25f },
        { "drumkickdecay", 0.0f, "30 ms", "full", 1.0f },
        { "drumkickfilter", 0.0f, "Off", "-0.5", -0.5f },
        { "drumkickfilter", -1.0f, "LP 50 Hz", "1", 1.0f },
        { "drumkickfilter", 1.0f, "HP 10.0 kHz", "off", 0.0f },
        { "drumkickdrive", 0.0f, "Clean", "0.35", 0.35f },
        { "drumkickdrive", 0.35f, "35 %", "50 %", 0.5f },
    };
    for (const auto& t : texts)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (t.id));
        EXPECT_EQ (p->getText (p->convertTo0to1 (t.value), 100), t.shown) << t.id << " " << t.value;
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (t.typed)), t.read, 1.0e-4f) << t.id << " " << t.typed;
    }

    // A decay typed as a length reads back as that length.
    auto* decay = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter ("drumkickdecay"));
    EXPECT_EQ (decay->getText (decay->getValueForText ("350 ms"), 100), "350 ms");
}

//==============================================================================
// A user sine of 440 Hz sounds an octave up at +12 and an octave down at -12, also from a
// sound at another rate than the host's.
TEST (ShapeTune, pitchFollowsTheSemitones)
{
    struct Case { double hostRate, soundRate; float semitones; double expected; };
    const Case cases[] = {
        { 44100.0, 44100.0, 12.0f, 880.0 },  { 44100.0, 44100.0, -12.0f, 220.0 },
        { 48000.0, 44100.0, 12.0f, 880.0 },  { 48000.0, 44100.0, -12.0f, 220.0 },
        { 44100.0, 44100.0, 7.0f, 440.0 * std::pow (2.0, 7.0 / 12.0) },
        { 44100.0, 44100.0, 24.0f, 1760.0 }, { 44100.0, 44100.0, -24.0f, 110.0 },
        { 44100.0, 44100.0, 0.0f, 440.0 },
    };
    for (const auto& c : cases)
    {
        ShapeRig shape (sine (440.0, c.soundRate, 2.0, 0.5f), c.hostRate, c.soundRate);
        shape.rig.setLane (0, LaneParam::tune, c.semitones);
        const auto out = shape.hit ((int) (0.4 * c.hostRate));
        const double f = measuredFrequency (out, (int) (0.05 * c.hostRate), (int) (0.4 * c.hostRate), c.hostRate);
        EXPECT_NEAR (f, c.expected, c.expected * 0.005) << c.semitones << " st at " << c.hostRate;
        std::cout << "[ figures  ] tune " << c.semitones << " st at " << c.hostRate << " Hz: " << juce::String (f, 2)
                  << " Hz (error " << juce::String (100.0 * (f - c.expected) / c.expected, 3) << " %)\n";
    }
}

TEST (ShapeTune, aHitKeepsTheTuneItStartedWith)
{
    ShapeRig shape (sine (440.0, 44100.0, 2.0, 0.5f), 44100.0);
    shape.rig.setLane (0, LaneParam::tune, 12.0f);
    const auto out = shape.hit (22050, [&] (int done) { if (done > 2000) shape.rig.setLane (0, LaneParam::tune, -12.0f); });
    EXPECT_NEAR (measuredFrequency (out, 11025, 22050, 44100.0), 880.0, 880.0 * 0.005);
    EXPECT_EQ (shape.rig.engine().voices[0].speed, 2.0);
}

// A 44.1 kHz sine sweep from 20 Hz to 20 kHz pitched up: what would lie above the output's
// Nyquist frequency is removed, not folded back. Measured in short windowed frames, anything
// outside the band the sweep passes through in a frame counts as an alias. The same sound
// without its band-limited copies (played through the plain cubic interpolator) shows what
// the measurement catches.
TEST (ShapeTune, sweepsPitchedUpKeepAliasesBelowFiftyDecibels)
{
    constexpr double rate = 44100.0, seconds = 2.0, f0 = 20.0, f1 = 20000.0;
    constexpr float amplitude = 0.5f;
    const double slope = (f1 - f0) / seconds;   // a linear sweep: Hz per second
    std::vector<float> sweep ((size_t) (seconds * rate));
    for (size_t i = 0; i < sweep.size(); ++i)
    {
        const double t = (double) i / rate;
        sweep[i] = amplitude * (float) std::sin (twoPi * (f0 * t + 0.5 * slope * t * t));
    }

    constexpr int order = 11, size = 1 << order, hop = size / 4;
    juce::dsp::FFT fft (order);
    std::vector<float> window ((size_t) size);
    double windowSum = 0.0;
    for (int i = 0; i < size; ++i)   // 4-term Blackman-Harris: side lobes at -92 dB
    {
        const double x = twoPi * i / (size - 1);
        window[(size_t) i] = (float) (0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x));
        windowSum += window[(size_t) i];
    }

    /** The loudest alias in dB relative to the sweep, and the number of frames whose sweep lay
        wholly above the output's Nyquist frequency. */
    auto measure = [&] (float semitones, bool bandLimited)
    {
        ShapeRig shape (sweep, rate);
        shape.rig.setLane (0, LaneParam::tune, semitones);
        if (! bandLimited)
            shape.rig.engine().sampleSlots[0][0].octaves = nullptr;
        const double ratio = std::pow (2.0, semitones / 12.0);
        const int length = (int) (sweep.size() / ratio);
        const auto out = shape.hit (length);
        const double fullScale = 0.7 * amplitude * windowSum / 2.0;   // lane volume 0.7, centre pan

        double worst = -300.0;
        int framesAboveNyquist = 0;
        for (int from = 0; from + size <= length; from += hop)
        {
            std::vector<float> data ((size_t) size * 2, 0.0f);
            for (int i = 0; i < size; ++i)
                data[(size_t) i] = out[(size_t) (from + i)] * window[(size_t) i];
            fft.performFrequencyOnlyForwardTransform (data.data());

            // The band the sweep crosses in this frame, widened by the window's main lobe.
            auto sweptAt = [&] (int n) { return (f0 + slope * n * ratio / rate) * ratio; };
            const double lo = sweptAt (from), hi = sweptAt (from + size);
            framesAboveNyquist += lo > rate / 2 ? 1 : 0;
            const double binHz = rate / size;
            for (int b = 1; b < size / 2; ++b)
            {
                const double f = b * binHz;
                if (f > lo - 5 * binHz && f < hi + 5 * binHz)
                    continue;
                worst = juce::jmax (worst, db (data[(size_t) b] / fullScale));
            }
        }
        return std::pair<double, int> { worst, framesAboveNyquist };
    };

    for (const float semitones : { 12.0f, 24.0f })
    {
        const auto [worst, framesAboveNyquist] = measure (semitones, true);
        EXPECT_GT (framesAboveNyquist, 10) << semitones;
        EXPECT_LT (worst, -50.0) << "+" << semitones << " st";

        const auto plain = measure (semitones, false).first;
        EXPECT_GT (plain, -40.0) << "+" << semitones << " st: the cubic interpolator folds the top back";
        std::cout << "[ figures  ] sweep +" << semitones << " st: worst alias " << juce::String (worst, 1)
                  << " dB (the plain cubic interpolator: " << juce::String (plain, 1) << " dB)\n";
    }
}

//==============================================================================
TEST (ShapeDecay, decayZeroIsSixtyDecibelsDownFortyMillisecondsAfterTheHit)
{
    constexpr double rate = 48000.0;
    struct Case { float decay; double from, to; double atMostDb, atLeastDb; };
    const Case cases[] = {
        { 0.0f, 0.040, 0.060, -60.0, -400.0 },     // gone by 40 ms
        { 0.0f, 0.000, 0.005, 0.0, -1.0 },         // with the attack whole
        { 0.5f, 0.040, 0.060, 0.0, -6.0 },         // half way: still sounding
        { 0.5f, 0.400, 0.450, -60.0, -400.0 },     // and gone after its 350 ms
        { 1.0f, 0.400, 0.450, 0.0, -1.0 },         // as recorded
    };
    for (const auto& c : cases)
    {
        ShapeRig shape (sine (1000.0, rate, 1.0, 0.5f), rate);
        shape.rig.setLane (0, LaneParam::decay, c.decay);
        const auto out = shape.hit ((int) (0.5 * rate));
        const double level = peakDb (out, (int) (c.from * rate), (int) (c.to * rate)) - db (0.35);
        std::cout << "[ figures  ] decay " << c.decay << ", " << c.from * 1000 << "-" << c.to * 1000 << " ms: "
                  << juce::String (level, 1) << " dB\n";
        EXPECT_LE (level, c.atMostDb) << c.decay << " at " << c.from;
        EXPECT_GE (level, c.atLeastDb) << c.decay << " at " << c.from;
    }
}

TEST (ShapeDecay, aHitKeepsTheDecayItStartedWith)
{
    constexpr double rate = 48000.0;
    ShapeRig shape (sine (1000.0, rate, 1.0, 0.5f), rate);
    shape.rig.setLane (0, LaneParam::decay, 0.0f);
    const auto out = shape.hit (9600, [&] (int done) { if (done > 0) shape.rig.setLane (0, LaneParam::decay, 1.0f); });
    EXPECT_LE (peakDb (out, 1920, 9600), -60.0);
}

//==============================================================================
TEST (ShapeFilter, lowAndHighPassAtTheEndsOfTheKnob)
{
    constexpr double rate = 48000.0;
    struct Case { float filter; double frequency; double atMostDb, atLeastDb; };
    const Case cases[] = {
        { -1.0f, 1000.0, -30.0, -400.0 },   // low-pass at 50 Hz
        { -1.0f, 30.0, 3.0, -3.0 },
        { 1.0f, 1000.0, -30.0, -400.0 },    // high-pass at 10 kHz
        { 1.0f, 16000.0, 3.0, -3.0 },
        { -0.5f, 100.0, 3.0, -3.0 },        // low-pass near 1 kHz
        { -0.5f, 8000.0, -20.0, -400.0 },
        { 0.5f, 100.0, -20.0, -400.0 },     // high-pass near 450 Hz
        { 0.5f, 5000.0, 3.0, -3.0 },
    };
    for (const auto& c : cases)
    {
        ShapeRig shape (sine (c.frequency, rate, 1.5, 0.5f), rate);
        shape.rig.setLane (0, LaneParam::filter, c.filter);
        const auto out = shape.hit ((int) (1.2 * rate));
        const int n = (int) rate;   // one second: a whole number of cycles of every frequency here
        const double level = db (binMagnitude (out, (int) (0.2 * rate), n, (int) c.frequency) / 0.35);
        std::cout << "[ figures  ] filter " << c.filter << " at " << c.frequency << " Hz: " << juce::String (level, 1) << " dB\n";
        EXPECT_LE (level, c.atMostDb) << c.filter << " at " << c.frequency << " Hz";
        EXPECT_GE (level, c.atLeastDb) << c.filter << " at " << c.frequency << " Hz";
    }
}

// Off means off: a lane whose filter and drive went somewhere and came back to 0 plays the
// same bits as one never touched, and so does a lane whose tune and decay came back.
TEST (ShapeNeutral, settingsBackAtTheirDefaultsRenderTheSameBits)
{
    constexpr double rate = 48000.0;
    std::vector<float> noise ((size_t) rate / 2);
    juce::Random random (5);
    for (auto& v : noise)
        v = random.nextFloat() - 0.5f;

    // Both play a hit first (with the settings moved or not) and let it ring out.
    ShapeRig untouched (noise, rate, 44100.0);
    untouched.hit (24000);
    for (int i = 0; i < 200; ++i)
        untouched.rig.process (256);
    const auto reference = untouched.hit (24000);

    ShapeRig moved (noise, rate, 44100.0);
    for (auto p : { LaneParam::tune, LaneParam::decay, LaneParam::filter, LaneParam::drive })
        moved.rig.setLane (0, p, 0.4f);
    moved.hit (24000);
    for (int i = 0; i < 200; ++i)
        moved.rig.process (256);   // the filter rings out
    for (auto p : { LaneParam::tune, LaneParam::filter, LaneParam::drive })
        moved.rig.setLane (0, p, 0.0f);
    moved.rig.setLane (0, LaneParam::decay, 1.0f);
    const auto after = moved.hit (24000);

    ASSERT_EQ (after.size(), reference.size());
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != reference[i])
        {
            ADD_FAILURE() << "first difference at " << i << ": " << after[i] << " vs " << reference[i];
            break;
        }
    EXPECT_EQ (std::memcmp (after.data(), reference.data(), after.size() * sizeof (float)), 0);
}

//==============================================================================
// Drive 1 on a sine: a strong third harmonic, aliases below -40 dB, about the same loudness.
TEST (ShapeDrive, saturatesWithoutAliasesAtSteadyLoudness)
{
    constexpr double rate = 48000.0, f = 1010.0;   // 101 cycles in 0.1 s; aliases fall between harmonics
    constexpr int n = 4800;

    auto render = [&] (float drive, float amplitude)
    {
        ShapeRig shape (sine (f, rate, 1.5, amplitude), rate);
        shape.rig.setLane (0, LaneParam::drive, drive);
        return shape.hit ((int) (1.2 * rate));
    };

    auto loudness = [&] (const std::vector<float>& x)
    {
        LoudnessMeter meter (rate);
        juce::AudioBuffer<float> b (1, (int) x.size());
        b.copyFrom (0, 0, x.data(), (int) x.size());
        meter.process (b, b.getNumSamples());
        return meter.integratedLufs();
    };

    for (const float amplitude : { 0.5f, 0.7f, 0.9f })   // the body of a drum hit
    {
        const auto clean = render (0.0f, amplitude);
        const auto driven = render (1.0f, amplitude);
        const int from = (int) (0.3 * rate);

        const double fundamental = binMagnitude (driven, from, n, 101);
        const double thirdRise = db (binMagnitude (driven, from, n, 303) / fundamental)
                               - db (binMagnitude (clean, from, n, 303) / binMagnitude (clean, from, n, 101));
        EXPECT_GE (thirdRise, 20.0) << amplitude;

        double worstAlias = -300.0;
        for (int b = 1; b < n / 2; ++b)
            if (b % 101 != 0)
                worstAlias = juce::jmax (worstAlias, db (binMagnitude (driven, from, n, b) / fundamental));
        EXPECT_LT (worstAlias, -40.0) << amplitude;

        const double change = loudness (driven) - loudness (clean);
        EXPECT_LE (std::abs (change), 3.0) << amplitude;
        std::cout << "[ figures  ] drive 1, sine at " << amplitude << ": third harmonic +" << juce::String (thirdRise, 1)
                  << " dB, worst alias " << juce::String (worstAlias, 1) << " dB, loudness " << juce::String (change, 2) << " LU\n";
    }
}

//==============================================================================
// Filter and drive swept by automation on a sustained tone: the output changes no faster
// than the tone itself does, so nothing clicks. The bound is the largest step of the output
// with the settings held at either end of the sweep.
TEST (ShapeAutomation, sweepingFilterAndDriveMakesNoClicks)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    const auto tone = sine (220.0, rate, 3.0, 0.6f);

    auto largestStep = [] (const std::vector<float>& x, int from)
    {
        float worst = 0.0f;
        for (size_t i = (size_t) from + 1; i < x.size(); ++i)
            worst = juce::jmax (worst, std::abs (x[i] - x[i - 1]));
        return worst;
    };

    float held = 0.0f;
    for (const auto& ends : { std::pair<float, float> { -0.6f, 0.0f }, { 0.0f, 1.0f }, { 0.3f, 0.6f }, { -0.6f, 1.0f }, { 0.3f, 0.0f } })
    {
        ShapeRig shape (tone, rate, 0.0, blockSize);
        shape.rig.setLane (0, LaneParam::filter, ends.first);
        shape.rig.setLane (0, LaneParam::drive, ends.second);
        held = juce::jmax (held, largestStep (shape.hit ((int) (0.5 * rate)), 4800));
    }

    // Every block, jump between the ends: without the glide each jump would be a step.
    ShapeRig swept (tone, rate, 0.0, blockSize);
    int block = 0;
    const auto out = swept.hit ((int) (2.0 * rate), [&] (int)
    {
        const bool up = (block++ / 20) % 2 == 0;
        swept.rig.setLane (0, LaneParam::filter, up ? 0.3f : -0.6f);
        swept.rig.setLane (0, LaneParam::drive, up ? 1.0f : 0.0f);
    });
    const float sweptStep = largestStep (out, 480);
    EXPECT_LE (sweptStep, held * 1.25f) << "held " << held;
    std::cout << "[ figures  ] automation: largest step " << sweptStep << " swept, " << held << " held\n";
}

//==============================================================================
// Order in the lane: the filter comes before the lane's EQ, pan and level, and the hit keeps
// its place in time: a tuned or driven click peaks on the sample it was hit.
TEST (ShapeTiming, shapedHitsStayOnTheirSample)
{
    constexpr double rate = 48000.0;
    std::vector<float> click (4000, 0.0f);
    click[0] = 0.9f;

    for (auto p : { LaneParam::tune, LaneParam::drive, LaneParam::decay })
    {
        ShapeRig shape (click, rate);
        shape.rig.setLane (0, p, p == LaneParam::tune ? -7.0f : 0.5f);
        const auto out = shape.hit (512);
        int peakAt = 0;
        for (int i = 1; i < 512; ++i)
            if (std::abs (out[(size_t) i]) > std::abs (out[(size_t) peakAt]))
                peakAt = i;
        EXPECT_EQ (peakAt, 0) << static_cast<int> (p);
    }
}

//==============================================================================
TEST (ShapeState, roundTripKeepsAllThirtyTwoAndOlderStatesGiveTheDefaults)
{
    ProcessorRig a;
    auto valueFor = [] (int l, int p) { return p == 0 ? -20.0f + 5.5f * l : p == 1 ? 0.1f * l : p == 2 ? 0.9f - 0.25f * l : 0.05f + 0.1f * l; };
    for (int l = 0; l < numLanes; ++l)
        for (int p = 0; p < numShapeParams; ++p)
            a.setLane (l, static_cast<LaneParam> (numStripParams + p), valueFor (l, p));

    juce::MemoryBlock saved;
    a.processor->getStateInformation (saved);

    ProcessorRig b;
    b.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    auto& params = b.processor->parameters;
    for (int l = 0; l < numLanes; ++l)
        for (int p = 0; p < numShapeParams; ++p)
        {
            const auto id = laneParamId (l, static_cast<LaneParam> (numStripParams + p));
            EXPECT_NEAR (params.getRawParameterValue (id)->load(), juce::jlimit (p == 2 ? -1.0f : p == 0 ? -24.0f : 0.0f, p == 0 ? 24.0f : 1.0f, valueFor (l, p)), 1.0e-5f) << id;
        }

    // The saved "params" list the strip parameters first, then the shaping ones lane by lane.
    const auto state = juce::JSON::parse (saved.toString());
    const auto& props = state.getProperty ("params", {}).getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), 8 + 8 * 9 + 32);
    EXPECT_EQ (props.getName (8 + 72).toString(), "drumkicktune");
    EXPECT_EQ (props.getName (8 + 72 + 31).toString(), "drumcymbaldrive");

    // The same state without the shaping keys, as an older version wrote it: sounds as recorded.
    auto* older = state.getProperty ("params", {}).getDynamicObject();
    for (int l = 0; l < numLanes; ++l)
        for (int p = 0; p < numShapeParams; ++p)
            older->removeProperty (laneParamId (l, static_cast<LaneParam> (numStripParams + p)));
    b.processor->applyState (state);
    for (int l = 0; l < numLanes; ++l)
        for (int p = 0; p < numShapeParams; ++p)
        {
            const auto param = static_cast<LaneParam> (numStripParams + p);
            EXPECT_EQ (params.getRawParameterValue (laneParamId (l, param))->load(), laneParamDefault (l, param));
        }
}

//==============================================================================
// The two system presets that show the shaping off come after the others; applying one shapes
// its lanes, and applying any older preset afterwards plays the sounds as recorded again.
TEST (ShapePresets, theShapedSystemPresetsFollowAndOlderPresetsResetTheShaping)
{
    ProcessorRig rig;
    auto& store = rig.processor->presetStore;
    const auto& list = store.getPresets();
    ASSERT_EQ (store.numSystemPresets, 26);
    EXPECT_EQ (list[24].name, "Tuned Toms");
    EXPECT_EQ (list[25].name, "Dark Drive");

    auto& params = rig.processor->parameters;
    auto value = [&] (int l, LaneParam p) { return params.getRawParameterValue (laneParamId (l, p))->load(); };

    for (int i : { 24, 25 })
    {
        SCOPED_TRACE (list[(size_t) i].name);
        const auto& held = list[(size_t) i].presetData["params"];
        int shapedLanes = 0;
        for (int l = 0; l < numLanes; ++l)
        {
            bool shaped = false;
            for (int p = numStripParams; p < numLaneParams; ++p)
            {
                const auto param = static_cast<LaneParam> (p);
                ASSERT_TRUE (held.hasProperty (laneParamId (l, param))) << laneParamId (l, param);
                shaped = shaped || (double) held[laneParamId (l, param).toRawUTF8()] != laneParamDefault (l, param);
            }
            shapedLanes += shaped ? 1 : 0;
        }
        EXPECT_GE (shapedLanes, 4);

        ASSERT_TRUE (store.applyPresetByIndex (i));
        EXPECT_NE (value (0, LaneParam::tune), 0.0f);

        ASSERT_TRUE (store.applyPresetByIndex (2));   // "Techno 1", saved before sounds could be shaped
        for (int l = 0; l < numLanes; ++l)
            for (int p = numStripParams; p < numLaneParams; ++p)
                EXPECT_EQ (value (l, static_cast<LaneParam> (p)), laneParamDefault (l, static_cast<LaneParam> (p)));
    }
}

// The band-limited reader sums its kernel four taps at a time; one tap at a time is the
// reference. Only the order of the sums differs, so the two agree far below anything audible.
TEST (BandLimitedReader, fourTapsAtATimeFollowTheOneTapReference)
{
    juce::Random random (7);
    for (const int channels : { 1, 2 })
    {
        juce::AudioBuffer<float> sound (channels, 3000);
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < sound.getNumSamples(); ++n)
                sound.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);
        const auto copies = makeOctaveCopies (sound);

        for (const double increment : { 0.37, 0.91875, 1.0, 1.4142, 2.7, 7.9, 30.0 })
        {
            SCOPED_TRACE (juce::String (channels) + " channel(s) at " + juce::String (increment));
            std::vector<float> fast (2 * 512), plain (2 * 512);
            double fastPosition = 3.25, plainPosition = 3.25;
            const int written = renderBandLimited (fast.data(), 2, 512, copies, channels == 2, fastPosition, increment, 0.8f, 0.6f);
            EXPECT_EQ (renderBandLimitedPlain (plain.data(), 2, 512, copies, channels == 2, plainPosition, increment, 0.8f, 0.6f),
                       written);
            EXPECT_EQ (fastPosition, plainPosition);

            float worst = 0.0f, loudest = 0.0f;
            for (size_t k = 0; k < (size_t) (2 * written); ++k)
            {
                worst = juce::jmax (worst, std::abs (fast[k] - plain[k]));
                loudest = juce::jmax (loudest, std::abs (plain[k]));
            }
            EXPECT_GT (loudest, 0.1f);
            EXPECT_LT (worst, 1.0e-6f);
        }
    }
}
