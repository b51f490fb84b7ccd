#pragma once

#include "engine/EqCoefficients.h"
#include "engine/LaneTable.h"

namespace tindra
{

/** The three-band equalisers (low shelf, mid bell, high shelf in cascade) of the sixteen lane
    channels (lane x 2 + channel), run over frames that hold the sixteen channels side by side.

    Every channel sees exactly the same arithmetic whichever instruction set runs it: the plain
    loop, four channels per SSE2 instruction, or eight per AVX instruction where the processor
    has AVX (checked once, at run time). Only the count of instructions differs. */
class LaneEqualiser
{
public:
    static constexpr int numChannels = numLanes * 2;

    /** How the channels are run: one at a time, four or eight per instruction. */
    enum class Width
    {
        plain,
        four,
        eight
    };

    /** The widest this processor runs. */
    static Width widest() noexcept;

    LaneEqualiser() noexcept;

    /** Sets one band's coefficients on both channels of a lane (its state is kept). */
    void setBand (int lane, int band, const BiquadCoeffs& coefficients) noexcept;

    /** Clears every state memory (coefficients stay). */
    void reset() noexcept;

    /** True when the lane's filters hold nothing (both channels, all bands). */
    bool isSettled (int lane) const noexcept;

    /** Filters numFrames frames of sixteen channels in place, the channels of lane pairs whose
        pairUsed is set (pairs 0-1, 2-3, 4-5, 6-7 of lanes), and adds each output sample's square
        to squares[channel]. A pair left out must hold zeros in both frames and state, or be
        skipped by every width alike: a wider run may filter it along with its neighbour, which
        leaves zeros zero. */
    void process (float* frames, int numFrames, const bool* pairUsed, float* squares, Width width) noexcept;
    void process (float* frames, int numFrames, const bool* pairUsed, float* squares) noexcept
    {
        process (frames, numFrames, pairUsed, squares, fastest);
    }

    /** Coefficients and state of one band, each channel by channel. */
    struct Band
    {
        alignas (32) float b0[numChannels], b1[numChannels], b2[numChannels], a1[numChannels], a2[numChannels];
        alignas (32) float s1[numChannels], s2[numChannels];
    };

private:
    Band bands[3];
    Width fastest;
};

} // namespace tindra
