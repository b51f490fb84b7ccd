#pragma once

#include "engine/EqCoefficients.h"

namespace tindra
{

/** The master bus's three bands (low shelf, mid bell, high shelf in cascade) on a stereo pair.

    Every channel sees exactly the same arithmetic whichever way it runs: the plain loop, band
    by band; left and right side by side in one SSE vector; or, where the processor has AVX2
    (checked once, at run time), the three bands of both channels in one eight-wide vector as a
    pipeline, band b on sample n beside band b + 1 on sample n - 1. Only the count of
    instructions differs. */
class MasterEqualiser
{
public:
    /** How the bands are run. */
    enum class Width
    {
        plain,    // band after band, channel after channel
        pair,     // left and right together, band after band
        pipeline  // both channels and all three bands at once
    };

    /** The fastest this processor runs. */
    static Width fastest() noexcept;

    void setBand (int band, const BiquadCoeffs& coefficients) noexcept { coeffs[band] = coefficients; }

    /** Clears the state memories (coefficients stay). */
    void reset() noexcept;

    /** True when every state memory is zero: silence in then gives silence out. */
    bool isSettled() const noexcept;

    /** Filters numSamples samples in place; right null filters left alone (a mono bus). */
    void process (float* left, float* right, int numSamples, Width width) noexcept;
    void process (float* left, float* right, int numSamples) noexcept { process (left, right, numSamples, widest); }

private:
    void runPlain (float* data, int channel, int numSamples) noexcept;
    void runPair (float* left, float* right, int numSamples) noexcept;
    void runPipeline (float* left, float* right, int numSamples) noexcept;

    BiquadCoeffs coeffs[3];
    float state[3][2][2] {}; // band, channel, s1/s2
    Width widest = fastest();
};

} // namespace tindra
