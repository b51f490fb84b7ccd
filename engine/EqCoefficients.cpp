#include "engine/EqCoefficients.h"

#include <juce_dsp/juce_dsp.h>

namespace tindra
{

BiquadCoeffs makeEqBand (EqBand band, double sampleRate, float gainDb) noexcept
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;

    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return {};

    const float gainFactor = juce::Decibels::decibelsToGain (std::isfinite (gainDb) ? gainDb : 0.0f, -1000.0f);

    // Keep the band below Nyquist at very low host rates (the 8 kHz shelf at 8 kHz).
    const float frequency = juce::jmin (eqBandFrequency[(int) band], (float) (sampleRate * 0.45));

    std::array<float, 6> raw {};
    switch (band)
    {
        case EqBand::lowShelf: raw = Maker::makeLowShelf (sampleRate, frequency, eqQ, gainFactor); break;
        case EqBand::mid: raw = Maker::makePeakFilter (sampleRate, frequency, eqQ, gainFactor); break;
        case EqBand::highShelf: raw = Maker::makeHighShelf (sampleRate, frequency, eqQ, gainFactor); break;
    }

    // Same normalisation as the framework's coefficient objects.
    const float a0Inv = raw[3] != 0.0f ? 1.0f / raw[3] : 0.0f;
    return { raw[0] * a0Inv, raw[1] * a0Inv, raw[2] * a0Inv, raw[4] * a0Inv, raw[5] * a0Inv };
}

} // namespace tindra
