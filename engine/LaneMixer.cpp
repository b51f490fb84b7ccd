#include "engine/LaneMixer.h"
#include "engine/DrumEngine.h"
#include "engine/DspHelpers.h"
#include "engine/ParameterLayout.h"
#include "engine/VoiceInterpolation.h"

#include <cstring>
#include <limits>

namespace tindra
{

namespace
{
    using namespace voiceInterpolation;

    constexpr int stride = 16; // LaneMixer::numChannels

#if defined(__SSE2__)
    /** Adds four frames of one lane to its own pair of output channels, if it has them. */
    inline void addToLaneOutput (float* const* channels, int at, Vec4 left, Vec4 right) noexcept
    {
        if (channels[0] == nullptr)
            return;
        _mm_storeu_ps (channels[0] + at, _mm_add_ps (_mm_loadu_ps (channels[0] + at), (__m128) left));
        _mm_storeu_ps (channels[1] + at, _mm_add_ps (_mm_loadu_ps (channels[1] + at), (__m128) right));
    }
#endif

    /** Multiplies the first frames of a voice by its decay envelope: flat for the hold, then
        falling by a fixed factor per sample. True once the envelope is below -100 dB. */
    bool applyDecay (Voice& voice, float* dest, int frames) noexcept
    {
        for (int n = 0; n < frames; ++n)
        {
            if (voice.age >= voice.holdSamples)
                voice.envelope *= voice.fall;
            else
                ++voice.age;
            dest[n * stride] *= voice.envelope;
            dest[n * stride + 1] *= voice.envelope;
        }
        return voice.envelope < 1.0e-5f;
    }

    /** Plays an untuned voice from its sound's rendered copy: the frames renderLane would
        interpolate, times the pan, and the same additions to the voice's position, so the
        voice ends on the same frame and could go on through renderLane at any point. */
    template <bool isStereo>
    int playRendered (float* dest, int frames, const RenderedSound& copy, Voice& voice, double increment,
                      float panLeft, float panRight) noexcept
    {
        const int start = juce::jmin (voice.frame, copy.numFrames);
        const int n = juce::jmin (frames, copy.numFrames - start);
        const float* left = copy.left.data() + start;
        const float* right = isStereo ? copy.right.data() + start : left;
        int j = 0;
#if defined(__SSE2__)
        for (; j + 4 <= n; j += 4)
        {
            const Vec4 l = (Vec4) _mm_loadu_ps (left + j);
            const Vec4 r = isStereo ? (Vec4) _mm_loadu_ps (right + j) : l;
            storeFrames<stride> (dest + j * stride, l * panLeft, r * panRight);
        }
#endif
        for (; j < n; ++j)
        {
            dest[j * stride] = left[j] * panLeft;
            dest[j * stride + 1] = right[j] * panRight;
        }

        double pos = voice.position;
        int k = 0;
        for (; k + 4 <= n; k += 4)
            pos = (((pos + increment) + increment) + increment) + increment;
        for (; k < n; ++k)
            pos += increment;
        voice.position = pos;
        voice.frame = start + n;
        return n;
    }
} // namespace

LaneMixer::LaneMixer() noexcept
{
    std::memset (scratch, 0, sizeof (scratch));
    for (auto& pan : cachedPan)
        pan = std::numeric_limits<float>::quiet_NaN(); // no pan law worked out yet
}

void LaneMixer::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    for (auto& shaper : shapers)
        shaper.prepare (sampleRate);
}

void LaneMixer::reset() noexcept
{
    equaliser.reset();
    for (auto& r : ringing)
        r = false;
    for (auto& shaper : shapers)
        shaper.reset();
}

void LaneMixer::takeHitShape (Voice& voice, const LaneMixSettings& settings, int l) const noexcept
{
    voice.fresh = false;
    const float tune = settings.tune[l];
    voice.speed = tune == 0.0f ? 1.0 : std::pow (2.0, (double) tune / 12.0);

    const float decay = settings.decay[l];
    voice.decaying = decay < 1.0f;
    voice.age = 0;
    voice.envelope = 1.0f;
    if (voice.decaying)
    {
        // A short hold keeps the attack whole, then the level falls 60 dB by the decay's length.
        const double length = decayLengthSeconds (decay);
        const double hold = juce::jmin (0.25 * length, 0.02);
        voice.holdSamples = (int) std::round (hold * sampleRate);
        voice.fall = (float) std::exp (std::log (1.0e-3) / ((length - hold) * sampleRate));
    }
}

