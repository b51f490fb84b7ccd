/*
 * Renders voices through the lane strips and the master bus one sample at a time. For each lane it
 * resamples the slot with a Catmull-Rom cubic, pans, runs three bands per channel and scales by
 * level and mute/solo, then sums into the output. The master equaliser, glue compressor, master
 * level and meter follow. Filter state, the ringing flags and compEnvelope carry over between
 * calls, so blocks must be rendered in order. Voice positions and active flags are advanced in the
 * caller's array.
 */
#include "tests/support/ReferenceRenderer.h"

#include <cmath>

namespace tindra
{

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Cubic through the four frames around x, with neighbour indices clamped to the buffer ends; x
    // must lie in [0, length). At t = 0 it returns p1 exactly.
    float catmullRomPoint (const float* source, int length, double x)
    {
        const int i = (int) x;
        const float t = (float) (x - i);
        const float p0 = source[std::max (i - 1, 0)];
        const float p1 = source[i];
        const float p2 = source[std::min (i + 1, length - 1)];
        const float p3 = source[std::min (i + 2, length - 1)];
        return (((1.5f * (p1 - p2) + 0.5f * (p3 - p0)) * t + (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)) * t
                + 0.5f * (p2 - p0)) * t + p1;
    }

    /** 10^(dB / 20), by the framework's own conversion. */
    float dbToGain (float db) { return juce::Decibels::decibelsToGain (db); }

    using Band = ReferenceRenderer::Band;

    /** Low shelf, peak and high shelf for the three gains, as the strips and the master use them. */
    void setBands (Band* filters, double rate, const float* eqDb, int stride)
    {
        // Coefficients are rebuilt every block from the current dB values while s1/s2 are kept, so
        // gain changes take effect at the block start without resetting the ring-out.
        const Coefficients::Ptr bands[3] = {
            Coefficients::makeLowShelf (rate, 100.0f, 0.707f, dbToGain (eqDb[0])),
            Coefficients::makePeakFilter (rate, 1000.0f, 0.707f, dbToGain (eqDb[1])),
            Coefficients::makeHighShelf (rate, 8000.0f, 0.707f, dbToGain (eqDb[2])),
        };

        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < stride; ++c)
            {
                const float* k = bands[b]->coefficients.begin();   // b0, b1, b2, a1, a2, normalised
                // Layout is band-major, channel-minor: index b * stride + c, so a lane's six bands
                // are L/R of low, then peak, then high.
                auto& f = filters[b * stride + c];
                f.b0 = k[0];
                f.b1 = k[1];
                f.b2 = k[2];
                f.a1 = k[3];
                f.a2 = k[4];
            }
    }

    void runFilter (Band& filter, float* data, int numSamples)
    {
        for (int n = 0; n < numSamples; ++n)
            data[n] = filter.process (data[n]);
    }

    /** Whether a group of bands has rung out. */
    bool settled (const Band* filters, int count)
    {
        for (int i = 0; i < count; ++i)
            if (! filters[i].settled())
                return false;
        return true;
    }

    float rms (const float* data, int numSamples)
    {
        double sum = 0.0;
        for (int n = 0; n < numSamples; ++n)
            sum += (double) data[n] * data[n];
        return (float) std::sqrt (sum / numSamples);
    }
}

float referenceLaneGain (float v)
{
    // Chosen so that referenceLaneGain(0.7) = 2 * 0.35 = 0.7 and referenceLaneGain(1) = 2.
    const float k = std::log (0.35f) / std::log (0.7f);
    return v <= 0.0f ? 0.0f : 2.0f * std::pow (v, k);
}

