#pragma once

namespace tindra
{

/** Normalised biquad coefficients in the order the transposed direct form II uses. */
struct BiquadCoeffs
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

/** The three equaliser bands shared by every channel strip. */
enum class EqBand
{
    lowShelf,
    mid,
    highShelf
};

constexpr float eqBandFrequency[3] = { 100.0f, 1000.0f, 8000.0f };
constexpr float eqQ = 0.707f;

/** RBJ cookbook coefficients of one band for a gain in dB, computed without
    touching the heap (the framework's pointer-returning makers allocate). */
BiquadCoeffs makeEqBand (EqBand band, double sampleRate, float gainDb) noexcept;

} // namespace tindra
