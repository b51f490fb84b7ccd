#include "engine/TindraAudioProcessor.h"
#include "presets/JsonGuard.h"
#include "tests/support/StateInvariants.h"

#include <gtest/gtest.h>

using namespace tindra;

namespace
{
    /** Every seed of both fuzzing corpora, in name order. */
    juce::Array<juce::File> corpusFiles()
    {
        juce::Array<juce::File> files;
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
    ASSERT_GE (files.size(), 20);

    TindraAudioProcessor processor;
    int stateRestores = 0, presetsRead = 0;

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getParentDirectory().getFileName() + "/" + file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        processor.hostStateRestored = false;
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        stateRestores += processor.hostStateRestored ? 1 : 0;
        EXPECT_EQ (findStateOutOfRange (processor), "");

        const auto entries = PresetStore::readPresetDocument (parseUntrustedJson (bytes.getData(), bytes.getSize()), false);
        for (const auto& entry : entries)
        {
            EXPECT_TRUE (entry.name.isNotEmpty());
            EXPECT_FALSE (entry.isSystem);
            ASSERT_NE (entry.presetData.getDynamicObject(), nullptr);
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
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

    const auto& e = processor.engine;
    EXPECT_EQ (e.steps[3][2][3].load(), 4);
    EXPECT_EQ (e.laneStepCounts[2][1].load(), 24);
    EXPECT_EQ (e.chainLength.load(), 3);
    EXPECT_TRUE (e.perStepMode[2].load());
    EXPECT_TRUE (e.isSlotMissing (6, 1));
    EXPECT_EQ (processor.missingSamples, juce::StringArray ({ "Shaker Loop.wav" }));

    // Saving again gives back the seed byte for byte.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (saved, bytes);
}