const RenderedSound* LaneMixer::renderedCopy (const DrumEngine& engine, int lane, int slotIndex, const SampleSlot& slot) const noexcept
{
    const auto& rendered = engine.renderedSlots[lane][juce::jlimit (0, slotsPerLane - 1, slotIndex)];
    const auto* copy = rendered.sound.get();
    if (copy == nullptr || rendered.serial != slot.serial
        || ! copy->plays (slot.buffer.getNumSamples(), slot.sourceRate, sampleRate)
        || copy->stereo != (slot.buffer.getReadPointer (0) != slot.buffer.getReadPointer (juce::jmin (1, slot.buffer.getNumChannels() - 1))))
        return nullptr;
    return copy;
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
            equaliser.setBand (l, b, makeEqBand (static_cast<EqBand> (b), sampleRate, db));
        }
}

void LaneMixer::render (DrumEngine& engine, const LaneMixSettings& settings,
                        float* const* out, int numOutChannels, int numSamples, float* laneRms) noexcept
{
    float squares[numLanes][2] {};
    render (engine, settings, out, numOutChannels, 0, numSamples, squares);
    squaresToRms (squares, numSamples, laneRms);
}

void LaneMixer::squaresToRms (const float (*laneSquares)[2], int numSamples, float* laneRms) noexcept
{
    const float invN = numSamples > 0 ? 1.0f / (float) numSamples : 0.0f;
    for (int l = 0; l < numLanes; ++l)
        laneRms[l] = std::sqrt (juce::jmax (laneSquares[l][0], laneSquares[l][1]) * invN);
}

void LaneMixer::render (DrumEngine& engine, const LaneMixSettings& settings, float* const* out, int numOutChannels,
                        int startSample, int numSamples, float (*laneSquares)[2]) noexcept
{
    render (engine, settings, out, numOutChannels, startSample, numSamples, laneSquares, nullptr);
}

void LaneMixer::render (DrumEngine& engine, const LaneMixSettings& settings, float* const* out, int numOutChannels,
                        int startSample, int numSamples, float (*laneSquares)[2], const LaneOutputs* laneOutputs) noexcept
{
    updateCoefficients (settings);

    Stretch stretch;
    if (! findPlayingLanes (engine, settings, stretch))
        return;

    // The destinations are chosen once for the call; the mix itself only follows them.
    if (laneOutputs == nullptr)
    {
        for (int done = 0; done < numSamples;)
        {
            const int frames = juce::jmin (chunkFrames, numSamples - done);
            renderVoices (engine, stretch, frames);
            runEqualisers (stretch, frames);
            mixIntoOutput<false> (stretch, nullptr, out, numOutChannels, startSample + done, frames);
            done += frames;
        }
    }
    else
    {
        Routing routing;
        findRouting (stretch, *laneOutputs, routing);
        for (int done = 0; done < numSamples;)
        {
            const int frames = juce::jmin (chunkFrames, numSamples - done);
            renderVoices (engine, stretch, frames);
            runEqualisers (stretch, frames);
            mixIntoOutput<true> (stretch, &routing, out, numOutChannels, startSample + done, frames);
            done += frames;
        }
    }

    finishLanes (engine, stretch, laneSquares);
}

void LaneMixer::findRouting (const Stretch& st, const LaneOutputs& outputs, Routing& routing) const noexcept
{
    for (int l = 0; l < numLanes; ++l)
    {
        const bool own = st.playing[l] && outputs.channels[l][0] != nullptr && outputs.channels[l][1] != nullptr;
        routing.channels[l][0] = own ? outputs.channels[l][0] : nullptr;
        routing.channels[l][1] = own ? outputs.channels[l][1] : nullptr;
        routing.mainLevel[l] = own && ! outputs.keepInMain ? 0.0f : st.level[l];
    }

    for (int v = 0; v < numVecs; ++v)
    {
        const float la = routing.mainLevel[v * 2], lb = routing.mainLevel[v * 2 + 1];
        routing.mainLevelVec[v] = Vec { la, la, lb, lb };
        routing.inMain[v] = la != 0.0f || lb != 0.0f;
    }
}

