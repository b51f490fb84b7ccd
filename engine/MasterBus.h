#pragma once

#include "engine/MasterEqualiser.h"

namespace tindra
{

/** Per-block settings of the master bus. */
struct MasterSettings
{
    float eqDb[3] {};
    float compAmount = 0.0f; // 0..1; 0 bypasses the compressor
    float level = 1.0f;      // masterVolumeGain of the fader
};

/** The master bus after the lanes: three-band equaliser, glue compressor with
    a soft knee, and the master level. The equaliser's state is carried from block
    to block untouched (the audio thread flushes denormals), so the bus sounds the
    same whatever size the host's blocks are. */
class MasterBus
{
public:
    void prepare (double newSampleRate) noexcept;

    /** Clears the equaliser state and the compressor envelope. */
    void reset() noexcept;

    void process (float* const* out, int numChannels, int numSamples, const MasterSettings& settings) noexcept;

    /** Gain reduction in dB carried between blocks. */
    float compEnvelope = 0.0f;

private:
    void updateCoefficients (const MasterSettings& settings) noexcept;
    void runCompressor (float* const* out, int numChannels, int numSamples, float amount) noexcept;
    void releaseCompressor (int numSamples) noexcept;

    double sampleRate = 44100.0;
    double coeffRate = 0.0;
    float cachedDb[3] {};
    MasterEqualiser equaliser;
};

} // namespace tindra
