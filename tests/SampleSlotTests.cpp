/*
 * Tests for DrumEngine's sample slots. They cover the built-in sounds a processor puts in every
 * slot, display names shortened from file names, and lane or slot indices outside the engine's
 * range. They also cover the cycle of loading a file, marking a slot missing and resetting it, the
 * path kept in saved state, and that unreadable files leave a slot as it was. The last test has
 * one thread swapping slots while another takes sampleLock and checks that every slot it reads is
 * a whole, known sound. SampleSlotTest gives each of its tests an engine with the built-in sounds
 * and a fresh temporary folder, deleted afterwards.
 */
#include "engine/TindraAudioProcessor.h"
#include "tests/support/SameAudio.h"
#include "tests/support/SampleFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace tindra;

namespace
{
    /** Everything a slot holds, copied so it can be compared later. */
    struct SlotSnapshot
    {
        juce::String name, path;
        double sourceRate = 0.0;
        bool missing = false;
        juce::AudioBuffer<float> buffer;

        explicit SlotSnapshot (const SampleSlot& s)
            : name (s.name), path (s.path), sourceRate (s.sourceRate), missing (s.missing)
        {
            // makeCopyOf takes the samples themselves, so a later load, mark or reset of the slot
            // cannot change what the snapshot is compared against.
            buffer.makeCopyOf (s.buffer);
        }
    };

    /** Sum of every sample, always added in the same order. */
    double sumOf (const juce::AudioBuffer<float>& b)
    {
        // Summed in double in a fixed channel-then-sample order, so the same buffer gives the same
        // bits each time; the reader thread below compares sums with ==, which depends on this.
        double sum = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                sum += b.getReadPointer (c)[i];
        return sum;
    }

    // A slot matches only if its name, path, rate, missing flag and audio (through sameAudio) all
    // agree with the snapshot.
    void expectSlotIs (const SampleSlot& slot, const SlotSnapshot& expected)
    {
        EXPECT_EQ (slot.name, expected.name);
        EXPECT_EQ (slot.path, expected.path);
        EXPECT_EQ (slot.sourceRate, expected.sourceRate);
        EXPECT_EQ (slot.missing, expected.missing);
        EXPECT_TRUE (sameAudio (slot.buffer, expected.buffer));
    }

    /** "Hat_Closed_" and 2 give "Hat Closed 2". */
    juce::String builtInName (int lane, int slot)
    {
        return juce::String (LaneTable[(size_t) lane].samplePrefix).replaceCharacter ('_', ' ') + juce::String (slot + 1);
    }

    /** A bare engine with the built-in sounds loaded, and a scratch folder for sound files. */
    class SampleSlotTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The engine is built with nullptr, so the built-in sounds are loaded here explicitly;
            // without this the slots would start empty.
            engine.loadDefaultSamples();
            // getNonexistentChildFile picks an unused name, so leftovers from an earlier run never
            // collide with this folder.
            dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tindra-slots", {});
            ASSERT_TRUE (dir.createDirectory());
        }

        void TearDown() override { dir.deleteRecursively(); }

        /** A stereo 48 kHz file with different content on the two channels. */
        juce::File stereo48k (const juce::String& fileName, int frames = 1000)
        {
            auto f = dir.getChildFile (fileName);
            // The two channels differ in sign and level (0.5 against -0.25), so a load that
            // swapped, merged or dropped a channel fails the per-sample checks.
            EXPECT_TRUE (writeTestWav (f, 2, 48000.0, 16, frames, [] (int c, int i)
                                   { return (c == 0 ? 0.5f : -0.25f) * std::sin ((float) i * 0.05f); }));
            return f;
        }

        DrumEngine engine { nullptr };
        juce::File dir;
    };
}