forcedinline void LaneMixer::updatePan (const LaneMixSettings& settings, Stretch& st, int l) noexcept
{
    if (! (settings.pan[l] == cachedPan[l]))
    {
        cachedPan[l] = settings.pan[l];
        const float angle = (settings.pan[l] + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
        panGains[l][0] = std::cos (angle) * juce::MathConstants<float>::sqrt2;
        panGains[l][1] = std::sin (angle) * juce::MathConstants<float>::sqrt2;
    }
    st.panLeft[l] = panGains[l][0];
    st.panRight[l] = panGains[l][1];
}

forcedinline bool LaneMixer::findPlayingLanes (DrumEngine& engine, const LaneMixSettings& settings, Stretch& st) noexcept
{
    // A lane plays while its voice sounds and, after that, until its equaliser has rung out.
    bool anyPlaying = false;

    for (int l = 0; l < numLanes; ++l)
    {
        auto& voice = engine.voices[l];
        // A lane whose settings are neutral and whose filter and drive rest skips the shaper.
        if (settings.shaped[l] || shaperAwake[l])
        {
            auto& shaper = shapers[l];
            shaper.setTargets (settings.filter[l], settings.drive[l]);
            if (! ringing[l] || (voice.isActive() && voice.fresh))
                shaper.jumpToTargets(); // a new hit, or nothing sounding: no glide to hear
            shaperAwake[l] = shaper.isRunning();
        }

        if (voice.isActive())
        {
            const auto& slot = engine.sampleSlots[l][juce::jlimit (0, slotsPerLane - 1, voice.slot)];
            if (slot.buffer.getNumSamples() == 0 || slot.buffer.getNumChannels() == 0)
            {
                voice.active.store (false, std::memory_order_relaxed);
            }
            else
            {
                st.sounding[l] = true;
                updatePan (settings, st, l);
                st.increment[l] = slot.sourceRate / sampleRate;

                if (voice.fresh)
                    takeHitShape (voice, settings, l);
                if (voice.speed != 1.0)
                    st.increment[l] *= voice.speed;
            }
        }

        if (! st.sounding[l] && ! ringing[l])
            continue;

        st.shaped[l] = shaperAwake[l] || (st.sounding[l] && (voice.speed != 1.0 || voice.decaying));
        if (st.shaped[l] && ! st.sounding[l])
            updatePan (settings, st, l); // a ringing filter is panned after it

        st.playing[l] = anyPlaying = true;
        st.level[l] = settings.audible[l] ? settings.gain[l] * voice.gain : 0.0f;
    }

    if (! anyPlaying)
        return false;

    // Vectors holding only idle lanes are skipped. An idle lane's equaliser state is zero
    // (it idles only once it has rung out), so filtering the zeros it gets beside a playing
    // lane leaves it zero.
    for (int v = 0; v < numVecs; ++v)
    {
        st.vecUsed[v] = st.playing[v * 2] || st.playing[v * 2 + 1];
        if (st.vecUsed[v])
            st.usedVecs[st.numUsed++] = v;

        const float la = st.level[v * 2], lb = st.level[v * 2 + 1];
        st.levelVec[v] = Vec { la, la, lb, lb };
        st.sumSquares[v] = Vec {};
    }
    return true;
}

forcedinline void LaneMixer::renderVoices (DrumEngine& engine, Stretch& st, int frames) noexcept
{
    static_assert (stride == numChannels, "renderLane writes interleaved frames");

    // Every channel of a vector in use is written, with zeros after a voice ends and for an
    // idle lane.
    for (int l = 0; l < numLanes; ++l)
    {
        if (! st.vecUsed[l / 2])
            continue;

        float* dest = scratch + l * 2;
        int n = 0;

        if (st.sounding[l])
        {
            auto& voice = engine.voices[l];
            const auto& slot = engine.sampleSlots[l][juce::jlimit (0, slotsPerLane - 1, voice.slot)];
            const auto& buffer = slot.buffer;
            const int length = buffer.getNumSamples();
            const float* left = buffer.getReadPointer (0);
            const float* right = buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1));
            const bool fading = voice.fadeLeft > 0;
            const int wanted = fading ? juce::jmin (frames, voice.fadeLeft) : frames;

            // A shaped lane is panned after its filter and drive.
            const bool shaped = st.shaped[l];
            const float panLeft = shaped ? 1.0f : st.panLeft[l], panRight = shaped ? 1.0f : st.panRight[l];

            // An untuned voice reads its sound's rendered copy when there is one for this
            // content and rate; otherwise it interpolates, with the same outcome.
            const RenderedSound* rendered = voice.speed == 1.0 ? renderedCopy (engine, l, voice.slot, slot) : nullptr;

            if (voice.speed != 1.0 && slot.octaves != nullptr && slot.octaves->fits (buffer))
                n = renderBandLimited (dest, numChannels, wanted, *slot.octaves, left != right, voice.position, st.increment[l], panLeft, panRight);
            else if (rendered != nullptr)
                n = rendered->stereo ? playRendered<true> (dest, wanted, *rendered, voice, st.increment[l], panLeft, panRight)
                                     : playRendered<false> (dest, wanted, *rendered, voice, st.increment[l], panLeft, panRight);
            else
                n = left == right ? renderLane<false, stride> (dest, wanted, left, right, length, voice.position, st.increment[l], panLeft, panRight)
                                  : renderLane<true, stride> (dest, wanted, left, right, length, voice.position, st.increment[l], panLeft, panRight);
            if (rendered == nullptr)
                voice.frame += n;

            const bool decayed = voice.decaying && applyDecay (voice, dest, n);

            if (fading)
            {
                // A choked voice: a straight ramp down to silence, counted in output
                // samples, so it falls the same wherever the blocks end.
                const float step = 1.0f / (float) voice.fadeLength;
                for (int j = 0; j < n; ++j)
                {
                    const float g = (float) (voice.fadeLeft - j) * step;
                    dest[j * numChannels] *= g;
                    dest[j * numChannels + 1] *= g;
                }
                voice.fadeLeft -= wanted;
                if (voice.fadeLeft <= 0)
                {
                    voice.stop();
                    st.sounding[l] = false;
                }
            }

            if (decayed && voice.isActive())
            {
                voice.stop();
                st.sounding[l] = false;
            }
        }

        for (; n < frames; ++n)
            dest[n * numChannels] = dest[n * numChannels + 1] = 0.0f;

        if (st.shaped[l])
        {
            shapers[l].process (dest, numChannels, frames);
            shaperAwake[l] = shapers[l].isRunning();
            const float panLeft = st.panLeft[l], panRight = st.panRight[l];
            for (int j = 0; j < frames; ++j)
            {
                dest[j * numChannels] *= panLeft;
                dest[j * numChannels + 1] *= panRight;
            }
        }
    }

    Vec* frame = reinterpret_cast<Vec*> (scratch);
    for (int v = 0; v < numVecs; ++v)
        if (! st.vecUsed[v])
            for (int n = 0; n < frames; ++n)
                frame[n * numVecs + v] = Vec {};
}

