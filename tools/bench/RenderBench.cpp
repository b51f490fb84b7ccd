// What the audio thread costs: processBlock at 48 kHz in blocks of 128 and 1024
// samples, busy (all eight lanes on a dense pattern through every equaliser band
// and the compressor), busy with the hat choke on (every open hat faded out by the
// closed hat a step later), busy with every lane's sound shaped (tune, decay, filter and
// drive all in use), busy with the groove's step attributes in use (chances, repeats and
// nudges on many steps) and idle (transport stopped, nothing sounding).
//
// As a Google Benchmark program it reports time per block and per frame and the
// real-time factor. With --callgrind-busy, --callgrind-choke, --callgrind-shaped, --callgrind-multiout
// (busy, every lane on its own output), --callgrind-split (busy, the first four lanes on outputs
// of their own and the other four in the main mix), --callgrind-groove or --callgrind-idle
// N [frames] it instead runs N blocks of frames samples (128 unless given) with callgrind's
// collection switched on only inside processBlock (tools/bench/callgrind.sh turns
// that into instructions per frame).

#include "tests/support/ScopedTempHome.h"
#include "tests/support/ProcessorRig.h"
#include "tools/bench/BenchMain.h"

#include <benchmark/benchmark.h>

// Callgrind's client requests are optional: without valgrind's header the
// collection toggles compile to nothing and the whole run is counted.
#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_TOGGLE_COLLECT
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tindra
{

constexpr double benchRate = 48000.0;
constexpr int defaultBenchBlock = 128;

enum class Load { idle, busy, choke, shaped, multiout, split, groove };

/** The loads by the names the callgrind runs give them. */
constexpr struct
{
    Load load;
    const char* name;
} loadNames[] = { { Load::idle, "idle" },         { Load::busy, "busy" },   { Load::choke, "choke" }, { Load::shaped, "shaped" },
                  { Load::multiout, "multiout" }, { Load::split, "split" }, { Load::groove, "groove" } };

/** A prepared processor playing a busy pattern at 120 BPM (with or without the hat
    choke, or with every lane's sound shaped: tuned, shortened, filtered and driven), or
    standing idle. */
class RenderScene
{
public:
    RenderScene (Load load, int blockSize) : rig (benchRate, blockSize), benchBlock (blockSize)
    {
        if (load != Load::idle)
        {
            // A different sixteenth pattern on every lane, 45 hits a bar.
            constexpr int patterns[numLanes] = { 0x8888, 0x0808, 0xAAAA, 0xFFFF, 0x2222, 0x9249, 0x4104, 0x8421 };
            auto& e = rig.engine();
            for (int l = 0; l < numLanes; ++l)
                for (int k = 0; k < 16; ++k)
                    e.steps[0][l][k] = (patterns[l] >> (15 - k)) & 1;

            for (int l = 0; l < numLanes; ++l)
            {
                rig.setLane (l, LaneParam::eqLow, 3.0f);
                rig.setLane (l, LaneParam::eqMid, -2.5f);
                rig.setLane (l, LaneParam::eqHigh, 4.0f);
                rig.setLane (l, LaneParam::pan, -0.7f + 0.2f * (float) l);
            }
            rig.set (ParamIds::masterEqLow, 2.0f);
            rig.set (ParamIds::masterEqMid, -1.5f);
            rig.set (ParamIds::masterEqHigh, 3.0f);
            rig.set (ParamIds::masterComp, 0.5f);
            rig.engine().chokeHats = load == Load::choke;

            if (load == Load::shaped)
                for (int l = 0; l < numLanes; ++l)
                {
                    rig.setLane (l, LaneParam::tune, l % 2 == 0 ? 5.0f : -3.0f);
                    rig.setLane (l, LaneParam::decay, 0.6f);
                    rig.setLane (l, LaneParam::filter, l % 2 == 0 ? -0.3f : 0.25f);
                    rig.setLane (l, LaneParam::drive, 0.5f);
                }
            // The groove: every third lit step plays by chance, every fourth repeats, every fifth
            // is nudged, early and late in turn.
            if (load == Load::groove)
                for (int l = 0; l < numLanes; ++l)
                    for (int k = 0; k < 16; ++k)
                    {
                        const int i = l * 16 + k;
                        e.stepAttributes[(int) StepAttribute::chance][0][l][k] = i % 3 == 0 ? 60 : 100;
                        e.stepAttributes[(int) StepAttribute::repeats][0][l][k] = i % 4 == 1 ? 2 + i % 3 : 1;
                        e.stepAttributes[(int) StepAttribute::nudge][0][l][k] = i % 5 == 2 ? (i % 2 == 0 ? 20 : -15) : 0;
                    }
            rig.head.playing = true;
        }

        // Busy, with every lane (or the first four) on its own output and the main output left
        // to the master bus.
        if (load == Load::multiout || load == Load::split)
        {
            auto layout = rig.processor->getBusesLayout();
            const int ownOutputs = load == Load::multiout ? numLanes : numLanes / 2;
            for (int bus = 1; bus <= ownOutputs && bus < layout.outputBuses.size(); ++bus)
                layout.outputBuses.getReference (bus) = juce::AudioChannelSet::stereo();
            rig.processor->setBusesLayout (layout);
            rig.processor->prepareToPlay (benchRate, blockSize);
            rig.buffer.setSize (rig.processor->getTotalNumOutputChannels(), blockSize);
        }

        // Two bars in, every voice that will sound is sounding.
        for (int b = 0; b < (int) (4.0 * benchRate) / benchBlock; ++b)
            block();
    }

    void block()
    {
        rig.midi.clear();
        rig.processor->processBlock (rig.buffer, rig.midi);
        rig.head.advance (benchBlock, benchRate);
    }

    int activeVoices()
    {
        int n = 0;
        for (const auto& v : rig.engine().voices)
            n += v.isActive() ? 1 : 0;
        return n;
    }

    ProcessorRig rig;
    const int benchBlock;
};

static void runBenchmark (benchmark::State& state, Load load)
{
    const int benchBlock = (int) state.range (0);
    RenderScene scene (load, benchBlock);
    long voices = 0;
    for (auto _ : state)
    {
        scene.block();
        benchmark::DoNotOptimize (scene.rig.buffer.getReadPointer (0));
        voices += scene.activeVoices();
    }

    const double frames = (double) state.iterations() * benchBlock;
    state.counters["time/frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (frames / benchRate, benchmark::Counter::kIsRate);
    state.counters["voices"] = (double) voices / (double) state.iterations();
}

static void processBlockBusy (benchmark::State& state) { runBenchmark (state, Load::busy); }
static void processBlockBusyChoke (benchmark::State& state) { runBenchmark (state, Load::choke); }
static void processBlockIdle (benchmark::State& state) { runBenchmark (state, Load::idle); }
static void processBlockShaped (benchmark::State& state) { runBenchmark (state, Load::shaped); }
static void processBlockLaneOutputs (benchmark::State& state) { runBenchmark (state, Load::multiout); }
static void processBlockSplitOutputs (benchmark::State& state) { runBenchmark (state, Load::split); }
static void processBlockGroove (benchmark::State& state) { runBenchmark (state, Load::groove); }
BENCHMARK (processBlockBusy)->Arg (128)->Arg (1024)->Unit (benchmark::kNanosecond);
BENCHMARK (processBlockBusyChoke)->Arg (128)->Unit (benchmark::kNanosecond);
BENCHMARK (processBlockIdle)->Arg (128)->Arg (1024)->Unit (benchmark::kNanosecond);
BENCHMARK (processBlockShaped)->Arg (128)->Unit (benchmark::kNanosecond);
BENCHMARK (processBlockLaneOutputs)->Arg (128)->Unit (benchmark::kNanosecond);
BENCHMARK (processBlockSplitOutputs)->Arg (128)->Unit (benchmark::kNanosecond);
BENCHMARK (processBlockGroove)->Arg (128)->Unit (benchmark::kNanosecond);

/** N blocks with callgrind collecting inside processBlock only. */
static int runUnderCallgrind (Load load, int blocks, int benchBlock)
{
    RenderScene scene (load, benchBlock);
    long voices = 0;
    for (int b = 0; b < blocks; ++b)
    {
        scene.rig.midi.clear();
        CALLGRIND_TOGGLE_COLLECT;
        scene.rig.processor->processBlock (scene.rig.buffer, scene.rig.midi);
        CALLGRIND_TOGGLE_COLLECT;
        scene.rig.head.advance (benchBlock, benchRate);
        voices += scene.activeVoices();
    }

    const char* name = "";
    for (const auto& entry : loadNames)
        if (entry.load == load)
            name = entry.name;
    std::printf ("%s: %d blocks of %d frames, %.2f voices sounding on average\n", name, blocks, benchBlock, (double) voices / blocks);
    return 0;
}

} // namespace tindra

int main (int argc, char** argv)
{
    // Keep the user's own presets out of the measurement.
    const tindra::ScopedTempHome home ("tindra-bench-render");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        const auto mode = juce::String (argc > 1 ? argv[1] : "");
        const auto* chosen = std::find_if (std::begin (tindra::loadNames), std::end (tindra::loadNames),
                                           [&] (const auto& entry) { return mode == "--callgrind-" + juce::String (entry.name); });
        if ((argc == 3 || argc == 4) && chosen != std::end (tindra::loadNames))
        {
            const int frames = argc == 4 ? std::atoi (argv[3]) : tindra::defaultBenchBlock;
            result = tindra::runUnderCallgrind (chosen->load, std::max (1, std::atoi (argv[2])), juce::jlimit (1, 8192, frames));
        }
        else
        {
            result = tindra::runGoogleBenchmarks (argc, argv);
        }
    }

    return result;
}