//==============================================================================
TEST (SampleSlots, processorFillsEverySlotWithItsBuiltInSound)
{
    TindraAudioProcessor processor;
    const auto& e = processor.engine;

    // Lane and slot are zero-based while the name is one-based; an empty path is what a built-in
    // sound reports.
    EXPECT_EQ (e.getSlotName (3, 1), "Hat Closed 2");
    EXPECT_EQ (e.getSlotPath (3, 1), "");

    for (int l = 0; l < numLanes; ++l)
    {
        // defaultSamples must hold one built-in sound for each slot of a lane, or the per-slot
        // comparisons below would index past it.
        ASSERT_EQ (e.defaultSamples[(size_t) l].size(), (size_t) slotsPerLane) << "lane " << l;
        for (int b = 0; b < slotsPerLane; ++b)
        {
            SCOPED_TRACE ("lane " + std::to_string (l) + " slot " + std::to_string (b));
            const auto& slot = e.sampleSlots[l][b];
            const auto& def = e.defaultSamples[(size_t) l][(size_t) b];
            EXPECT_EQ (slot.name, builtInName (l, b));
            EXPECT_EQ (def.name, builtInName (l, b));
            EXPECT_FALSE (e.isSlotEmpty (l, b));
            EXPECT_FALSE (e.isSlotMissing (l, b));
            EXPECT_EQ (slot.path, "");
            EXPECT_EQ (slot.sourceRate, 44100.0);
            EXPECT_TRUE (sameAudio (slot.buffer, def.buffer));
        }
    }
}

TEST (SampleSlots, displayNameShortensPastTwentyCharacters)
{
    // The ellipsis counts as one character, so a long name keeps 19 of its own characters plus the
    // ellipsis: 20 in all.
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const std::pair<const char*, juce::String> cases[] = {
        { "my_very_long_sample_name_here.wav", juce::String ("my_very_long_sample") + ellipsis },
        { "abcdefghijklmnopqrst.wav", "abcdefghijklmnopqrst" },             // exactly 20: kept
        { "abcdefghijklmnopqrstu.wav", juce::String ("abcdefghijklmnopqrs") + ellipsis },
        { "Kick.WAV", "Kick" },
        { "take.2.wav", "take.2" },
    };

    for (const auto& [fileName, expected] : cases)
    {
        const auto shown = DrumEngine::sampleDisplayName (juce::File ("/tmp").getChildFile (fileName));
        EXPECT_EQ (shown, expected) << fileName;
        // Past 20 characters the name is cut; at exactly 20 it is kept whole. The extension goes
        // whatever its case, and only the last dot is treated as one.
        EXPECT_LE (shown.length(), 20) << fileName;
    }
}

TEST_F (SampleSlotTest, outOfRangeQueriesAndEditsAreHarmless)
{
    const auto file = stereo48k ("valid.wav");
    const SlotSnapshot before (engine.sampleSlots[0][0]);

    // Each pair has a lane or slot the test expects the engine to treat as out of range, on either
    // side.
    const std::pair<int, int> outside[] = { { 0, 4 }, { 0, -1 }, { 8, 0 }, { -1, 0 }, { 9, 0 } };
    for (auto [lane, slot] : outside)
    {
        SCOPED_TRACE (std::to_string (lane) + "/" + std::to_string (slot));
        EXPECT_TRUE (engine.isSlotEmpty (lane, slot));
        EXPECT_FALSE (engine.isSlotMissing (lane, slot));
        EXPECT_EQ (engine.getSlotName (lane, slot), "");
        EXPECT_EQ (engine.getSlotPath (lane, slot), "");
        // Every query returns its empty answer and every edit is ignored; slot 0/0 is checked
        // afterwards to show none of them wrote into a real slot.
        EXPECT_FALSE (engine.loadSampleFile (lane, slot, file));
        engine.markSlotMissing (lane, slot, file.getFullPathName());
        engine.resetSlotToDefault (lane, slot);
    }

    expectSlotIs (engine.sampleSlots[0][0], before);
}

