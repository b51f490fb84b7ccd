#include "engine/DspHelpers.h"

namespace tindra
{

float laneVolumeGain (float v) noexcept
{
    // Exponent chosen so that the default fader position 0.7 is unity-ish (0.7).
    static const float k = std::log (0.35f) / std::log (0.7f);

    if (! (v > 0.0f))
        return 0.0f;
    return 2.0f * std::pow (v, k);
}

float masterVolumeGain (float v) noexcept
{
    if (! std::isfinite (v) || v <= 0.0f)
        return 0.0f;
    return v >= 1.0f ? v : v * v;
}

} // namespace tindra