float ReferenceRenderer::Band::process (float x)
{
    // Transposed direct form II: the output needs only b0 * x plus stored state, and both states
    // are updated from the new output.
    const float y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

bool ReferenceRenderer::Band::settled() const
{
    // Exact comparison: a lane keeps counting as ringing until both states are exactly zero.
    return s1 == 0.0f && s2 == 0.0f;
}

ReferenceRenderer::ReferenceRenderer (double rate) : sampleRate (rate) {}

void ReferenceRenderer::render (Voice* voices, const DrumEngine& engine, const ReferenceMix& mix, juce::AudioBuffer<float>& out)
{
    const int numSamples = out.getNumSamples();
    const int numChannels = out.getNumChannels();
    out.clear();

    for (auto& m : laneMeters)
        m = 0.0f;
    masterMeter = 0.0f;

    // Grown only, never shrunk; always two channels regardless of out.
    if (scratch.getNumSamples() < numSamples)
        scratch.setSize (2, numSamples);

    // Any solo makes only soloed lanes audible, whatever their mute flags.
    bool anySolo = false;
    for (const auto& lane : mix.lanes)
        anySolo = anySolo || lane.solo;

    for (int l = 0; l < numLanes; ++l)
    {
        const auto& lane = mix.lanes[l];
        setBands (laneFilters + l * 6, sampleRate, lane.eqDb, 2);

        auto& voice = voices[l];
        const auto& slot = engine.sampleSlots[l][voice.slot];
        const int length = slot.buffer.getNumSamples();
        // A voice on an empty slot stops at once instead of reading a zero-length buffer.
        if (voice.isActive() && length == 0)
            voice.active = false;

        // A lane plays while its voice sounds and then until its equaliser has rung out.
        const bool sounding = voice.isActive();
        // Silent lanes skip everything, so their meters stay 0 and their filter state is
        // untouched.
        if (! sounding && ! ringing[l])
            continue;

        const float gain = referenceLaneGain (lane.vol);
        scratch.clear();

        if (sounding)
        {
            // Equal-power pan scaled by sqrt 2: pan 0 gives angle pi/4 and both factors 1, and pan
            // -1 gives left sqrt 2 and right 0.
            const float angle = (lane.pan + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
            const float leftFactor = std::cos (angle) * std::sqrt (2.0f);
            const float rightFactor = std::sin (angle) * std::sqrt (2.0f);

            // Source frames per output sample, for example 44100 / 48000 = 0.91875.
            const double increment = slot.sourceRate / sampleRate;
            const float* sourceLeft = slot.buffer.getReadPointer (0);
            // A mono slot feeds channel 0 to both sides.
            const float* sourceRight = slot.buffer.getReadPointer (std::min (1, slot.buffer.getNumChannels() - 1));
            double position = voice.position;

            // Once the sound ends mid-block, the rest of scratch stays cleared while the filters
            // still run over the whole block.
            for (int n = 0; position < length && n < numSamples; ++n)
            {
                scratch.setSample (0, n, catmullRomPoint (sourceLeft, length, position) * leftFactor);
                scratch.setSample (1, n, catmullRomPoint (sourceRight, length, position) * rightFactor);
                position += increment;
            }
            voice.position = position;
        }

        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 3; ++b)
                runFilter (laneFilters[l * 6 + b * 2 + c], scratch.getWritePointer (c), numSamples);

        const bool audible = anySolo ? lane.solo : ! lane.mute;
        // A muted or sound-off lane still filters and updates ringing, so unmuting later resumes
        // from live state.
        const float level = mix.soundOn && audible ? gain * voice.gain : 0.0f;

        for (int c = 0; c < numChannels; ++c)
            for (int n = 0; n < numSamples; ++n)
                out.addSample (c, n, scratch.getSample (std::min (c, 1), n) * level);

        laneMeters[l] = std::max (rms (scratch.getReadPointer (0), numSamples),
                                  rms (scratch.getReadPointer (1), numSamples)) * level;

        if (sounding && voice.position >= length)
            voice.active = false;

        ringing[l] = voice.isActive() || ! settled (laneFilters + l * 6, 6);
    }

    // Master equaliser on the first two channels.
    setBands (masterFilters, sampleRate, mix.masterEqDb, 2);
    // Only the first two channels are equalised and compressed; any further channels pass through
    // these stages.
    for (int c = 0; c < std::min (2, numChannels); ++c)
        for (int b = 0; b < 3; ++b)
            runFilter (masterFilters[b * 2 + c], out.getWritePointer (c), numSamples);

    // Glue compressor.
    const float a = mix.comp;
    float env = compEnvelope;
    if (a > 0.0001f && numChannels > 0 && numSamples > 0)
    {
        // At a = 1 the threshold is -30 dB and the makeup is +8 dB, about 2.51x.
        const float makeup = std::pow (10.0f, 8.0f * a / 20.0f);
        const float threshold = -30.0f * a;
        // One-pole smoothing with 10 ms attack and 200 ms release time constants.
        const float attack = (float) std::exp (-1.0 / (sampleRate * 0.01));
        const float release = (float) std::exp (-1.0 / (sampleRate * 0.2));

        for (int n = 0; n < numSamples; ++n)
        {
            const float detector = numChannels >= 2 ? std::abs ((out.getSample (0, n) + out.getSample (1, n)) * 0.5f)
                                                    : std::abs (out.getSample (0, n));
            const float level = detector > 0.0f ? std::max (20.0f * std::log10 (detector), -120.0f) : -120.0f;

            float reduction = 0.0f;
            // A 6 dB soft knee into 4:1 (slope 0.75). At threshold + 3 both branches give 2.25 dB,
            // so the curve is continuous.
            if (level <= threshold - 3.0f)
                reduction = 0.0f;
            else if (level < threshold + 3.0f)
                reduction = (level - threshold + 3.0f) * (level - threshold + 3.0f) * 0.75f / 12.0f;
            else
                reduction = (level - threshold) * 0.75f;

            const float coefficient = reduction > env ? attack : release;
            env = (1.0f - coefficient) * reduction + coefficient * env;

            const float g = std::pow (10.0f, -env / 20.0f) * makeup;
            for (int c = 0; c < std::min (2, numChannels); ++c)
                out.setSample (c, n, out.getSample (c, n) * g);
        }
    }
    else
    {
        // With the compressor off the envelope resets, so turning it on starts with no reduction.
        env = 0.0f;
    }
    compEnvelope = env;

    // Master level and meter.
    const float v = mix.masterVol;
    // Below 1 the level is squared (0.5 gives 0.25); at 1 and above it is linear.
    const float masterLevel = v >= 1.0f ? v : v * v;
    out.applyGain (masterLevel);

    // The master meter takes the louder of the first two channels' RMS, after master level.
    for (int c = 0; c < std::min (2, numChannels); ++c)
        masterMeter = std::max (masterMeter, rms (out.getReadPointer (c), numSamples));
}

} // namespace tindra