forcedinline void LaneMixer::runEqualisers (Stretch& st, int frames) noexcept
{
    // The three bands in one pass over the vectors in use, and the meters' sums of squares.
    equaliser.process (scratch, frames, st.vecUsed, reinterpret_cast<float*> (st.sumSquares));
}

template <bool routed>
forcedinline void LaneMixer::mixIntoOutput (const Stretch& st, const Routing* routing, float* const* out, int numOutChannels,
                                            int at, int frames) noexcept
{
    const Vec* frame = reinterpret_cast<const Vec*> (scratch);
    const int outCount = juce::jmax (0, numOutChannels);
    float* outL = outCount > 0 ? out[0] + at : nullptr;
    float* outR = outCount > 1 ? out[1] + at : nullptr;

    // Lanes are summed in lane order, exactly as adding them one by one
    // would: the master low shelf turns any rounding difference here into
    // audible-in-a-null-test noise. Silent lanes add exact zeros.
    static_assert (numVecs == 4, "the mix below is written out for four vectors");
    // A lane with an output of its own enters the main mix at level 0 (or at its level when
    // the main mix keeps every lane) and goes, at its level, to its own channels.
    const Vec* levels = routed ? routing->mainLevelVec : st.levelVec;
    const Vec level0 = levels[0], level1 = levels[1], level2 = levels[2], level3 = levels[3];
    const float* mainLevel = routed ? routing->mainLevel : st.level;
    int n = 0;

#if defined(__SSE2__)
    // Four frames at a time: each vector transposed to one lane channel over four frames.
    for (; n + 4 <= frames; n += 4)
    {
        const Vec* f = frame + n * numVecs;
        Vec sumLeft {}, sumRight {};
        bool summing = false;

        for (int v = 0; v < numVecs; ++v)
        {
            __m128 r0 = (__m128) f[v], r1 = (__m128) f[numVecs + v], r2 = (__m128) f[2 * numVecs + v], r3 = (__m128) f[3 * numVecs + v];
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3); // left and right of lane 2v, then of lane 2v + 1

            if constexpr (routed)
            {
                addToLaneOutput (routing->channels[v * 2], at + n, (Vec) r0 * st.level[v * 2], (Vec) r1 * st.level[v * 2]);
                addToLaneOutput (routing->channels[v * 2 + 1], at + n, (Vec) r2 * st.level[v * 2 + 1], (Vec) r3 * st.level[v * 2 + 1]);
                if (! routing->inMain[v])
                    continue; // both lanes would add zeros
            }

            const float la = mainLevel[v * 2], lb = mainLevel[v * 2 + 1];
            const Vec leftA = (Vec) r0 * la, rightA = (Vec) r1 * la, leftB = (Vec) r2 * lb, rightB = (Vec) r3 * lb;

            if (! summing)
            {
                sumLeft = leftA + leftB;
                sumRight = rightA + rightB;
                summing = true;
            }
            else
            {
                sumLeft = (sumLeft + leftA) + leftB;
                sumRight = (sumRight + rightA) + rightB;
            }
        }

        if (routed && ! summing)
            continue;
        if (outL != nullptr)
            _mm_storeu_ps (outL + n, _mm_add_ps (_mm_loadu_ps (outL + n), (__m128) sumLeft));
        if (outR != nullptr)
            _mm_storeu_ps (outR + n, _mm_add_ps (_mm_loadu_ps (outR + n), (__m128) sumRight));
        for (int c = 2; c < outCount; ++c)
            for (int k = 0; k < 4; ++k)
                out[c][at + n + k] += sumRight[k];
    }
