// A host's saved project carries the user sounds its slots hold: what comes back when the
// files are gone, moved or changed, when a copy is damaged, and when the project is too large.

#include "editor/TindraAudioProcessorEditor.h"
#include "engine/SoundFileCopy.h"
#include "tests/support/EditorWithFolder.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/SampleFiles.h"

#include <gtest/gtest.h>

using namespace tindra;

namespace
{
    /** Deterministic noise, so that a sound neither compresses away nor equals another. */
    std::function<float (int, int)> noise (juce::int64 seed)
    {
        // Each call builds a new Random from the seed, the channel and the frame index together. A
        // sample's value therefore depends on those three alone, not on the order in which samples
        // are asked for.
        return [seed] (int c, int i) {
            juce::Random random (seed * 7919 + c * 104729 + i);
            // Maps nextFloat's 0 to 1 onto -0.8 to 0.8, which leaves headroom below full scale.
            return random.nextFloat() * 1.6f - 0.8f;
        };
    }

    // Returns the bytes a host would store for the project. parsed() reads them back as JSON text.
    juce::MemoryBlock hostState (TindraAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::var parsed (const juce::MemoryBlock& block) { return juce::JSON::parse (block.toString()); }

    // Writes an edited state back as bytes in the form setStateInformation takes. With
    // allOnOneLine false and up to 15 decimal places, float values survive the text round trip.
    juce::MemoryBlock textBlock (const juce::var& state)
    {
        const auto text = juce::JSON::toString (state, false, 15);
        // The block holds the UTF-8 bytes only, with no terminating zero.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Buffers of different shape never match, and two empty buffers are not treated as equal.
        // A slot that failed to load can therefore never pass as identical to another that also
        // failed.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
            return false;
        // Compares each channel's raw float bits with memcmp. The audio must match bit for bit,
        // not merely within a tolerance.
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    /** A scratch folder with a few user sounds, and a processor that has loaded them. */
    struct ProjectFixture : ::testing::Test
    {
        void SetUp() override
        {
            // getNonexistentChildFile picks a name not yet taken under the temp folder, so each
            // fixture gets a folder of its own.
            dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tindra-project", {});
            dir.createDirectory();
        }
        // Removes the folder and whatever each case left in it: files, renamed files or
        // directories.
        void TearDown() override { dir.deleteRecursively(); }

        // Writes a stereo 44.1 kHz WAV of seeded noise. The defaults give 4410 frames, which is
        // 0.1 s, at 16 bits. A failed write is reported through EXPECT, but the file is still
        // returned.
        juce::File writeSound (const juce::String& name, juce::int64 seed, int frames = 4410, int bits = 16)
        {
            const auto file = dir.getChildFile (name);
            EXPECT_TRUE (writeTestWav (file, 2, 44100.0, bits, frames, noise (seed)));
            return file;
        }

        /** A fresh processor restored from a host state. */
        std::unique_ptr<ProcessorRig> restored (const juce::MemoryBlock& block)
        {
            // A rig separate from saving, so the restore starts from a processor that never loaded
            // the files.
            auto rig = std::make_unique<ProcessorRig>();
            rig->processor->setStateInformation (block.getData(), (int) block.getSize());
            return rig;
        }

        juce::File dir;
        // Loads the sounds and produces the host state under test. It lives for the whole test, so
        // several cases can reuse it.
        ProcessorRig saving;
    };
} // namespace

//==============================================================================
TEST (SoundFileCopy, givesBackTheExactBytesAndRefusesAnythingElse)
{
    juce::MemoryBlock original;
    // Appends the first two bytes of each counter value, 40000 bytes in all. The data is
    // patterned, so zlib can shrink it, which the size check below needs.
    for (int i = 0; i < 20000; ++i)
        original.append (&i, 2);

    // ofBytes compresses, hashes and records the size. The checks hold it to a smaller compressed
    // form, the SHA-256 of the input, and a byte-for-byte match on holdsBytes and restore.
    const auto copy = SoundFileCopy::ofBytes (original.getData(), original.getSize());
    ASSERT_NE (copy, nullptr);
    EXPECT_LT (copy->getCompressed().getSize(), original.getSize());
    EXPECT_EQ (copy->getSha256(), SoundFileCopy::sha256Of (original.getData(), original.getSize()));
    EXPECT_TRUE (copy->holdsBytes (original.getData(), original.getSize()));

    juce::MemoryBlock back;
    ASSERT_TRUE (copy->restore (back));
    EXPECT_EQ (back, original);

    // A copy as a project may bring it: each fault must be caught, never handed on as the sound.
    const auto& good = copy->getCompressed();
    auto flipped = good;
    // Toggles bit 0x20 of the middle byte of the compressed data.
    static_cast<char*> (flipped.getData())[good.getSize() / 2] ^= 0x20;
    // Drops the last 9 bytes of the compressed stream.
    const juce::MemoryBlock truncated (good.getData(), good.getSize() - 9);
    auto otherHash = copy->getSha256();
    // Rewrites only the first character of the hash: to 'b' when it was 'a', otherwise to 'a'. The
    // result always differs from the true hash.
    otherHash = (otherHash[0] == 'a' ? "b" : "a") + otherHash.substring (1);

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        juce::int64 size;
        juce::String hash;
    };
    // Each case spoils exactly one of data, size or hash and keeps the rest as saved, so any
    // refusal comes from that single field.
    const Case damaged[] = {
        { "a flipped bit", flipped, copy->getOriginalSize(), copy->getSha256() },
        { "cut short", truncated, copy->getOriginalSize(), copy->getSha256() },
        { "a size one short", good, copy->getOriginalSize() - 1, copy->getSha256() },
        { "a size one over", good, copy->getOriginalSize() + 1, copy->getSha256() },
        { "another hash", good, copy->getOriginalSize(), otherHash },
        { "not zlib at all", juce::MemoryBlock ("RIFF1234WAVEfmt ", 16), copy->getOriginalSize(), copy->getSha256() },
    };
    for (const auto& c : damaged)
    {
        SCOPED_TRACE (c.what);
        const auto stored = SoundFileCopy::fromStored (c.data, c.size, c.hash);
        // fromStored accepts every one of these because the fields look well formed. Only restore
        // finds the fault.
        ASSERT_NE (stored, nullptr);
        // Starts non-empty so the test can see that a failed restore clears its output instead of
        // leaving old or partial bytes behind.
        juce::MemoryBlock bytes ("left over", 9);
        EXPECT_FALSE (stored->restore (bytes));
        EXPECT_TRUE (bytes.isEmpty());
    }

    // Fields no save writes are refused before anything is decompressed.
    EXPECT_EQ (SoundFileCopy::fromStored ({}, 10, copy->getSha256()), nullptr);
    // With the empty data above, a zero size, a size one byte over maxOriginalBytes, a
    // three-character hash and a hash whose 0s and 1s became the non-hex 'g' all make fromStored
    // return null.
    EXPECT_EQ (SoundFileCopy::fromStored (good, 0, copy->getSha256()), nullptr);
    EXPECT_EQ (SoundFileCopy::fromStored (good, SoundFileCopy::maxOriginalBytes + 1, copy->getSha256()), nullptr);
    EXPECT_EQ (SoundFileCopy::fromStored (good, 10, "abc"), nullptr);
    EXPECT_EQ (SoundFileCopy::fromStored (good, 10, copy->getSha256().replaceCharacter ('0', 'g').replaceCharacter ('1', 'g')),
               nullptr);
}

//==============================================================================
// Where a restored slot's sound comes from, for each fate of the file after the save.
TEST_F (ProjectFixture, aCarriedSoundComesBackBitIdenticalWhereverItsFileWent)
{
    // afterSave changes the sound file between save and restore. inProject is whether the restored
    // slot must report that its audio came from the copy in the state.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> afterSave;
        bool inProject;
    };
    const Case cases[] = {
        { "file untouched", [] (const juce::File&) {}, false },
        { "file deleted", [] (const juce::File& f) { f.deleteFile(); }, true },
        { "file renamed", [] (const juce::File& f) { f.moveFileTo (f.getSiblingFile ("renamed.wav")); }, true },
        { "file overwritten by another sound of the same size",
          [] (const juce::File& f) { writeTestWav (f, 2, 44100.0, 16, 4410, noise (99)); }, true },
        { "file replaced by a folder", [] (const juce::File& f) { f.deleteFile(); f.createDirectory(); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty folder, since the previous case may have left a renamed
        // file or a directory behind.
        dir.deleteRecursively();
        dir.createDirectory();

        const auto file = writeSound ("Snap.wav", 1);
        ASSERT_TRUE (saving.engine().loadSampleFile (2, 1, file));
        const auto block = hostState (*saving.processor);
        // A reference into the saving engine. It keeps the audio as loaded from the original file,
        // untouched by whatever afterSave does on disk.
        const auto& loaded = saving.engine().sampleSlots[2][1].buffer;

        c.afterSave (file);
        auto rig = restored (block);
        auto& e = rig->engine();
        EXPECT_TRUE (sameAudio (e.sampleSlots[2][1].buffer, loaded));
        // Only the untouched file counts as not in the project. Every other fate, including
        // another sound of the same size at the same path, must take the audio from the carried
        // copy.
        EXPECT_EQ (e.isSlotInProject (2, 1), c.inProject);
        EXPECT_FALSE (e.isSlotMissing (2, 1));
        // Path and name stay as saved, even after a rename, and no slot is reported missing or
        // damaged.
        EXPECT_EQ (e.getSlotPath (2, 1), file.getFullPathName());
        EXPECT_EQ (e.getSlotName (2, 1), "Snap");
        EXPECT_TRUE (rig->processor->missingSamples.isEmpty());
        EXPECT_TRUE (rig->processor->damagedProjectSounds.isEmpty());

        // Saved again, the slot still carries the same bytes under the same path.
        const auto again = parsed (hostState (*rig->processor));
        // A second save from the restored rig keeps the original path and the same SHA-256 as the
        // first save's copy, even when the file no longer exists.
        EXPECT_EQ (again["samplePaths"][2][1].toString(), file.getFullPathName());
        EXPECT_EQ (again["embeddedSounds"][0]["sha256"], parsed (block)["embeddedSounds"][0]["sha256"]);
        // deleteRecursively also removes the directory that one case puts in place of the file.
        file.deleteRecursively();
    }
}

TEST_F (ProjectFixture, theRestoredSoundPlaysTheSameAudioAsTheOriginal)
{
    // 22050 frames is 0.5 s at 44.1 kHz. The file is deleted before the restore, so the second rig
    // can play only the carried copy.
    const auto file = writeSound ("Hit.wav", 2, 22050);
    ASSERT_TRUE (saving.engine().loadSampleFile (0, 0, file));
    const auto block = hostState (*saving.processor);
    file.deleteFile();
    auto rig = restored (block);

    // Auditions slot (0, 0) and gathers 8 blocks of 512 frames into one 4096-frame stereo buffer.
    // Each block is copied out of r.buffer after its process call.
    auto render = [] (ProcessorRig& r) {
        r.engine().requestAudition (0, 0);
        juce::AudioBuffer<float> out (2, 8 * 512);
        for (int b = 0; b < 8; ++b)
        {
            r.process (512);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * 512, r.buffer, c, 0, 512);
        }
        return out;
    };
    const auto before = render (saving);
    const auto after = render (*rig);
    // The level check stops two silent renders from passing as equal. sameAudio then requires the
    // carried copy to play bit for bit like the original.
    EXPECT_GT (before.getMagnitude (0, before.getNumSamples()), 0.1f);
    EXPECT_TRUE (sameAudio (before, after));
}

//==============================================================================
TEST_F (ProjectFixture, onlyAHostSaveCarriesSounds)
{
    // No user sound: the host's state is the captured object and the routing, as ever.
    {
        const auto block = parsed (hostState (*saving.processor));
        EXPECT_FALSE (block.hasProperty ("embeddedSounds"));
    }

    // Loading a user sound is what makes the host save gain the embeddedSounds key.
    ASSERT_TRUE (saving.engine().loadSampleFile (5, 3, writeSound ("Rim.wav", 3)));
    EXPECT_FALSE (saving.processor->captureState().hasProperty ("embeddedSounds")); // presets keep paths only
    EXPECT_TRUE (parsed (hostState (*saving.processor)).hasProperty ("embeddedSounds"));

    // A session saved by this rig keeps the slot's path but carries no sound, unlike the host save
    // from the saving rig.
    ProcessorRig standalone (48000.0, 512, true);
    ASSERT_TRUE (standalone.engine().loadSampleFile (5, 3, dir.getChildFile ("Rim.wav")));
    const auto session = parsed (hostState (*standalone.processor));
    EXPECT_FALSE (session.hasProperty ("embeddedSounds"));
    EXPECT_EQ (session["samplePaths"][5][3].toString(), dir.getChildFile ("Rim.wav").getFullPathName());
}

TEST_F (ProjectFixture, theBudgetKeepsLaterSlotsAsPathsAndTheStripSaysSo)
{
    const juce::File files[] = { writeSound ("A.wav", 4), writeSound ("B.wav", 5), writeSound ("C.wav", 6) };
    ASSERT_TRUE (saving.engine().loadSampleFile (1, 2, files[0]));
    ASSERT_TRUE (saving.engine().loadSampleFile (3, 0, files[1]));
    ASSERT_TRUE (saving.engine().loadSampleFile (3, 1, files[2]));

    // Room for the first two only: the third and everything after it stay paths.
    const auto first = (juce::int64) saving.engine().sampleSlots[1][2].fileCopy->getCompressed().getSize();
    const auto second = (juce::int64) saving.engine().sampleSlots[3][0].fileCopy->getCompressed().getSize();
    saving.processor->projectSoundBudget = first + second;

    const auto block = hostState (*saving.processor);
    const auto state = parsed (block);
    // Entries follow slot order: (1, 2) is entry 0 and (3, 0) is entry 1.
    ASSERT_EQ (state["embeddedSounds"].size(), 2);
    EXPECT_EQ ((int) state["embeddedSounds"][1]["lane"], 3);
    EXPECT_EQ ((int) state["embeddedSounds"][1]["slot"], 0);
    // The count of slots this save kept as paths only; here that is the one sound that did not
    // fit.
    EXPECT_EQ (saving.processor->soundsLeftOutOfProject.load(), 1);
    EXPECT_EQ (state["samplePaths"][3][1].toString(), files[2].getFullPathName());

    // With every file deleted, the two carried slots restore from the state, and only C.wav is
    // reported missing.
    for (const auto& f : files)
        f.deleteFile();
    auto rig = restored (block);
    EXPECT_TRUE (rig->engine().isSlotInProject (1, 2));
    EXPECT_TRUE (rig->engine().isSlotInProject (3, 0));
    EXPECT_TRUE (rig->engine().isSlotMissing (3, 1));
    EXPECT_EQ (rig->processor->missingSamples, juce::StringArray ("C.wav"));
}

TEST (ProjectSoundStrip, aSaveOverTheBudgetIsToldOnceAndAfterwardsNotAgain)
{
    EditorWithFolder page (2, "tindra-budget");
    const auto file = page.file ("Big.wav");
    ASSERT_TRUE (writeTestWav (file, 2, 44100.0, 16, 4410, noise (7)));
    ASSERT_TRUE (page.engine().loadSampleFile (0, 0, file));
    // 100 bytes is too small for the compressed copy of this noise, so the save must leave its one
    // sound out.
    page.rig.processor->projectSoundBudget = 100;

    juce::MemoryBlock block;
    page.rig.processor->getStateInformation (block);
    // The warning shows once timerCallback runs after the save, so the test calls it directly.
    page.editor->timerCallback();
    EXPECT_EQ (page.editor->getWarning(), TindraAudioProcessorEditor::soundsLeftOutText (1));
    EXPECT_EQ (page.editor->getWarning(), "Project too large to hold every sound: 1 sound(s) kept as file paths only");

    // The same outcome at the next save is not news; a save that fits takes the notice away.
    page.editor->setWarning ({});
    page.rig.processor->getStateInformation (block);
    page.editor->timerCallback();
    EXPECT_EQ (page.editor->getWarning(), "");

    page.rig.processor->projectSoundBudget = TindraAudioProcessor::defaultProjectSoundBudget;
    // A notice is put up by hand. A save at the default budget, where every sound fits, must then
    // clear it.
    page.editor->setWarning (TindraAudioProcessorEditor::soundsLeftOutText (1));
    page.rig.processor->getStateInformation (block);
    page.editor->timerCallback();
    EXPECT_EQ (page.editor->getWarning(), "");
}

//==============================================================================
// A damaged copy warns, costs its own slot at most, and nothing else.
TEST_F (ProjectFixture, aDamagedCopyWarnsAndLosesNothingElse)
{
    const auto kept = writeSound ("Kept.wav", 8);
    const auto broken = writeSound ("Broken.wav", 9);
    ASSERT_TRUE (saving.engine().loadSampleFile (0, 0, kept));
    ASSERT_TRUE (saving.engine().loadSampleFile (4, 2, broken));
    // A step and a parameter are changed from their defaults, so the rest of the state can be
    // checked while one sound is damaged.
    saving.engine().steps[3][6][17] = 1;
    saving.set ("drumswing", 0.4f);
    const auto original = parsed (hostState (*saving.processor));
    // A reference to the saving engine's buffer, used as the expected audio for slot (0, 0).
    const auto& keptAudio = saving.engine().sampleSlots[0][0].buffer;

    // A well-formed copy of 23 bytes that are not audio. Its data, size and hash all agree, so
    // only decoding it as a sound can fail.
    auto notASound = SoundFileCopy::ofBytes ("not a sound file at all", 23);
    const auto junkData = juce::Base64::toBase64 (notASound->getCompressed().getData(), notASound->getCompressed().getSize());

    struct Case
    {
        const char* what;
        std::function<void (juce::DynamicObject&)> damage;
    };
    // Each case spoils one field of embeddedSounds[1], the Broken.wav entry, in a fresh parse of
    // the saved state.
    const Case cases[] = {
        { "data not base64", [] (juce::DynamicObject& e) { e.setProperty ("data", "@@not base64@@"); } },
        { "data cut short", [] (juce::DynamicObject& e) { e.setProperty ("data", e.getProperty ("data").toString().dropLastCharacters (40)); } },
        { "data not zlib", [] (juce::DynamicObject& e) { e.setProperty ("data", juce::Base64::toBase64 ("plain bytes, not compressed")); } },
        { "hash of other bytes", [] (juce::DynamicObject& e) { e.setProperty ("sha256", juce::String::repeatedString ("ab", 32)); } },
        { "size a number of another sort", [] (juce::DynamicObject& e) { e.setProperty ("size", "lots"); } },
        { "bytes that are no sound", [&] (juce::DynamicObject& e) {
             e.setProperty ("data", junkData);
             e.setProperty ("size", (int) notASound->getOriginalSize());
             e.setProperty ("sha256", notASound->getSha256());
         } },
    };

    // With the file gone, a damaged copy leaves nothing to fall back on. The slot must be listed
    // as both damaged and missing.
    broken.deleteFile();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The round trip through text gives each case its own deep copy, so the original stays
        // intact for the next case.
        const auto state = juce::JSON::parse (juce::JSON::toString (original));
        c.damage (*state["embeddedSounds"][1].getDynamicObject());
        auto rig = restored (textBlock (state));
        auto& e = rig->engine();

        EXPECT_EQ (rig->processor->damagedProjectSounds, juce::StringArray ("Broken.wav"));
        EXPECT_EQ (rig->processor->missingSamples, juce::StringArray ("Broken.wav"));
        EXPECT_TRUE (e.isSlotMissing (4, 2));
        // The missing slot still holds its saved path.
        EXPECT_EQ (e.getSlotPath (4, 2), broken.getFullPathName());

        // Everything else restores: the other sound, the pattern, the parameters.
        EXPECT_TRUE (sameAudio (e.sampleSlots[0][0].buffer, keptAudio));
        EXPECT_EQ (e.steps[3][6][17].load(), 1);
        // The tolerance allows for 0.4 passing through JSON and the parameter's normalised value.
        EXPECT_NEAR (rig->processor->parameters.getRawParameterValue ("drumswing")->load(), 0.4f, 1.0e-6f);
    }

