#pragma once

#include <juce_core/juce_core.h>

namespace tindra
{

/** What one run of tindra-render is asked to do. */
struct RenderOptions
{
    juce::String preset;          // system or user preset, by name or id; empty plays "Default"
    juce::String stateFile;       // a state saved by a host; excludes preset
    int scene = 0;                // 1..16 loops that scene with the arranger off; 0 plays as the state says
    juce::int64 seed = 0;         // the chance draws' seed; 0: the plug-in's own default
    int bars = 4;
    double bpm = 120.0;
    int sampleRate = 48000;
    int blockSize = 512;
    juce::String outFile;         // master mix, 24-bit stereo WAV
    juce::String midiFile;        // Standard MIDI File, one track per lane
    juce::String stemsDir;        // one WAV per lane
    bool quiet = false;
    bool help = false;

    bool wantsAudio() const noexcept { return outFile.isNotEmpty() || stemsDir.isNotEmpty(); }
    double lengthInQuarterNotes() const noexcept { return 4.0 * bars; }
};

/** Limits of the numeric options, also shown by --help. */
namespace RenderLimits
{
    constexpr int minBars = 1, maxBars = 1000;
    constexpr double minBpm = 1.0, maxBpm = 999.0;
    constexpr int minRate = 8000, maxRate = 384000;
    constexpr int minBlock = 1, maxBlock = 16384;
}

/** Reads the arguments that follow the program name; a failure carries a one-line message. */
juce::Result parseRenderOptions (const juce::StringArray& args, RenderOptions& options);

/** The text --help prints. */
juce::String renderHelpText();

} // namespace tindra
