// Measures what a host waits for when it creates the plug-in: constructing the
// processor, which decodes the 32 built-in sounds and applies the Default preset.

#include "tests/support/ScopedTempHome.h"
#include "engine/TindraAudioProcessor.h"
#include "tools/bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace tindra
{

/** Bytes of decoded audio the engine keeps: the built-in sounds plus the sample slots. */
static size_t soundMemoryBytes (const DrumEngine& engine)
{
    size_t bytes = 0;
    auto add = [&bytes] (const juce::AudioBuffer<float>& b)
    {
        bytes += (size_t) b.getNumChannels() * (size_t) b.getNumSamples() * sizeof (float);
    };

    for (const auto& lane : engine.defaultSamples)
        for (const auto& sound : lane)
            add (sound.buffer);

    for (const auto& lane : engine.sampleSlots)
        for (const auto& slot : lane)
            add (slot.buffer);

    return bytes;
}

static void constructProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<TindraAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);

static void loadDefaultSamples (benchmark::State& state)
{
    DrumEngine engine (nullptr);
    for (auto _ : state)
    {
        engine.loadDefaultSamples();
        benchmark::DoNotOptimize (engine.sampleSlots[0][0].buffer.getReadPointer (0));
    }
}
BENCHMARK (loadDefaultSamples)->Unit (benchmark::kMillisecond);

} // namespace tindra

int main (int argc, char** argv)
{
    // Keep the user's own presets out of the measurement.
    const tindra::ScopedTempHome home ("tindra-bench");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        {
            tindra::TindraAudioProcessor processor;
            const auto bytes = tindra::soundMemoryBytes (processor.engine);
            std::printf ("Sound memory held by one processor: %zu bytes (%.2f MiB)\n",
                         bytes, (double) bytes / (1024.0 * 1024.0));
        }

        result = tindra::runGoogleBenchmarks (argc, argv);
    }

    return result;
}
