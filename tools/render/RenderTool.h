#pragma once

#include "tools/render/RenderOptions.h"

#include <atomic>
#include <ostream>

namespace tindra
{

class TindraAudioProcessor;

/** Exit codes of tindra-render. */
enum RenderExitCode { renderOk = 0, renderFailed = 1, renderBadCommandLine = 2, renderInterrupted = 130 };

/** Loads the preset or state the options name into the processor and applies --scene.
    A failure carries a one-line message. */
juce::Result loadRenderInput (TindraAudioProcessor& processor, const RenderOptions& options);

/** The whole program: parses args (without the program name), renders, and writes the files.
    Errors go to err as one line starting with "tindra-render: "; no output file is left behind
    on failure. showProgress draws a progress bar on err for renders longer than a second.
    Setting stopRequested (from a signal handler, say) abandons the render and its files. */
int runRenderTool (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                   const std::atomic<bool>* stopRequested = nullptr);

} // namespace tindra