TEST_F (SampleSlotTest, loadMarkMissingAndResetCycle)
{
    constexpr int tom = 5, slot = 2;
    const auto file = stereo48k ("stereo_48k.wav");
    const SlotSnapshot builtIn (engine.sampleSlots[tom][slot]);

    ASSERT_TRUE (engine.loadSampleFile (tom, slot, file));
    {
        const auto& s = engine.sampleSlots[tom][slot];
        EXPECT_EQ (engine.getSlotPath (tom, slot), file.getFullPathName());
        EXPECT_EQ (engine.getSlotName (tom, slot), "stereo_48k");
        EXPECT_EQ (s.sourceRate, 48000.0);
        ASSERT_EQ (s.buffer.getNumChannels(), 2);
        ASSERT_EQ (s.buffer.getNumSamples(), 1000);
        for (int i = 0; i < 1000; ++i)
        {
            // The file is 16-bit, so samples come back within quantisation error of the written
            // sine rather than exactly.
            ASSERT_NEAR (s.buffer.getSample (0, i), 0.5f * std::sin ((float) i * 0.05f), 1.0e-4f) << i;
            ASSERT_NEAR (s.buffer.getSample (1, i), -0.25f * std::sin ((float) i * 0.05f), 1.0e-4f) << i;
        }
    }

    // Marking missing empties the buffer but keeps the recorded path and its name.
    const juce::String gone = dir.getChildFile ("Gone_Snare.wav").getFullPathName();
    // The name shown comes from the recorded file name without its extension, even though the file
    // is not there.
    engine.markSlotMissing (tom, slot, gone);
    EXPECT_TRUE (engine.isSlotMissing (tom, slot));
    EXPECT_TRUE (engine.isSlotEmpty (tom, slot));
    EXPECT_EQ (engine.getSlotPath (tom, slot), gone);
    EXPECT_EQ (engine.getSlotName (tom, slot), "Gone_Snare");

    // A successful load clears the flag again.
    ASSERT_TRUE (engine.loadSampleFile (tom, slot, file));
    EXPECT_FALSE (engine.isSlotMissing (tom, slot));

    // Reset returns the exact built-in sound, both from a loaded file here and from the missing
    // state at 827.
    engine.resetSlotToDefault (tom, slot);
    expectSlotIs (engine.sampleSlots[tom][slot], builtIn);

    engine.markSlotMissing (tom, slot, gone);
    engine.resetSlotToDefault (tom, slot);
    expectSlotIs (engine.sampleSlots[tom][slot], builtIn);

    // Neighbouring slots were never touched.
    for (int b : { 0, 1, 3 })
        EXPECT_EQ (engine.getSlotName (tom, b), builtInName (tom, b));
}

TEST_F (SampleSlotTest, savedStateRecordsTheLoadedPath)
{
    TindraAudioProcessor processor;
    const auto file = stereo48k ("stereo_48k.wav");
    ASSERT_TRUE (processor.engine.loadSampleFile (5, 2, file));

    // samplePaths is indexed first by lane, then by slot.
    const auto paths = processor.captureState().getProperty ("samplePaths", {});
    EXPECT_EQ (paths[5][2].toString(), file.getFullPathName());

    processor.engine.resetSlotToDefault (5, 2);
    // After a reset the saved path is empty, so restoring this state would not reload the user
    // file.
    EXPECT_EQ (processor.captureState().getProperty ("samplePaths", {})[5][2].toString(), "");
}

TEST_F (SampleSlotTest, resetWithoutBuiltInSoundEmptiesTheSlot)
{
    // Without loadDefaultSamples there is no built-in sound, so reset has nothing to return to and
    // must leave the slot empty.
    DrumEngine bare (nullptr);
    ASSERT_TRUE (bare.loadSampleFile (0, 0, stereo48k ("a.wav")));
    // The flag is set by hand to show that reset clears it even when the slot holds audio.
    bare.sampleSlots[0][0].missing = true;

    bare.resetSlotToDefault (0, 0);

    EXPECT_TRUE (bare.isSlotEmpty (0, 0));
    EXPECT_EQ (bare.sampleSlots[0][0].buffer.getNumChannels(), 0);
    EXPECT_EQ (bare.getSlotName (0, 0), "");
    EXPECT_EQ (bare.getSlotPath (0, 0), "");
    EXPECT_FALSE (bare.isSlotMissing (0, 0));
}

