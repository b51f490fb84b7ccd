/*
 * Replays the fuzzing seed files through the two readers of outside data that the fuzzers feed:
 * the processor's host-state restore, and the preset-document reader on top of parseUntrustedJson.
 * After each read findStateOutOfRange must return an empty string, meaning every value the
 * processor holds stayed within its range. Further tests pin what particular seeds must produce: a
 * captured state that round-trips byte for byte, numbers that overflow or carry huge exponents,
 * and routing switches that restores and presets must leave unchanged.
 */
#include "engine/TindraAudioProcessor.h"
#include "presets/JsonGuard.h"
#include "tests/support/StateInvariants.h"

#include <gtest/gtest.h>

using namespace tindra;

namespace
{
    /** Every seed of both fuzzing corpora, in name order. */
    juce::MemoryBlock seedBytes (const juce::String& name)
    {
        juce::MemoryBlock bytes;
        // The path is built from TINDRA_SOURCE_DIR, so seeds are read from the source tree
        // wherever the tests run.
        juce::File (juce::String (TINDRA_SOURCE_DIR) + "/tests/fuzz/corpus/" + name).loadFileAsData (bytes);
        return bytes;
    }

    juce::Array<juce::File> corpusFiles()
    {
        juce::Array<juce::File> files;
        // State seeds come first, then preset seeds; each folder is listed without recursion and
        // sorted on its own, so the order is the same on every run.
        for (const char* folder : { "state", "presets" })
        {
            auto found = juce::File (juce::String (TINDRA_SOURCE_DIR) + "/tests/fuzz/corpus/" + folder)
                             .findChildFiles (juce::File::findFiles, false);
            found.sort();
            files.addArray (found);
        }
        return files;
    }
}

// Every seed goes through both readers of outside data, the way the fuzzers feed them.
TEST (FuzzCorpus, everySeedIsReadSafelyByBothReaders)
{
    const auto files = corpusFiles();
    // A floor on the count keeps an empty or misplaced corpus from passing with nothing checked.
    ASSERT_GE (files.size(), 20);

    TindraAudioProcessor processor;
    int stateRestores = 0, presetsRead = 0;

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getParentDirectory().getFileName() + "/" + file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        // Cleared before each restore so the count records only seeds this restore accepted.
        processor.hostStateRestored = false;
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        stateRestores += processor.hostStateRestored ? 1 : 0;
        EXPECT_EQ (findStateOutOfRange (processor), "");

        // Every seed, state or preset, also goes through the preset reader; with false passed, no
        // entry may come back marked as a system preset.
        const auto entries = PresetStore::readPresetDocument (parseUntrustedJson (bytes.getData(), bytes.getSize()), false);
        for (const auto& entry : entries)
        {
            EXPECT_TRUE (entry.name.isNotEmpty());
            EXPECT_FALSE (entry.isSystem);
            ASSERT_NE (entry.presetData.getDynamicObject(), nullptr);
            // Each entry is applied to the same processor, so state carries over from seed to seed
            // and every apply must still leave all values in range.
            processor.applyState (entry.presetData);
            EXPECT_EQ (findStateOutOfRange (processor), "");
        }
        presetsRead += (int) entries.size();
    }

    // The well-formed seeds really get through: the corpus exercises more than the refusals.
    EXPECT_GE (stateRestores, 10);
    EXPECT_GE (presetsRead, 8);
}

TEST (FuzzCorpus, capturedStateSeedRestoresWhatWasSaved)
{
    const juce::File seed (juce::String (TINDRA_SOURCE_DIR) + "/tests/fuzz/corpus/state/01-captured-edited.json");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (seed.loadFileAsData (bytes));

    TindraAudioProcessor processor;
    // Restoring sets the steps, lane lengths, chain, per-step mode, missing slot and routing
    // switches checked below.
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

    const auto& e = processor.engine;
    EXPECT_EQ (e.steps[3][2][3].load(), 4);
    EXPECT_EQ (e.laneStepCounts[2][1].load(), 24);
    EXPECT_EQ (e.chainLength.load(), 3);
    EXPECT_TRUE (e.perStepMode[2].load());
    EXPECT_TRUE (e.isSlotMissing (6, 1));
    EXPECT_EQ (processor.missingSamples, juce::StringArray ({ "Shaker Loop.wav" }));

    // The seed was saved as a pure MIDI sequencer's would be: MIDI In on (channel 10), MIDI Out and Audio Out off.
    const auto& params = processor.parameters;
    EXPECT_EQ (params.getRawParameterValue ("drummidiin")->load(), 1.0f);
    EXPECT_EQ (params.getRawParameterValue ("drummidiout")->load(), 0.0f);
    EXPECT_EQ (params.getRawParameterValue ("drumsoundout")->load(), 0.0f);
    EXPECT_EQ (processor.midiInChannel.load(), 10);

    // Saving again gives back the seed byte for byte.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Saving straight after restoring must give back the seed's exact bytes, so the restore keeps
    // every field and the writer's layout matches the seed's.
    EXPECT_EQ (saved, bytes);
}