#endif

    for (; n < frames; ++n)
    {
        const Vec* f = frame + n * numVecs;
        const Vec y0 = f[0] * level0, y1 = f[1] * level1, y2 = f[2] * level2, y3 = f[3] * level3;
        const float l = ((((((y0[0] + y0[2]) + y1[0]) + y1[2]) + y2[0]) + y2[2]) + y3[0]) + y3[2];
        const float r = ((((((y0[1] + y0[3]) + y1[1]) + y1[3]) + y2[1]) + y2[3]) + y3[1]) + y3[3];

        if (outL != nullptr)
            outL[n] += l;
        if (outR != nullptr)
            outR[n] += r;
        for (int c = 2; c < outCount; ++c)
            out[c][at + n] += r;

        if constexpr (routed)
            for (int lane = 0; lane < numLanes; ++lane)
                if (float* const* own = routing->channels[lane]; own[0] != nullptr)
                {
                    const Vec& pair = f[lane / 2];
                    own[0][at + n] += pair[(lane % 2) * 2] * st.level[lane];
                    own[1][at + n] += pair[(lane % 2) * 2 + 1] * st.level[lane];
                }
    }

    if (laneTaps != nullptr)
        addToTaps (scratch, frames, at, st.playing, st.level);
}

forcedinline void LaneMixer::finishLanes (DrumEngine& engine, const Stretch& st, float (*laneSquares)[2]) noexcept
{
    for (int l = 0; l < numLanes; ++l)
    {
        if (! st.playing[l])
            continue;

        const int v = l / 2, base = (l % 2) * 2;
        const float levelSquared = st.level[l] * st.level[l];
        laneSquares[l][0] += st.sumSquares[v][base] * levelSquared;
        laneSquares[l][1] += st.sumSquares[v][base + 1] * levelSquared;

        auto& voice = engine.voices[l];
        if (st.sounding[l])
        {
            const auto& buffer = engine.sampleSlots[l][juce::jlimit (0, slotsPerLane - 1, voice.slot)].buffer;
            if (voice.position >= buffer.getNumSamples())
                voice.active.store (false, std::memory_order_relaxed);
        }

        // A lane whose voice has ended rings out until its equaliser's state has decayed to
        // exactly zero (the audio thread flushes denormals, so it gets there); from then on
        // running it would only add zeros, so where a block ends changes nothing. The state is
        // never trimmed: rounding a shelf's slow state at every block end would make the sound
        // depend on the host's block size.
        ringing[l] = ! (! voice.isActive() && shapers[l].isSettled() && equaliser.isSettled (l));
    }
}

void LaneMixer::addToTaps (const float* frames, int numFrames, int offset, const bool* playing, const float* level) const noexcept
{
    for (int l = 0; l < numLanes; ++l)
    {
        float* left = laneTaps->channels[l][0];
        float* right = laneTaps->channels[l][1];
        if (! playing[l] || left == nullptr || right == nullptr)
            continue;

        const float* lane = frames + l * 2;
        for (int n = 0; n < numFrames; ++n)
        {
            left[offset + n] += lane[n * numChannels] * level[l];
            right[offset + n] += lane[n * numChannels + 1] * level[l];
        }
    }
}

} // namespace tindra
