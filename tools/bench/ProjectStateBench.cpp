// What carrying user sounds in a project costs: the size of the host's state and the time to
// save and restore it with 1, 8 and 32 user sounds (typical one-shots: 0.5 s, 44.1 kHz,
// 16-bit stereo), restored with the files in place and with the files gone.

#include "tests/support/SampleFiles.h"
#include "tests/support/ScopedTempHome.h"
#include "engine/TindraAudioProcessor.h"
#include "tools/bench/BenchMain.h"

#include <benchmark/benchmark.h>

namespace tindra
{

namespace
{
    /** A drum-like one-shot: a pitched body and a noise burst, both decaying. */
    float oneShot (int seed, int channel, int i)
    {
        const double t = i / 44100.0;
        juce::Random random ((juce::int64) seed * 1000003 + channel * 7919 + i);
        const double body = std::sin (2.0 * juce::MathConstants<double>::pi * (60.0 + 7.0 * seed) * t) * std::exp (-t * 9.0);
        const double burst = (random.nextDouble() * 2.0 - 1.0) * std::exp (-t * 40.0);
        return (float) (0.6 * body + 0.35 * burst);
    }

    /** A processor holding count user sounds (lane by lane, slot by slot) in a scratch folder. */
    struct Project
    {
        explicit Project (int count)
        {
            folder.createDirectory();
            for (int n = 0; n < count; ++n)
            {
                const auto file = folder.getChildFile ("Hit " + juce::String (n) + ".wav");
                writeTestWav (file, 2, 44100.0, 16, 22050, [n] (int c, int i) { return oneShot (n, c, i); });
                processor.engine.loadSampleFile (n / slotsPerLane, n % slotsPerLane, file);
            }
        }
        ~Project() { folder.deleteRecursively(); }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tindra-bench-project", {});
        TindraAudioProcessor processor;
    };
} // namespace

static void saveProject (benchmark::State& state)
{
    Project project ((int) state.range (0));
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        project.processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["state_KB"] = (double) block.getSize() / 1024.0;
    state.counters["sounds_KB"] = 0.0;
    for (const auto& lane : project.processor.engine.sampleSlots)
        for (const auto& slot : lane)
            if (slot.fileCopy != nullptr)
                state.counters["sounds_KB"] += (double) slot.fileCopy->getOriginalSize() / 1024.0;
}
BENCHMARK (saveProject)->Arg (0)->Arg (1)->Arg (8)->Arg (32)->Unit (benchmark::kMillisecond);

/** Restores a project into a fresh processor; second argument 1: the files are gone. */
static void restoreProject (benchmark::State& state)
{
    Project project ((int) state.range (0));
    juce::MemoryBlock block;
    project.processor.getStateInformation (block);
    if (state.range (1) != 0)
        project.folder.deleteRecursively();

    TindraAudioProcessor restored;
    for (auto _ : state)
        restored.setStateInformation (block.getData(), (int) block.getSize());

    int fromProject = 0;
    for (int l = 0; l < numLanes; ++l)
        for (int j = 0; j < slotsPerLane; ++j)
            fromProject += restored.engine.isSlotInProject (l, j) ? 1 : 0;
    state.counters["in_project"] = fromProject;
    state.counters["missing"] = restored.missingSamples.size();
}
BENCHMARK (restoreProject)->ArgsProduct ({ { 0, 1, 8, 32 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

/** For comparison: the same projects restored from their paths alone, as a state without
    carried sounds (an older project, or one past the budget) is. */
static void restorePathsOnly (benchmark::State& state)
{
    Project project ((int) state.range (0));
    const auto text = juce::JSON::toString (project.processor.captureState(), false, 15);

    TindraAudioProcessor restored;
    for (auto _ : state)
        restored.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}
BENCHMARK (restorePathsOnly)->Arg (1)->Arg (8)->Arg (32)->Unit (benchmark::kMillisecond);

} // namespace tindra

int main (int argc, char** argv)
{
    // Keep the user's own presets out of the measurement.
    const tindra::ScopedTempHome home ("tindra-bench");
    const juce::ScopedJuceInitialiser_GUI juce;
    return tindra::runGoogleBenchmarks (argc, argv);
}
