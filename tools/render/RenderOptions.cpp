/*
 * Turns the tool's command-line arguments into a RenderOptions and builds the help text.
 * parseRenderOptions walks the arguments once. It sets flags directly and sends each valued option
 * through strict number parsers and range checks taken from RenderLimits. The first error returns
 * a message, and later arguments are left unread. After the loop it checks conditions that span
 * options: --preset with --state, and whether anything is to be written. renderHelpText prints the
 * same limits, so the help and the checks agree.
 */
#include "tools/render/RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tindra
{

namespace
{
    juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

    /** A whole number written in decimal digits (with an optional sign), nothing else. */
    bool parseWholeNumber (const juce::String& text, long long& value)
    {
        const auto s = text.toStdString();
        // The first-character test rejects leading spaces, which strtoll would otherwise skip, so
        // ' 8' is refused.
        if (s.empty() || ! (std::isdigit ((unsigned char) s[0]) || s[0] == '-' || s[0] == '+'))
            return false;

        errno = 0;
        char* end = nullptr;
        value = std::strtoll (s.c_str(), &end, 10);
        // errno catches overflow. end equal to the start means no digits were read, as for a lone
        // '-'. A nonzero *end rejects trailing text such as '8x'.
        return errno == 0 && end != nullptr && *end == 0 && end != s.c_str();
    }

    /** A finite decimal number, nothing else. */
    bool parseDecimal (const juce::String& text, double& value)
    {
        const auto s = text.toStdString();
        if (s.empty() || ! (std::isdigit ((unsigned char) s[0]) || s[0] == '-' || s[0] == '+' || s[0] == '.'))
            return false;

        char* end = nullptr;
        value = std::strtod (s.c_str(), &end);
        // Overflow such as '1e400', and text like '+inf' that passes the first-character test, are
        // both turned away by isfinite.
        return end != nullptr && *end == 0 && end != s.c_str() && std::isfinite (value);
    }

    juce::Result readWhole (const juce::String& option, const juce::String& text, int lo, int hi, int& dest)
    {
        long long value = 0;
        if (! parseWholeNumber (text, value))
            return fail (option + ": '" + text + "' is not a whole number");
        // The comparison is done on the long long, so a value beyond int such as 99999999999
        // reports out of range instead of wrapping in the cast; dest is written only on success.
        if (value < lo || value > hi)
            return fail (option + ": " + text + " is out of range (" + juce::String (lo) + " to " + juce::String (hi) + ")");
        dest = (int) value;
        return juce::Result::ok();
    }

    juce::Result readDecimal (const juce::String& option, const juce::String& text, double lo, double hi, double& dest)
    {
        double value = 0.0;
        if (! parseDecimal (text, value))
            return fail (option + ": '" + text + "' is not a number");
        if (value < lo || value > hi)
            return fail (option + ": " + text + " is out of range (" + juce::String (lo) + " to " + juce::String (hi) + ")");
        dest = value;
        return juce::Result::ok();
    }
}

juce::Result parseRenderOptions (const juce::StringArray& args, RenderOptions& options)
{
    using namespace RenderLimits;
    bool sawPreset = false, sawState = false;

    for (int i = 0; i < args.size(); ++i)
    {
        auto option = args[i];
        juce::String value;
        bool hasInlineValue = false;

        // "--bars=8" is the same as "--bars 8".
        if (option.startsWith ("--") && option.containsChar ('='))
        {
            // '--bars=' yields an empty inline value. It does not consume the next argument and
            // then fails the number check.
            value = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Flags take no value; '--help=x' is split above and still counts as --help, with its
        // value ignored.
        if (option == "--help" || option == "-h")
        {
            options.help = true;
            continue;
        }

        if (option == "--quiet" || option == "-q")
        {
            options.quiet = true;
            continue;
        }

        static const juce::StringArray valued { "--preset", "--state", "--scene", "--bars", "--bpm", "--rate",
                                                "--block", "--seed", "--out", "--midi", "--stems" };
        if (! valued.contains (option))
            return fail ("unknown option '" + args[i] + "' (see --help)");

        if (! hasInlineValue)
        {
            if (i + 1 >= args.size())
                return fail (option + " needs a value (see --help)");
            // The next argument is taken as the value whatever it looks like, so '--out --bars'
            // writes to a file named '--bars'.
            value = args[++i];
        }

        juce::Result result = juce::Result::ok();

        if (option == "--preset")
        {
            // Only the emptiness check trims; the stored name keeps its spaces.
            if (value.trim().isEmpty())
                return fail ("--preset needs a preset name or id");
            options.preset = value;
            sawPreset = true;
        }
        else if (option == "--state")
        {
            if (value.isEmpty())
                return fail ("--state needs a file");
            options.stateFile = value;
            sawState = true;
        }
        else if (option == "--scene")  result = readWhole (option, value, 1, 16, options.scene);
        else if (option == "--bars")   result = readWhole (option, value, minBars, maxBars, options.bars);
        else if (option == "--bpm")    result = readDecimal (option, value, minBpm, maxBpm, options.bpm);
        else if (option == "--rate")   result = readWhole (option, value, minRate, maxRate, options.sampleRate);
        else if (option == "--block")  result = readWhole (option, value, minBlock, maxBlock, options.blockSize);
        else if (option == "--seed")
        {
            // With a lower bound of 1, the command line can never select the 0 that stands for the
            // plug-in's default seed. The assignment below runs even when parsing fails, but that
            // failure is returned right after.
            int seed = 0;
            result = readWhole (option, value, 1, std::numeric_limits<int>::max(), seed);
            options.seed = seed;
        }
        else
        {
            if (value.isEmpty())
                return fail (option + " needs a path");
            (option == "--out" ? options.outFile : option == "--midi" ? options.midiFile : options.stemsDir) = value;
        }

        if (result.failed())
            return result;
    }

    // A help request skips the checks below, but any error met earlier in the loop has already
    // been returned.
    if (options.help)
        return juce::Result::ok();

    // Checked after the loop, so the order of the two options does not matter; a repeated option
    // simply overwrites its earlier value.
    if (sawPreset && sawState)
        return fail ("give either --preset or --state, not both");

    if (options.outFile.isEmpty() && options.midiFile.isEmpty() && options.stemsDir.isEmpty())
        return fail ("nothing to write: give --out, --midi or --stems (see --help)");

    return juce::Result::ok();
}

juce::String renderHelpText()
{
    using namespace RenderLimits;
    juce::String text;
    // The ranges come from RenderLimits so the printed text tracks the checks; the bpm limits are
    // cast to int and print as 1 and 999.
    text << "tindra-render: bounce a Tindra groove to WAV and MIDI without a host.\n"
         << "\n"
         << "Usage:\n"
         << "  tindra-render [--preset NAME|ID | --state FILE] [options] --out FILE.wav\n"
         << "  tindra-render --preset \"Techno 1\" --bars 8 --bpm 124 --out groove.wav --midi groove.mid --stems stems/\n"
         << "\n"
         << "Input (one of; \"Default\" when neither is given):\n"
         << "  --preset NAME|ID  a system or user preset, by name (any case) or 8-digit id\n"
         << "  --state FILE      a state saved by a host (the plug-in's JSON state)\n"
         << "\n"
         << "Playback:\n"
         << "  --scene N         loop scene N (1 to 16) with the arranger off;\n"
         << "                    without it the arranger plays as the preset says\n"
         << "  --bars N          length in 4/4 bars, " << minBars << " to " << maxBars << " (default 4)\n"
         << "  --bpm X           tempo, " << (int) minBpm << " to " << (int) maxBpm << " (default 120)\n"
         << "  --rate N          sample rate in Hz, " << minRate << " to " << maxRate << " (default 48000)\n"
         << "  --block N         processing block size in samples, " << minBlock << " to " << maxBlock << " (default 512);\n"
         << "                    every hit lands on the same sample at any size\n"
         << "  --seed N          where steps' chances are drawn from, 1 to 2147483647; the same\n"
         << "                    seed gives the same WAV, stems and MIDI (default: a fixed seed)\n"
         << "\n"
         << "Output (at least one):\n"
         << "  --out FILE        the master mix as a 24-bit stereo WAV; its sample peak and\n"
         << "                    integrated loudness (LUFS) are reported\n"
         << "  --midi FILE       a Standard MIDI File (format 1, 960 ticks per quarter note):\n"
         << "                    a tempo track, then one track per lane on the lane's MIDI\n"
         << "                    channel and note; lanes set to channel Off, muted or not\n"
         << "                    soloed stay empty\n"
         << "  --stems DIR       one 24-bit WAV per lane (\"01 Kick.wav\" ... \"08 Cymbal.wav\"):\n"
         << "                    the lane through its channel strip, before the master bus;\n"
         << "                    DIR is created when missing\n"
         << "\n"
         << "Other:\n"
         << "  --quiet, -q       no progress bar and no summary\n"
         << "  --help, -h        this text\n"
         << "\n"
         << "Files are written beside their destination first and moved into place only when\n"
         << "everything succeeded. Exit status: 0 done, 1 failed, 2 bad command line.\n";
    return text;
}

} // namespace tindra
