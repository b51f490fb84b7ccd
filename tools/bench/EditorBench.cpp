// Opening the editor as a host does: constructing it on a live processor and
// painting it once at its initial size.

#include "editor/TindraAudioProcessorEditor.h"
#include "engine/TindraAudioProcessor.h"
#include "tests/support/ScopedTempHome.h"
#include "tools/bench/BenchMain.h"

#include <benchmark/benchmark.h>

namespace tindra
{

static void openEditor (benchmark::State& state)
{
    TindraAudioProcessor processor;
    for (auto _ : state)
    {
        TindraAudioProcessorEditor editor (processor);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        benchmark::DoNotOptimize (image.getWidth());
    }
}
BENCHMARK (openEditor)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

} // namespace tindra

int main (int argc, char** argv)
{
    const tindra::ScopedTempHome home ("tindra-bench-editor");
    juce::ScopedJuceInitialiser_GUI gui;
    return tindra::runGoogleBenchmarks (argc, argv);
}
