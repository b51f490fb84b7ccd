/*
 * Renders a groove from the command line: it parses the options, loads a preset or JSON state into
 * a new processor, then exports MIDI notes, bounces a master WAV and one stem WAV per lane, and
 * prints a summary. Each output is a PendingOutput that writes to a hidden sibling file and
 * replaces its destination only in commit(). Destroying a PendingOutput that was never committed
 * removes the sibling. Every destination is opened before any audio is rendered, and the MIDI
 * notes are collected before the bounce plays the processor. Files are committed only after the
 * bounce succeeds. Errors go to err as single prefixed lines and become the RenderExitCode values.
 */
#include "tools/render/RenderTool.h"
#include "tools/render/Bounce.h"
#include "engine/MidiExport.h"
#include "engine/ParameterLayout.h"
#include "presets/JsonGuard.h"

#include <cmath>
#include <memory>

namespace tindra
{

namespace
{
    // The state file's size is checked against this cap before it is read into memory; the cap is
    // 67,108,864 bytes.
    constexpr juce::int64 maxStateFileBytes = 64 * 1024 * 1024;
    // The master and every stem use this bit depth, so any sample above full scale clips, which is
    // why a peak warning appears later.
    constexpr int wavBitDepth = 24;

    // Relative paths resolve against the working directory, and getChildFile returns absolute
    // paths unchanged.
    juce::File resolvePath (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    juce::String quoted (const juce::String& s) { return "'" + s + "'"; }

    /** An output written to a hidden sibling of its destination and moved into place by commit().
        Destroying it uncommitted removes the sibling. */
    class PendingOutput
    {
    public:
        // The hidden sibling only gets a name here; no file exists until open() creates its
        // stream.
        explicit PendingOutput (const juce::File& destination)
            : target (destination), temp (destination, juce::TemporaryFile::useHiddenFile)
        {
        }

        // This closes the WAV writer, and the stream it owns, before the TemporaryFile member's
        // destructor deletes the sibling.
        ~PendingOutput() { writer.reset(); }

        /** Opens the sibling for writing, optionally as a stereo WAV. */
        juce::Result open (bool asWav, double sampleRate)
        {
            // A folder target would otherwise fail only at commit, after the whole render had run.
            if (target.isDirectory())
                return juce::Result::fail ("cannot write " + quoted (target.getFullPathName()) + ": it is a folder");

            auto file = std::make_unique<juce::FileOutputStream> (temp.getFile());
            if (! file->openedOk())
                return juce::Result::fail ("cannot write " + quoted (target.getFullPathName()) + ": "
                                           + file->getStatus().getErrorMessage());

            if (! asWav)
            {
                stream = std::move (file);
                return juce::Result::ok();
            }

            juce::WavAudioFormat wav;
            // The writer is stereo, 24-bit and carries no metadata. The unique_ptr keeps ownership
            // until the writer exists, so if creation fails the stream is still deleted by file.
            writer.reset (wav.createWriterFor (file.get(), sampleRate, 2, wavBitDepth, {}, 0));
            if (writer == nullptr)
                return juce::Result::fail ("cannot write a WAV file at " + juce::String ((int) sampleRate) + " Hz");
            file.release();   // now owned by the writer
            return juce::Result::ok();
        }

        /** Finishes the file and moves it into place. */
        juce::Result commit()
        {
            // For a WAV output the stream is null, so ok stays true and only the rename below can
            // fail; a flush error is checked for the raw MIDI stream alone.
            writer.reset();   // completes the WAV header
            bool ok = true;
            if (stream != nullptr)
            {
                stream->flush();
                ok = stream->getStatus().wasOk();
                stream.reset();
            }

            // If the rename fails, the sibling stays in place until this object is destroyed, and
            // the destructor removes it then.
            if (! ok || ! temp.overwriteTargetFileWithTemporary())
                return juce::Result::fail ("cannot write " + quoted (target.getFullPathName()));
            return juce::Result::ok();
        }

        juce::File target;
        juce::TemporaryFile temp;
        // After a successful open exactly one of these is set: writer for a WAV, stream for MIDI.
        std::unique_ptr<juce::AudioFormatWriter> writer;
        std::unique_ptr<juce::FileOutputStream> stream;
    };

    /** A preset by exact id, exact name, then name in any case; -1 when none matches. */
    int findPreset (const PresetStore& store, const juce::String& key)
    {
        // The three passes let an exact id beat any name match anywhere in the list. In the last
        // pass the key is trimmed but the preset names are not.
        const auto& presets = store.getPresets();
        for (int pass = 0; pass < 3; ++pass)
            for (size_t i = 0; i < presets.size(); ++i)
            {
                const auto& p = presets[i];
                const bool match = pass == 0 ? p.id == key : pass == 1 ? p.name == key : p.name.equalsIgnoreCase (key.trim());
                if (match)
                    return (int) i;
            }
        return -1;
    }

    juce::String presetNames (const PresetStore& store)
    {
        juce::StringArray names;
        for (const auto& p : store.getPresets())
            names.add (p.name);
        return names.joinIntoString (", ");
    }

    juce::String lengthText (double seconds)
    {
        // The value gets two decimals, so 4.0 prints as "4.00 s".
        return juce::String (seconds, 2) + " s";
    }

    /** "peak -3.2 dBFS, -17.9 LUFS" for a measured mix (sample peak, integrated loudness). */
    juce::String levelsText (const LoudnessMeter& levels)
    {
        // A peak of zero or less is reported as silent instead of as a level in dB.
        if (levels.samplePeak() <= 0.0f)
            return "silent";
        const double lufs = levels.integratedLufs();
        return "peak " + juce::String (levels.samplePeakDb(), 1) + " dBFS, "
             + (std::isfinite (lufs) ? juce::String (lufs, 1) + " LUFS" : juce::String ("below -70 LUFS"));
    }

    /** A text progress bar on one terminal line. */
    class ProgressBar
    {
    public:
        explicit ProgressBar (std::ostream& stream) : out (stream) {}

        void update (double fraction)
        {
            // The value is clamped to 0..100 and truncated, so 0.257 becomes 25.
            const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
            // The line is redrawn only when the percentage changes, so a bounce writes it at most
            // 101 times.
            if (percent == lastPercent)
                return;
            lastPercent = percent;
            // At 25 percent this gives 25 * 40 / 100 = 10 '#' followed by 30 '-'.
            const int filled = percent * width / 100;
            out << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '-')
                << "] " << percent << "%" << std::flush;
        }

        void finish()
        {
            // This blanks width + 20 = 60 columns, which covers the longest line drawn: 11 + 40 +
            // 6 = 57 characters.
            if (lastPercent >= 0)
                out << "\r" << std::string ((size_t) width + 20, ' ') << "\r" << std::flush;
        }

    private:
        static constexpr int width = 40;
        std::ostream& out;
        // A value of -1 means nothing has been drawn yet.
        int lastPercent = -1;
    };
}

//==============================================================================
juce::Result loadRenderInput (TindraAudioProcessor& processor, const RenderOptions& options)
{
    // A state file takes precedence, and any preset option is then ignored.
    if (options.stateFile.isNotEmpty())
    {
        const auto file = resolvePath (options.stateFile);
        if (! file.existsAsFile())
            return juce::Result::fail ("cannot read state file " + quoted (options.stateFile) + ": no such file");
        if (file.getSize() > maxStateFileBytes)
            return juce::Result::fail ("state file " + quoted (options.stateFile) + " is too large");

        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
            return juce::Result::fail ("cannot read state file " + quoted (options.stateFile));

        const auto state = parseUntrustedJson (data.getData(), data.getSize());
        if (state.getDynamicObject() == nullptr)   // the framework counts arrays as objects too
            return juce::Result::fail ("state file " + quoted (options.stateFile)
                                       + " is not a Tindra state (expected a JSON object)");

        // The state is applied only once it is known to be a JSON object.
        processor.applyState (state);
    }
    else
    {
        // With neither a state file nor a preset, the preset "Default" is looked up.
        const auto key = options.preset.isNotEmpty() ? options.preset : juce::String ("Default");
        const int index = findPreset (processor.presetStore, key);
        // Both a failed match and a failed apply give the same message, which lists every preset
        // name.
        if (index < 0 || ! processor.presetStore.applyPresetByIndex (index))
            return juce::Result::fail ("unknown preset " + quoted (key) + " (presets: "
                                       + presetNames (processor.presetStore) + ")");
    }

    // A seed of zero or less leaves the processor's chance seed as it is.
    if (options.seed > 0)
        processor.engine.chanceSeed.store ((std::uint64_t) options.seed);

    // The scene option counts from 1, so --scene 3 edits scene index 2; the arranger parameter is
    // set to 0 first.
    if (options.scene > 0)
    {
        if (auto* arranger = processor.parameters.getParameter (ParamIds::arrangerOn))
            arranger->setValueNotifyingHost (0.0f);
        processor.engine.setEditedScene (options.scene - 1);
    }

    return juce::Result::ok();
}

//==============================================================================
int runRenderTool (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                   const std::atomic<bool>* stopRequested)
{
    auto complain = [&err] (const juce::String& message)
    {
        // Each of CR and LF becomes one space, so "a\r\nb" prints as "a  b" and each message stays
        // on one line.
        err << "tindra-render: " << message.replaceCharacters ("\r\n", "  ") << std::endl;
    };

    RenderOptions options;
    // A bad command line exits with 2 before any processor is built.
    if (const auto parsed = parseRenderOptions (args, options); parsed.failed())
    {
        complain (parsed.getErrorMessage());
        return renderBadCommandLine;
    }

    if (options.help)
    {
        out << renderHelpText() << std::flush;
        return renderOk;
    }

    auto processor = std::make_unique<TindraAudioProcessor>();
    if (const auto loaded = loadRenderInput (*processor, options); loaded.failed())
    {
        complain (loaded.getErrorMessage());
        return renderFailed;
    }

    // These warnings do not fail the render, and quiet suppresses them.
    if (! options.quiet && ! processor->damagedProjectSounds.isEmpty())
        complain ("warning: damaged sounds in the state (their files are used where found): "
                  + processor->damagedProjectSounds.joinIntoString (", "));
    if (! options.quiet && ! processor->missingSamples.isEmpty())
        complain ("warning: missing samples play silent: " + processor->missingSamples.joinIntoString (", "));

    const double rate = options.sampleRate;
    const double lengthQN = options.lengthInQuarterNotes();
    const auto numSamples = renderLengthInSamples (lengthQN, options.bpm, rate);

    // Every destination is opened before rendering, so a bad path costs no render time.
    juce::File stemsDir;
    // This flag is set only when this run created the folder, so a folder that already existed is
    // never removed.
    bool createdStemsDir = false;
    // The folder is deleted only if it is empty. It runs after the output block has closed, once
    // the uncommitted stem siblings are gone.
    auto removeCreatedStemsDir = [&]
    {
        if (createdStemsDir && stemsDir.isDirectory()
            && stemsDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            stemsDir.deleteFile();
    };

    int exitCode = renderOk;
    juce::StringArray written;
    LoudnessMeter levels (rate);
    {
        // These live in an inner block so that their destructors run before the exit code is
        // examined.
        std::unique_ptr<PendingOutput> master, midi;
        std::array<std::unique_ptr<PendingOutput>, numLanes> stems;

        auto fail = [&] (const juce::String& message)
        {
            complain (message);
            return renderFailed;
        };

        auto openOutput = [&] (std::unique_ptr<PendingOutput>& slot, const juce::File& file, bool asWav)
        {
            // The slot holds the PendingOutput before open runs, so a failed open is still cleaned
            // up when the block ends.
            slot = std::make_unique<PendingOutput> (file);
            return slot->open (asWav, rate);
        };

        auto render = [&]() -> int
        {
            // Outputs are opened in the order master, MIDI, stems, and the first failure returns
            // at once.
            if (options.outFile.isNotEmpty())
                if (const auto r = openOutput (master, resolvePath (options.outFile), true); r.failed())
                    return fail (r.getErrorMessage());

            if (options.midiFile.isNotEmpty())
                if (const auto r = openOutput (midi, resolvePath (options.midiFile), false); r.failed())
                    return fail (r.getErrorMessage());

            if (options.stemsDir.isNotEmpty())
            {
                stemsDir = resolvePath (options.stemsDir);
                if (stemsDir.existsAsFile())
                    return fail ("cannot write stems to " + quoted (stemsDir.getFullPathName()) + ": it is a file");
                if (! stemsDir.isDirectory())
                {
                    if (const auto r = stemsDir.createDirectory(); r.failed())
                        return fail ("cannot create " + quoted (stemsDir.getFullPathName()) + ": " + r.getErrorMessage());
                    createdStemsDir = true;
                }

                for (int l = 0; l < numLanes; ++l)
                {
                    // Lane 0 becomes "01 " followed by its long name and ".wav".
                    const auto name = juce::String::formatted ("%02d ", l + 1) + LaneTable[(size_t) l].longName + ".wav";
                    if (const auto r = openOutput (stems[(size_t) l], stemsDir.getChildFile (name), true); r.failed())
                        return fail (r.getErrorMessage());
                }
            }

            // The notes come from the state alone, read before the processor plays.
            int numNotes = 0;
            if (midi != nullptr)
            {
                const auto notes = collectExportNotes (*processor, lengthQN, options.bpm, rate);
                numNotes = (int) notes.size();
                // writeTo's last argument selects MIDI file type 1; numNotes is kept for the
                // summary.
                if (! makeExportMidiFile (notes, options.bpm, lengthQN).writeTo (*midi->stream, 1))
                    return fail ("cannot write " + quoted (midi->target.getFullPathName()));
            }

            if (options.wantsAudio())
            {
                BounceTargets targets;
                // Outputs that were not requested get nullptr targets.
                targets.master = master != nullptr ? master->writer.get() : nullptr;
                for (int l = 0; l < numLanes; ++l)
                    targets.stems[(size_t) l] = stems[(size_t) l] != nullptr ? stems[(size_t) l]->writer.get() : nullptr;

                ProgressBar bar (err);
                // The bar is drawn only for more than one second of audio; at 48 kHz, 96,000
                // samples draws it and 48,000 does not.
                const bool drawBar = showProgress && ! options.quiet && (double) numSamples > rate;
                auto progress = [&] (double fraction)
                {
                    if (drawBar)
                        bar.update (fraction);
                    // Returning false asks the bounce to stop once a stop has been requested.
                    return stopRequested == nullptr || ! stopRequested->load();
                };

                const auto r = bounce (*processor, options.bpm, rate, options.blockSize, numSamples, targets, progress, &levels);
                bar.finish();
                // This is checked before r, so an interrupted bounce exits with 130 even if it
                // also reports a failure, and no file is committed.
                if (stopRequested != nullptr && stopRequested->load())
                {
                    complain ("interrupted; nothing was written");
                    return renderInterrupted;
                }
                if (r.failed())
                    return fail (r.getErrorMessage());

                // A sample peak above 1.0 is over full scale. Only the master mix is checked, not
                // the stems.
                if (master != nullptr && levels.samplePeak() > 1.0f && ! options.quiet)
                    complain ("warning: the mix peaks at +" + juce::String (levels.samplePeakDb(), 1)
                              + " dBFS and clips in the 24-bit WAV (lower the master or lane volumes)");
            }

            // Everything rendered: move the files into place.
            const auto seconds = lengthText ((double) numSamples / rate);
            if (master != nullptr)
            {
                if (const auto r = master->commit(); r.failed())
                    return fail (r.getErrorMessage());
                written.add (master->target.getFullPathName() + " (" + seconds + "; " + levelsText (levels) + ")");
            }

            if (midi != nullptr)
            {
                if (const auto r = midi->commit(); r.failed())
                    return fail (r.getErrorMessage());
                written.add (midi->target.getFullPathName() + " (" + juce::String (numNotes) + " notes)");
            }

            if (options.stemsDir.isNotEmpty())
            {
                // When a stems folder is given, every lane's slot was opened above, so no stem
                // here is null.
                for (auto& stem : stems)
                    if (const auto r = stem->commit(); r.failed())
                        return fail (r.getErrorMessage());
                written.add (juce::String (numLanes) + " stems in " + stemsDir.getFullPathName());
            }

            return renderOk;
        };

        // Running the body as a lambda routes every early return through the scope end, where
        // uncommitted outputs are destroyed.
        exitCode = render();
    }   // uncommitted siblings are removed here

    if (exitCode != renderOk)
    {
        // A failed run also removes a stems folder that this run created, if it is now empty.
        removeCreatedStemsDir();
        return exitCode;
    }

    if (! options.quiet)
        out << "tindra-render: wrote " << written.joinIntoString (", ") << std::endl;

    return renderOk;
}

} // namespace tindra
