#include "engine/LaneMixer.h"
#include "engine/DrumEngine.h"
#include "engine/DspHelpers.h"

#include <cstring>

namespace tindra
{

LaneMixer::LaneMixer() noexcept
{
    std::memset (bands, 0, sizeof (bands));
    std::memset (scratch, 0, sizeof (scratch));
}

void LaneMixer::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

void LaneMixer::reset() noexcept
{
    for (auto& band : bands)
        for (int v = 0; v < numVecs; ++v)
            band.s1[v] = band.s2[v] = Vec {};
}

void LaneMixer::updateCoefficients (const LaneMixSettings& settings) noexcept
{
    const bool rateChanged = coeffRate != sampleRate;
    coeffRate = sampleRate;

    for (int l = 0; l < numLanes; ++l)
        for (int b = 0; b < 3; ++b)
        {
            const float db = settings.eqDb[l][b];
            if (! rateChanged && db == cachedDb[l][b])
                continue;

            cachedDb[l][b] = db;
            const auto c = makeEqBand (static_cast<EqBand> (b), sampleRate, db);
            auto& band = bands[b];
            for (int ch = l * 2; ch < l * 2 + 2; ++ch)
            {
                lanePtr (band.b0, ch)[0] = c.b0;
                lanePtr (band.b1, ch)[0] = c.b1;
                lanePtr (band.b2, ch)[0] = c.b2;
                lanePtr (band.a1, ch)[0] = c.a1;
                lanePtr (band.a2, ch)[0] = c.a2;
            }
        }
}

void LaneMixer::render (DrumEngine& engine, const LaneMixSettings& settings,
                        float* const* out, int numOutChannels, int numSamples, float* laneRms) noexcept
{
    updateCoefficients (settings);

    bool playing[numLanes] {};
    float panLeft[numLanes] {}, panRight[numLanes] {}, level[numLanes] {};
    double increment[numLanes] {};
    bool anyPlaying = false;

    for (int l = 0; l < numLanes; ++l)
    {
        laneRms[l] = 0.0f;
        auto& voice = engine.voices[l];
        if (! voice.isActive())
            continue;

        const auto& slot = engine.sampleSlots[l][juce::jlimit (0, slotsPerLane - 1, voice.slot)];
        if (slot.buffer.getNumSamples() == 0 || slot.buffer.getNumChannels() == 0)
        {
            voice.active.store (false, std::memory_order_relaxed);
            continue;
        }

        playing[l] = anyPlaying = true;
        const float angle = (settings.pan[l] + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
        panLeft[l] = std::cos (angle) * juce::MathConstants<float>::sqrt2;
        panRight[l] = std::sin (angle) * juce::MathConstants<float>::sqrt2;
        level[l] = settings.audible[l] ? settings.gain[l] * voice.gain : 0.0f;
        increment[l] = slot.sourceRate / sampleRate;
    }

    if (! anyPlaying)
        return;

    // Vectors holding only idle lanes are skipped; an idle lane sharing a vector
    // with a playing one gets its filter state back afterwards.
    bool vecUsed[numVecs] {};
    for (int v = 0; v < numVecs; ++v)
        vecUsed[v] = playing[v * 2] || playing[v * 2 + 1];

    float savedState[3][2][numChannels];
    for (int b = 0; b < 3; ++b)
    {
        std::memcpy (savedState[b][0], bands[b].s1, sizeof (savedState[b][0]));
        std::memcpy (savedState[b][1], bands[b].s2, sizeof (savedState[b][1]));
    }

    Vec levelVec[numVecs], sumSquares[numVecs];
    for (int v = 0; v < numVecs; ++v)
    {
        const float la = level[v * 2], lb = level[v * 2 + 1];
        levelVec[v] = Vec { la, la, lb, lb };
        sumSquares[v] = Vec {};
    }

    const int outCount = juce::jmax (0, numOutChannels);

    for (int done = 0; done < numSamples;)
    {
        const int frames = juce::jmin (chunkFrames, numSamples - done);
        std::memset (scratch, 0, sizeof (float) * (size_t) (frames * numChannels));

        // 1. Voices into the scratch frames, panned.
        for (int l = 0; l < numLanes; ++l)
        {
            if (! playing[l])
                continue;

            auto& voice = engine.voices[l];
            const auto& buffer = engine.sampleSlots[l][juce::jlimit (0, slotsPerLane - 1, voice.slot)].buffer;
            const int length = buffer.getNumSamples();
            const float* left = buffer.getReadPointer (0);
            const float* right = buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1));
            const double inc = increment[l];
            const float pl = panLeft[l], pr = panRight[l];
            double pos = voice.position;
            float* dest = scratch + l * 2;

            if (left == right)
            {
                for (int n = 0; n < frames && pos < length; ++n, pos += inc)
                {
                    const float s = catmullRom (left, length, pos);
                    dest[n * numChannels] = s * pl;
                    dest[n * numChannels + 1] = s * pr;
                }
            }
            else
            {
                for (int n = 0; n < frames && pos < length; ++n, pos += inc)
                {
                    dest[n * numChannels] = catmullRom (left, length, pos) * pl;
                    dest[n * numChannels + 1] = catmullRom (right, length, pos) * pr;
                }
            }

            voice.position = pos;
        }

        // 2. Three equaliser bands, four channels per instruction.
        Vec* frame = reinterpret_cast<Vec*> (scratch);
        for (int v = 0; v < numVecs; ++v)
        {
            if (! vecUsed[v])
                continue;

            for (auto& band : bands)
            {
                const Vec b0 = band.b0[v], b1 = band.b1[v], b2 = band.b2[v], a1 = band.a1[v], a2 = band.a2[v];
                Vec s1 = band.s1[v], s2 = band.s2[v];

                for (int n = 0; n < frames; ++n)
                {
                    const Vec in = frame[n * numVecs + v];
                    const Vec y = in * b0 + s1;
                    s1 = in * b1 - y * a1 + s2;
                    s2 = in * b2 - y * a2;
                    frame[n * numVecs + v] = y;
                }

                band.s1[v] = s1;
                band.s2[v] = s2;
            }
        }

        // 3. Meters and the mix into the output.
        float* outL = outCount > 0 ? out[0] + done : nullptr;
        float* outR = outCount > 1 ? out[1] + done : nullptr;

        for (int n = 0; n < frames; ++n)
        {
            Vec acc {};
            for (int v = 0; v < numVecs; ++v)
            {
                const Vec x = frame[n * numVecs + v];
                sumSquares[v] += x * x;
                acc += x * levelVec[v];
            }

            const float l = acc[0] + acc[2], r = acc[1] + acc[3];
            if (outL != nullptr)
                outL[n] += l;
            if (outR != nullptr)
                outR[n] += r;
            for (int c = 2; c < outCount; ++c)
                out[c][done + n] += r;
        }

        done += frames;
    }