// The two inputs on which fuzzing found the framework's JSON reader overflowing: the guard
// rewrites the literals, so the text is read (not refused) and each number means what it says.
TEST (FuzzCorpus, overflowingNumberSeedsAreReadWithTheirValues)
{
    const auto raw = [] (const TindraAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); };

    {
        const auto bytes = seedBytes ("state/20-twenty-digit-integer.json");
        const auto state = parseUntrustedJson (bytes.getData(), bytes.getSize());
        ASSERT_NE (state.getDynamicObject(), nullptr);
        // The guard keeps each 20-digit integer as a double of the same size, about 8.9e19, with
        // its sign.
        EXPECT_DOUBLE_EQ ((double) state["params"]["drumkickmidinote"], 8.8888888888888888888e19);
        EXPECT_DOUBLE_EQ ((double) state["params"]["drumsnaremidich"], -8.8888888888888888888e19);
        EXPECT_DOUBLE_EQ ((double) state["chain"][0]["bars"], 8.88888888888888888885e19);

        TindraAudioProcessor p;
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_TRUE (p.hostStateRestored);
        EXPECT_FLOAT_EQ (raw (p, "drumswing"), 0.5f);
        // Out-of-range numbers end up in range after the restore: the note at 127, the channel at
        // 0 and the chain entry at 8 bars.
        EXPECT_EQ (raw (p, "drumkickmidinote"), 127.0f);
        EXPECT_EQ (raw (p, "drumsnaremidich"), 0.0f);
        EXPECT_EQ (p.engine.laneStepCounts[0][0].load(), 32);
        EXPECT_EQ (p.engine.chain[0].getScene(), 3);
        EXPECT_EQ (p.engine.chain[0].getBars(), 8);
    }
    {
        const auto bytes = seedBytes ("state/21-long-exponent.json");
        const auto state = parseUntrustedJson (bytes.getData(), bytes.getSize());
        ASSERT_NE (state.getDynamicObject(), nullptr);
        EXPECT_EQ ((double) state["params"]["drumswing"], std::numeric_limits<double>::infinity());
        EXPECT_EQ ((double) state["params"]["drummastercomp"], 0.0);
        EXPECT_DOUBLE_EQ ((double) state["params"]["drumkickvol"], 2.5);

        TindraAudioProcessor p;
        auto* swing = p.parameters.getParameter ("drumswing");
        // Swing is set to 0.45 first so that keeping it can be told apart from a default.
        swing->setValueNotifyingHost (swing->convertTo0to1 (0.45f));
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_TRUE (p.hostStateRestored);
        EXPECT_FLOAT_EQ (raw (p, "drumswing"), 0.45f);   // infinite: no number, so the swing stays
        EXPECT_FLOAT_EQ (raw (p, "drummastervol"), 1.5f);
        EXPECT_EQ (raw (p, "drummastercomp"), 0.0f);
        // The kick volume read as 2.5 ends at 1.0, while the master level from the same seed reads
        // 1.5.
        EXPECT_EQ (raw (p, "drumkickvol"), 1.0f);
        EXPECT_EQ (p.engine.getLaneSampleSlot (1), 2);
    }
}

// Malformed routing in a host state, and routing inside a preset, leave the switches alone.
TEST (FuzzCorpus, routingSeedsLeaveTheSwitchesAlone)
{
    TindraAudioProcessor p;
    auto* midiOut = p.parameters.getParameter ("drummidiout");
    // MIDI Out is switched off first, so a restore that applied routing would show it coming back
    // on.
    midiOut->setValueNotifyingHost (0.0f);

    for (const char* name : { "state/22-routing-number.json", "state/23-routing-strings-and-nested.json",
                              "state/24-routing-array.json" })
    {
        SCOPED_TRACE (name);
        const auto bytes = seedBytes (name);
        ASSERT_GT (bytes.getSize(), 0u);
        // Each malformed seed must still be restored as a whole; only its routing leaves the
        // switches as they were.
        p.hostStateRestored = false;
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_TRUE (p.hostStateRestored);
        EXPECT_EQ (p.parameters.getRawParameterValue ("drummidiin")->load(), 1.0f);
        EXPECT_EQ (p.parameters.getRawParameterValue ("drummidiout")->load(), 0.0f);
        EXPECT_EQ (p.parameters.getRawParameterValue ("drumsoundout")->load(), 1.0f);
    }

    const auto bytes = seedBytes ("presets/18-preset-with-routing.json");
    const auto entries = PresetStore::readPresetDocument (parseUntrustedJson (bytes.getData(), bytes.getSize()), false);
    ASSERT_EQ (entries.size(), 1u);
    // Switched on before the preset so a preset turning it off would show; the swing reaching 0.35
    // shows the rest of the preset was applied.
    midiOut->setValueNotifyingHost (1.0f);
    p.applyState (entries[0].presetData);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("drumswing")->load(), 0.35f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("drummidiin")->load(), 1.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("drummidiout")->load(), 1.0f);
    EXPECT_EQ (p.parameters.getRawParameterValue ("drumsoundout")->load(), 1.0f);
}
