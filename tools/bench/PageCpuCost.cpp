// CPU cost of an editor page on screen, next to an empty window: both run the same
// processor from a real-time audio thread with every lane of a preset playing, so the
// difference is what the page costs (its timers, repaints and drawing).
//
//   tindra_page_cpu [--page NAME|--empty] [--seconds N] [--theme light|dark]
//
// Needs a display (tools/bench/page-cpu.sh runs it under Xvfb). Prints the process's
// CPU time as a percentage of one core over the measured seconds.

#include "editor/TindraAudioProcessorEditor.h"
#include "engine/TindraAudioProcessor.h"
#include "tests/support/ScopedTempHome.h"

#include <sys/resource.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace
{
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** Calls processBlock at the pace of a 48 kHz device with 512-frame blocks. */
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (tindra::TindraAudioProcessor& p) : juce::Thread ("audio"), processor (p) {}
    ~AudioThread() override { stopThread (2000); }

    void run() override
    {
        constexpr int block = 512;
        const auto period = std::chrono::microseconds ((int) (1.0e6 * block / 48000.0));
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        while (! threadShouldExit())
        {
            midi.clear();
            processor.processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

private:
    tindra::TindraAudioProcessor& processor;
};

struct Window : public juce::DocumentWindow
{
    Window (juce::Component* content)
        : juce::DocumentWindow ("Tindra", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setContentNonOwned (content, true);
        setVisible (true);
    }
    void closeButtonPressed() override {}
};

/** A JUCE application, as a standalone is: one window, the message loop, the framework's X error handling. */
class PageCpuApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "tindra_page_cpu"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::String page ("Mixer"), theme ("light");
        bool empty = false;
        double seconds = 20.0;
        const auto args = getCommandLineParameterArray();
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            auto next = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };
            if (arg == "--empty") empty = true;
            else if (arg == "--page") page = next();
            else if (arg == "--seconds") seconds = next().getDoubleValue();
            else if (arg == "--theme") theme = next();
            else
                return fail ("usage: tindra_page_cpu [--page NAME|--empty] [--seconds N] [--theme light|dark]");
        }

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<tindra::TindraAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        // A genre preset, with every lane of the scene it plays given a hit on every other
        // step, so that all nine meters keep moving.
        for (const auto& entry : processor->presetStore.getPresets())
            if (entry.name == "Techno 1")
                processor->presetStore.applyPresetById (entry.id);
        processor->parameters.getParameter ("drumarrangeron")->setValueNotifyingHost (0.0f);
        auto& engine = processor->engine;
        engine.setEditedScene (0);
        for (int lane = 0; lane < tindra::numLanes; ++lane)
            for (int step = lane % 2; step < 16; step += 2)
                engine.steps[0][lane][step] = 1;

        processor->prepareToPlay (48000.0, 512);
        processor->setStandalonePlaying (true);
        audio = std::make_unique<AudioThread> (*processor);
        audio->startThread (juce::Thread::Priority::highest);

        if (empty)
        {
            content = std::make_unique<juce::Component>();
            content->setSize (961, 669);
        }
        else
        {
            auto editor = std::make_unique<tindra::TindraAudioProcessorEditor> (*processor);
            editor->setTheme (theme == "dark" ? 1 : 0);
            const int index = editor->getTabs().getTabNames().indexOf (page, true);
            if (index < 0)
                return fail ("no page named " + page);
            editor->getTabs().setCurrentTabIndex (index);
            content = std::move (editor);
        }
        window = std::make_unique<Window> (content.get());
        label = empty ? juce::String ("empty") : page;

        // Two seconds to settle (window mapped, first paints done), then the measured span.
        juce::Timer::callAfterDelay (2000, [this, seconds]
        {
            startCpu = cpuSeconds();
            startWall = std::chrono::steady_clock::now();
            juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [this]
            {
                const double cpu = cpuSeconds() - startCpu;
                const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - startWall).count();
                std::cout << label << ": " << juce::String (100.0 * cpu / wall, 2) << " % of a core over "
                          << juce::String (wall, 1) << " s" << std::endl;
                quit();
            });
        });
    }

    void shutdown() override
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        if (audio != nullptr)
            audio->stopThread (2000);
        audio.reset();
        content.reset();
        processor.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    void fail (const juce::String& text)
    {
        std::cerr << text << std::endl;
        setApplicationReturnValue (2);
        quit();
    }

    const tindra::ScopedTempHome home { "tindra-page-cpu" };
    std::unique_ptr<tindra::TindraAudioProcessor> processor;
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<Window> window;
    juce::String label;
    double startCpu = 0.0;
    std::chrono::steady_clock::time_point startWall;
};
} // namespace

START_JUCE_APPLICATION (PageCpuApp)