    // A file of another sound at the path: a damaged copy warns, and the file plays as ever.
    // (The very same file would play without a word: the copy is not needed then.)
    ASSERT_TRUE (writeTestWav (broken, 2, 44100.0, 16, 4410, noise (11)));
    // Only the data field is spoiled, to "AAAA", while a different sound exists at the path. The
    // slot falls back to that file: it is damaged but not missing, and it is not in the project.
    const auto state = juce::JSON::parse (juce::JSON::toString (original));
    state["embeddedSounds"][1].getDynamicObject()->setProperty ("data", "AAAA");
    auto rig = restored (textBlock (state));
    EXPECT_EQ (rig->processor->damagedProjectSounds, juce::StringArray ("Broken.wav"));
    EXPECT_TRUE (rig->processor->missingSamples.isEmpty());
    EXPECT_FALSE (rig->engine().isSlotMissing (4, 2));
    EXPECT_FALSE (rig->engine().isSlotInProject (4, 2));
}

TEST (ProjectSoundStrip, namesDamagedAndMissingSoundsApart)
{
    EditorWithFolder page (2, "tindra-damaged");
    // Broken.wav sits in both lists. The strip names it under each heading, with damaged sounds
    // first and then missing ones.
    page.rig.processor->damagedProjectSounds = juce::StringArray ("Broken.wav");
    page.rig.processor->missingSamples = juce::StringArray ("Broken.wav", "Gone.wav");
    page.editor->refreshFromProcessor();
    EXPECT_EQ (page.editor->getWarning(), "Damaged sound(s) in project: Broken.wav. Missing sample(s): Broken.wav, Gone.wav");
}