//==============================================================================
TEST_F (SampleSlotTest, unreadableFilesLeaveTheSlotUntouched)
{
    // A real WAV written on each call, so every case can cut or damage genuine bytes.
    auto validWavBytes = [&]
    {
        const auto f = stereo48k ("source.wav", 200);
        juce::MemoryBlock mb;
        f.loadFileAsData (mb);
        return mb;
    };

    struct Case
    {
        const char* name;
        std::function<juce::File()> make;
    };

    const Case cases[] = {
        { "missing file", [&] { return dir.getChildFile ("nothing_here.wav"); } },
        { "folder", [&] { auto d = dir.getChildFile ("folder.wav"); d.createDirectory(); return d; } },
        { "empty file", [&] { auto f = dir.getChildFile ("empty.wav"); f.create(); return f; } },
        { "header cut inside the fmt chunk", [&]
          {
              auto bytes = validWavBytes();
              auto f = dir.getChildFile ("truncated.wav");
              f.replaceWithData (bytes.getData(), 30);   // RIFF header, fmt chunk header, 10 of its 16 bytes
              return f;
          } },
        { "random bytes after RIFF", [&]
          {
              juce::MemoryOutputStream out;
              // The RIFF tag followed by 400 bytes from a fixed seed, so the same garbage is
              // produced on every run.
              out.write ("RIFF", 4);
              juce::Random random (42);
              for (int i = 0; i < 400; ++i)
                  out.writeByte ((char) random.nextInt (256));
              auto f = dir.getChildFile ("corrupt.wav");
              f.replaceWithData (out.getData(), out.getDataSize());
              return f;
          } },
        { "text file", [&] { auto f = dir.getChildFile ("notes.wav"); f.replaceWithText ("these are not samples\n"); return f; } },
        { "valid header with no frames", [&]
          {
              auto f = dir.getChildFile ("silent.wav");
              // A well-formed file with zero frames is still refused, since there is nothing to
              // play.
              EXPECT_TRUE (writeTestWav (f, 2, 48000.0, 16, 0, [] (int, int) { return 0.0f; }));
              return f;
          } },
    };

    constexpr int lane = 4, slot = 1;
    const auto userFile = stereo48k ("user.wav", 300);

    // Once from a slot holding a user file, once from a slot flagged missing.
    const std::function<void()> prepare[] = {
        [&] { ASSERT_TRUE (engine.loadSampleFile (lane, slot, userFile)); },
        [&] { engine.markSlotMissing (lane, slot, "/nowhere/lost_hat.wav"); },
    };

    for (const auto& setUpSlot : prepare)
    {
        setUpSlot();
        // The snapshot is taken after setUpSlot, so each failed load is compared with the state
        // the slot was really in, loaded or missing.
        const SlotSnapshot before (engine.sampleSlots[lane][slot]);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (before.missing ? " (slot missing)" : " (slot loaded)"));
            const auto file = c.make();
            EXPECT_FALSE (engine.loadSampleFile (lane, slot, file));
            expectSlotIs (engine.sampleSlots[lane][slot], before);
        }
    }
}

