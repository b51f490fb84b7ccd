// tindra-render: bounces a Tindra groove to WAV, stems and MIDI from the command line.

#include "tools/render/RenderTool.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
    std::atomic<bool> stopRequested { false };
    static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");

    extern "C" void requestStop (int) { stopRequested.store (true); }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Ctrl-C, a closed terminal or a kill end the render cleanly, removing its unfinished files.
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, requestStop);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    return tindra::runRenderTool (args, std::cout, std::cerr, isatty (STDERR_FILENO) != 0, &stopRequested);
}