TEST_F (ProjectFixture, undoingAResetBringsACarriedSoundBackStillInProject)
{
    const auto file = writeSound ("Gone.wav", 10);
    ASSERT_TRUE (saving.engine().loadSampleFile (6, 0, file));
    // A copy of the buffer, taken before the file is deleted, unlike the references held in the
    // tests above.
    const auto loaded = saving.engine().sampleSlots[6][0].buffer;
    auto block = hostState (*saving.processor);
    file.deleteFile();

    auto rig = restored (block);
    auto& undo = rig->processor->undoHistory;
    // The edit is opened before the reset. Undoing it must bring back the carried audio and the
    // in-project flag, not just the path.
    undo.beginEdit ("Reset slot");
    rig->engine().resetSlotToDefault (6, 0);
    ASSERT_FALSE (undo.undo().isEmpty());
    EXPECT_TRUE (sameAudio (rig->engine().sampleSlots[6][0].buffer, loaded));
    EXPECT_TRUE (rig->engine().isSlotInProject (6, 0));

    // And the project saved after the undo still carries it.
    EXPECT_EQ (parsed (hostState (*rig->processor))["embeddedSounds"].size(), 1);
}

// The fuzzing seeds with carried sounds reach what they are there for: one restores its
// sound from the project, the others are damaged copies.
TEST (ProjectSoundSeeds, restoreOrWarnAsTheirNamesSay)
{
    struct Case
    {
        const char* seed;
        bool restored;
    };
    const Case cases[] = {
        { "26-embedded-wav.json", true },
        { "27-embedded-corrupt-zlib.json", false },
        { "28-embedded-truncated.json", false },
        { "29-embedded-bad-base64.json", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seed);
        juce::MemoryBlock bytes;
        // Seed files are read through TINDRA_SOURCE_DIR from tests/fuzz/corpus/state. A seed that
        // cannot be read stops the test.
        ASSERT_TRUE (juce::File (juce::String (TINDRA_SOURCE_DIR) + "/tests/fuzz/corpus/state/" + c.seed).loadFileAsData (bytes));
        // A new rig per seed, so one seed's restored sound cannot carry over into the next.
        ProcessorRig rig;
        rig.processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (rig.engine().isSlotInProject (0, 0), c.restored);
        // A damaged seed leaves slot (0, 0) empty rather than holding a sound. Each damaged seed
        // reports Tick.wav.
        EXPECT_EQ (rig.engine().isSlotEmpty (0, 0), ! c.restored);
        EXPECT_EQ (rig.processor->damagedProjectSounds, c.restored ? juce::StringArray() : juce::StringArray ("Tick.wav"));
    }
}