//==============================================================================
TEST_F (SampleSlotTest, audioThreadNeverSeesAHalfSwappedSlot)
{
    struct Expected
    {
        int channels, samples;
        double rate, sum;
        bool missing;
    };

    // Every sound a slot can hold during the test, keyed by the name it shows.
    std::map<juce::String, Expected> expected;
    for (int l = 0; l < numLanes; ++l)
        for (const auto& d : engine.defaultSamples[(size_t) l])
            expected[d.name] = { d.buffer.getNumChannels(), d.buffer.getNumSamples(), d.sourceRate, sumOf (d.buffer), false };

    struct UserFile
    {
        const char* name;
        int channels, frames;
        float value;
    };
    const UserFile userFiles[] = { { "conc_a", 1, 1000, 0.25f }, { "conc_b", 2, 3000, -0.5f }, { "conc_c", 2, 7000, 0.125f } };
    std::vector<juce::File> files;
    // Sums for user files come from decoding each file in a separate engine, so they include
    // 16-bit quantisation exactly as the slots will.
    DrumEngine scratch (nullptr);
    for (const auto& u : userFiles)
    {
        files.push_back (dir.getChildFile (juce::String (u.name) + ".wav"));
        ASSERT_TRUE (writeTestWav (files.back(), u.channels, 48000.0, 16, u.frames, [v = u.value] (int, int) { return v; }));
        ASSERT_TRUE (scratch.loadSampleFile (0, 0, files.back()));
        expected[u.name] = { u.channels, u.frames, 48000.0, sumOf (scratch.sampleSlots[0][0].buffer), false };
    }
    // A missing slot has no samples, so its rate is skipped by the samples == 0 test in the check
    // below.
    expected["conc_gone"] = { 0, 0, 0.0, 0.0, true };   // rate checked only for sounding slots

    std::atomic<bool> writerDone { false };
    std::vector<std::string> problems;
    int passes = 0;

    std::thread reader ([&]
    {
        // The reader keeps going until the writer is done and at least ten passes are complete, so
        // it also checks the final state even if the writer finishes first.
        while (! writerDone.load() || passes < 10)
        {
            // tryEnter means the reader never waits on the lock; when the writer holds it, the
            // reader just loops and tries again.
            if (! engine.sampleLock.tryEnter())
                continue;

            for (int l = 0; l < numLanes; ++l)
                for (int b = 0; b < slotsPerLane; ++b)
                {
                    const auto& slot = engine.sampleSlots[l][b];
                    const auto it = expected.find (slot.name);
                    const int channels = slot.buffer.getNumChannels();
                    const int samples = slot.buffer.getNumSamples();

                    const double sum = sumOf (slot.buffer);
                    // A slot passes only if its name is known and its channel count, length,
                    // missing flag, rate and sum all match that name's entry; a half-swapped slot
                    // would pair one sound's name with another's buffer.
                    const bool ok = it != expected.end()
                                    && it->second.channels == channels
                                    && it->second.samples == samples
                                    && it->second.missing == slot.missing
                                    && (samples == 0 || it->second.rate == slot.sourceRate)
                                    && it->second.sum == sum;
                    // Problems are capped at ten so a broken swap cannot make the list grow for
                    // every pass.
                    if (! ok && problems.size() < 10)
                        problems.push_back (slot.name.toStdString() + ": " + std::to_string (channels) + " x "
                                            + std::to_string (samples) + " at " + std::to_string (slot.sourceRate));
                }

            ++passes;
            engine.sampleLock.exit();
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        // The lane changes fastest: with i = numLanes + 1 the writer works on lane 1, slot 1.
        const int lane = i % numLanes, slot = (i / numLanes) % slotsPerLane;
        // Out of every five steps, three load one of the three files (chosen by i % 3), one marks
        // the slot missing and one resets it.
        switch (i % 5)
        {
            case 0:
            case 1:
            case 2:  EXPECT_TRUE (engine.loadSampleFile (lane, slot, files[(size_t) (i % 3)])); break;
            case 3:  engine.markSlotMissing (lane, slot, "/nowhere/conc_gone.wav"); break;
            default: engine.resetSlotToDefault (lane, slot); break;
        }
    }

    // writerDone is set only after all 200 edits, and join comes before the results are read, so
    // the reader has finished with passes and problems.
    writerDone.store (true);
    reader.join();

    EXPECT_GE (passes, 10);
    EXPECT_EQ (problems, std::vector<std::string>());
}
