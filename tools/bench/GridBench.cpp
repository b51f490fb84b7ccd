// The Grid page's costs on the message thread: a full refreshSteps after a preset
// change (the editor runs it after every preset and host restore), and one tick of
// the page's 20 Hz timer when nothing changed and while the transport plays.

#include "editor/TindraAudioProcessorEditor.h"
#include "engine/TindraAudioProcessor.h"
#include "tests/support/ScopedTempHome.h"
#include "tools/bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tindra
{

namespace
{
struct Page
{
    TindraAudioProcessor processor;
    std::unique_ptr<TindraAudioProcessorEditor> editor;
    juce::String presetIds[2];

    Page()
    {
        for (const auto& entry : processor.presetStore.getPresets())
        {
            if (entry.name == "Techno 1") presetIds[0] = entry.id;
            if (entry.name == "Hip Hop 1") presetIds[1] = entry.id;
        }
        editor = std::make_unique<TindraAudioProcessorEditor> (processor);
        editor->getTabs().setCurrentTabIndex (0);
    }

    DrumTab& tab() { return editor->getDrumTab(); }
};
} // namespace

/** refreshSteps alone, each time on a freshly applied preset (two genres in turn,
    so every call finds cells to change). */
static void refreshStepsAfterPresetChange (benchmark::State& state)
{
    Page page;
    int which = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        page.processor.presetStore.applyPresetById (page.presetIds[which]);
        which = 1 - which;
        state.ResumeTiming();

        page.tab().refreshSteps();
    }
}
BENCHMARK (refreshStepsAfterPresetChange)->Unit (benchmark::kMicrosecond);

/** What a preset choice costs the editor end to end: apply, then refresh the pages. */
static void applyPresetAndRefreshPages (benchmark::State& state)
{
    Page page;
    int which = 0;
    for (auto _ : state)
    {
        page.processor.presetStore.applyPresetById (page.presetIds[which]);
        which = 1 - which;
        page.editor->refreshFromProcessor();
    }
}
BENCHMARK (applyPresetAndRefreshPages)->Unit (benchmark::kMicrosecond);

/** One timer tick with nothing changed: the check the idle page pays 20 times a second. */
static void idleTimerTick (benchmark::State& state)
{
    Page page;
    page.tab().timerTick();
    for (auto _ : state)
        page.tab().timerTick();
}
BENCHMARK (idleTimerTick)->Unit (benchmark::kNanosecond);

/** One timer tick while every lane's play position moves on a step. */
static void playingTimerTick (benchmark::State& state)
{
    Page page;
    auto& engine = page.processor.engine;
    int position = 0;
    for (auto _ : state)
    {
        position = (position + 1) % 16;
        for (auto& p : engine.playPosition)
            p.store (position);
        page.tab().timerTick();
    }
}
BENCHMARK (playingTimerTick)->Unit (benchmark::kMicrosecond);

} // namespace tindra

int main (int argc, char** argv)
{
    const tindra::ScopedTempHome home ("tindra-bench");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = tindra::runGoogleBenchmarks (argc, argv);
    }
    return result;
}