    // Settle denormal-range state, and restore the idle lanes' state.
    for (int b = 0; b < 3; ++b)
    {
        float* s1 = reinterpret_cast<float*> (bands[b].s1);
        float* s2 = reinterpret_cast<float*> (bands[b].s2);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (! playing[ch / 2])
            {
                s1[ch] = savedState[b][0][ch];
                s2[ch] = savedState[b][1][ch];
                continue;
            }
            if (! (s1[ch] < -1.0e-8f || s1[ch] > 1.0e-8f)) s1[ch] = 0.0f;
            if (! (s2[ch] < -1.0e-8f || s2[ch] > 1.0e-8f)) s2[ch] = 0.0f;
        }
    }

    const float invN = numSamples > 0 ? 1.0f / (float) numSamples : 0.0f;
    for (int l = 0; l < numLanes; ++l)
    {
        if (! playing[l])
            continue;

        const int v = l / 2, base = (l % 2) * 2;
        const float rms = std::sqrt (juce::jmax (sumSquares[v][base], sumSquares[v][base + 1]) * invN);
        laneRms[l] = rms * level[l];

        auto& voice = engine.voices[l];
        const auto& buffer = engine.sampleSlots[l][juce::jlimit (0, slotsPerLane - 1, voice.slot)].buffer;
        if (voice.position >= buffer.getNumSamples())
            voice.active.store (false, std::memory_order_relaxed);
    }
}

} // namespace tindra
