// Measures what a host waits for when it creates the plug-in: constructing the
// processor, which decodes the 32 built-in sounds and applies the Default preset.

#include "tests/support/ScopedTempHome.h"
#include "engine/BuiltInKit.h"
#include "engine/TindraAudioProcessor.h"
#include "tools/bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace tindra
{

/** Bytes of decoded audio a processor owns (its slots' own sounds) and the bytes of the
    built-in sounds it shares with every other instance in the process. */
struct SoundMemory
{
    size_t own = 0, shared = 0;
};

static SoundMemory soundMemoryBytes (const DrumEngine& engine)
{
    auto bytesOf = [] (const juce::AudioBuffer<float>& b) {
        return (size_t) b.getNumChannels() * (size_t) b.getNumSamples() * sizeof (float);
    };

    SoundMemory memory;
    for (const auto& lane : engine.defaultSamples)
        for (const auto& sound : lane)
            memory.shared += bytesOf (sound.buffer);

    for (const auto& lane : engine.sampleSlots)
        for (const auto& slot : lane)
            if (slot.sharedAudio == nullptr)
                memory.own += bytesOf (slot.buffer);

    return memory;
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

/** Filling the slots when another instance already holds the decoded kit. */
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

/** What the first instance in a process pays: decoding the kit and making its octave copies. */
static void decodeBuiltInKit (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (auto _ : state)
    {
        auto kit = BuiltInKit::get (formats);
        benchmark::DoNotOptimize (kit.get());
    }
}
BENCHMARK (decodeBuiltInKit)->Unit (benchmark::kMillisecond);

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
            std::printf ("Sound memory owned by one processor: %zu bytes (%.2f MiB); built-in sounds shared "
                         "by all instances: %zu bytes (%.2f MiB)\n",
                         bytes.own, (double) bytes.own / (1024.0 * 1024.0), bytes.shared,
                         (double) bytes.shared / (1024.0 * 1024.0));
        }

        result = tindra::runGoogleBenchmarks (argc, argv);
    }

    return result;
}
