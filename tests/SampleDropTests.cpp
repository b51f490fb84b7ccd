#include "editor/TindraAudioProcessorEditor.h"
#include "engine/DspHelpers.h"
#include "tests/support/EditorWithFolder.h"
#include "tests/support/ProcessorRig.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace tindra;

// Sound files dragged in from the file manager: onto a cell of the Samples page, or onto a
// lane's name on the Grid page. The framework hands a drop to the first component under the
// pointer, or above it, that takes file drags; these tests find the target the same way.
namespace
{
    enum { kick, snare, clap, closedHat, openHat, tom, perc, cymbal };
    constexpr int gridPage = 0, samplesPage = 2;

    /** The real editor on a prepared processor, and a scratch folder. */
    struct DropRig : EditorWithFolder
    {
        explicit DropRig (int page) : EditorWithFolder (page, "tindra-drop") {}

        SamplesTab& samples() { return editor->getSamplesTab(); }
        DrumTab& grid() { return editor->getDrumTab(); }

        /** The component a drag at a point of a page reaches, as the window's peer finds it,
            and the point in its own coordinates. */
        juce::FileDragAndDropTarget* targetAt (juce::Component& page, juce::Point<int> at, juce::Point<int>& local)
        {
            auto& content = editor->getContent();
            const auto inContent = content.getLocalPoint (&page, at);
            for (auto* c = content.getComponentAt (inContent); c != nullptr; c = c->getParentComponent())
                if (auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (c))
                {
                    local = c->getLocalPoint (&content, inContent);
                    return target;
                }
            return nullptr;
        }

        /** Drags files over a point of a page and drops them there; false if nothing takes them. */
        bool drop (juce::Component& page, juce::Point<int> at, const juce::StringArray& files,
                   const std::function<void()>& whileHovering = {})
        {
            juce::Point<int> local;
            auto* target = targetAt (page, at, local);
            if (target == nullptr || ! target->isInterestedInFileDrag (files))
                return false;
            target->fileDragEnter (files, local.x, local.y);
            target->fileDragMove (files, local.x, local.y);
            if (whileHovering)
                whileHovering();
            target->filesDropped (files, local.x, local.y);
            return true;
        }

        bool dropOnCell (int lane, int slot, const juce::File& f, const std::function<void()>& whileHovering = {})
        {
            return drop (samples(), samples().getCellBounds (lane, slot).getCentre(), { f.getFullPathName() }, whileHovering);
        }

    };

    /** The kick playing one step from the slot, bounced through processBlock: the left channel. */
    std::vector<float> bounceKick (ProcessorRig& rig, int slot, int numSamples)
    {
        rig.engine().setLaneSampleSlot (kick, slot);
        rig.engine().steps[0][kick][0] = 1;
        rig.head.ppq = 0.0;
        rig.head.playing = true;
        std::vector<float> out;
        while ((int) out.size() < numSamples)
        {
            rig.midi.clear();
            rig.process (512);
            for (int i = 0; i < 512; ++i)
                out.push_back (rig.buffer.getSample (0, i));
        }
        out.resize ((size_t) numSamples);
        return out;
    }

    /** Everything of a slot that a musician could notice. */
    juce::String slotState (DropRig& r, int lane, int slot)
    {
        const auto& s = r.engine().sampleSlots[lane][slot];
        double sum = 0.0;
        for (int c = 0; c < s.buffer.getNumChannels(); ++c)
            for (int i = 0; i < s.buffer.getNumSamples(); ++i)
                sum += s.buffer.getSample (c, i) * (1.0 + i % 7);
        return s.name + "|" + s.path + "|" + juce::String ((int) s.missing) + "|" + juce::String (s.buffer.getNumChannels())
               + "|" + juce::String (s.buffer.getNumSamples()) + "|" + juce::String (s.sourceRate) + "|" + juce::String (sum, 6)
               + "|" + r.samples().getSlotLabel (lane, slot).getText();
    }
}

//==============================================================================
// Each format dropped onto the kick's slot 2 plays there: the bounce holds the file's own tone.
TEST (SampleDrop, eachFormatDroppedOnASlotSoundsInABounce)
{
    struct Case
    {
        const char* fileName;
        std::function<std::unique_ptr<juce::AudioFormat>()> format;
        double rate;
        int channels, bits, quality;
        double tolerance;   // largest difference from the tone, at the lane's gain
    };
    const Case cases[] = {
        { "tone.wav", [] { return std::make_unique<juce::WavAudioFormat>(); }, 44100.0, 1, 16, 0, 2.0e-3 },
        { "tone.aiff", [] { return std::make_unique<juce::AiffAudioFormat>(); }, 48000.0, 2, 24, 0, 2.0e-3 },
        { "tone.aif", [] { return std::make_unique<juce::AiffAudioFormat>(); }, 22050.0, 1, 16, 0, 2.0e-3 },
        { "tone.flac", [] { return std::make_unique<juce::FlacAudioFormat>(); }, 48000.0, 1, 24, 0, 2.0e-3 },
        { "tone.flac", [] { return std::make_unique<juce::FlacAudioFormat>(); }, 44100.0, 2, 16, 0, 2.0e-3 },
        { "tone.ogg", [] { return std::make_unique<juce::OggVorbisAudioFormat>(); }, 48000.0, 2, 16, 8, 0.03 },
        // The first bytes pick the decoder, not the name.
        { "really flac.wav", [] { return std::make_unique<juce::FlacAudioFormat>(); }, 48000.0, 1, 16, 0, 2.0e-3 },
    };
    constexpr double hostRate = 48000.0, frequency = 330.0;
    constexpr int slot = 1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName + juce::String (", ") + juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " ch");
        DropRig r (samplesPage);
        const auto f = r.file (c.fileName);
        auto tone = [&] (int channel, double t)
        {
            const double phase = juce::MathConstants<double>::twoPi * frequency * t;
            return channel == 0 ? 0.5 * std::cos (phase) : 0.3 * std::sin (phase);
        };
        auto format = c.format();
        ASSERT_TRUE (writeTestSound (*format, f, c.channels, c.rate, c.bits, (int) (c.rate * 0.5),
                                 [&] (int ch, int i) { return (float) tone (ch, i / c.rate); }, c.quality));

        // While the file hovers, its cell alone is lit.
        juce::Point<int> lit { -2, -2 };
        ASSERT_TRUE (r.dropOnCell (kick, slot, f, [&] { lit = r.samples().getDropTarget(); }));
        EXPECT_EQ (lit, juce::Point<int> (kick, slot));
        EXPECT_EQ (r.samples().getDropTarget(), juce::Point<int> (-1, -1));

        ASSERT_EQ (r.engine().getSlotPath (kick, slot), f.getFullPathName()) << r.editor->getWarning();
        EXPECT_EQ (r.samples().getSlotLabel (kick, slot).getText(), f.getFileNameWithoutExtension());
        EXPECT_EQ (r.editor->getWarning(), "");

        const auto audio = bounceKick (r.rig, slot, 12 * 512);
        const double gain = laneVolumeGain (0.7f);
        double worst = 0.0, energy = 0.0;
        for (size_t n = 0; n < audio.size(); ++n)
        {
            worst = juce::jmax (worst, std::abs (audio[n] - gain * tone (0, (double) n / hostRate)));
            energy += audio[n] * audio[n];
        }
        EXPECT_LT (worst, c.tolerance);
        EXPECT_GT (energy / (double) audio.size(), 0.5 * juce::square (0.5 * gain) * 0.9);   // the tone, not silence
    }
}

//==============================================================================
// Whatever is dropped that cannot be a drum sound gets the usual warning and leaves the slot,
// its label and its sound as they were.
TEST (SampleDrop, filesThatAreNoSoundWarnAndChangeNothing)
{
    DropRig r (samplesPage);
    constexpr int lane = tom, slot = 3;

    // Valid FLAC, AIFF and WAV files to damage.
    juce::FlacAudioFormat flacFormat;
    juce::AiffAudioFormat aiffFormat;
    juce::WavAudioFormat wavFormat;
    auto noise = [] (int, int i) { return 0.4f * std::sin (0.37f * (float) i) * std::cos (0.011f * (float) i); };
    const auto goodFlac = r.file ("good.flac"), goodAiff = r.file ("good.aiff");
    ASSERT_TRUE (writeTestSound (flacFormat, goodFlac, 2, 48000.0, 24, 48000, noise));
    ASSERT_TRUE (writeTestSound (aiffFormat, goodAiff, 2, 48000.0, 16, 48000, noise));
    const auto goodWav = r.file ("good.wav");
    ASSERT_TRUE (writeTestSound (wavFormat, goodWav, 2, 48000.0, 16, 4800, noise));
    juce::MemoryBlock flacBytes, aiffBytes, wavBytes;
    ASSERT_TRUE (goodFlac.loadFileAsData (flacBytes));
    ASSERT_TRUE (goodAiff.loadFileAsData (aiffBytes));
    ASSERT_TRUE (goodWav.loadFileAsData (wavBytes));

    // The stream information block sits at bytes 8 to 41: rate in 18..20, total frames in 21..25.
    auto patchedFlac = [&] (const std::function<void (juce::uint8*)>& patch)
    {
        return [&, patch] (const juce::File& f)
        {
            juce::MemoryBlock bytes (flacBytes);
            patch (static_cast<juce::uint8*> (bytes.getData()));
            return f.replaceWithData (bytes.getData(), bytes.getSize());
        };
    };
    auto setTotal = [] (juce::uint8* b, juce::int64 total)
    {
        b[21] = (juce::uint8) ((b[21] & 0xf0) | ((total >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            b[22 + i] = (juce::uint8) (total >> (24 - 8 * i));
    };
    auto prefix = [] (const juce::MemoryBlock& bytes, size_t size)
    {
        return [&bytes, size] (const juce::File& f) { return f.replaceWithData (bytes.getData(), size); };
    };
    auto text = [] (const juce::File& f) { return f.replaceWithText ("not a sound\n"); };

    struct Case
    {
        const char* name;
        juce::String fileName;
        std::function<bool (const juce::File&)> make;
        juce::String reason;
    };
    const std::vector<Case> cases = {
        { "a text file", "notes.txt", text, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { "a file without a name extension", "README", text, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { "text named .wav", "notes.wav", text, "not a readable WAV file" },
        { "text named .aiff", "notes.aiff", text, "not a readable AIFF file" },
        { "text named .flac", "notes.flac", text, "not a readable FLAC file" },
        { "text named .ogg", "notes.ogg", text, "not a readable Ogg Vorbis file" },
        { "FLAC cut inside its header", "head.flac", prefix (flacBytes, 30), "not a readable FLAC file" },
        { "FLAC cut in half", "half.flac", prefix (flacBytes, flacBytes.getSize() / 2), "the file is cut short" },
        { "FLAC missing its last bytes", "nearly.flac", prefix (flacBytes, flacBytes.getSize() - 40), "the file is cut short" },
        { "FLAC without a stated length", "unknown.flac", patchedFlac ([&] (juce::uint8* b) { setTotal (b, 0); }),
          "the file does not state its length" },
        { "FLAC claiming three hours", "hours.flac", patchedFlac ([&] (juce::uint8* b) { setTotal (b, 3ll * 3600 * 48000); }),
          "longer than 60 seconds" },
        { "FLAC claiming 2^32 frames", "wrap.flac", patchedFlac ([&] (juce::uint8* b) { setTotal (b, 1ll << 32); }),
          "longer than 60 seconds" },
        { "FLAC claiming more frames than it holds", "more.flac", patchedFlac ([&] (juce::uint8* b) { setTotal (b, 96000); }),
          "the file is cut short" },
        { "FLAC at 1 Hz", "slow.flac", patchedFlac ([] (juce::uint8* b) { b[18] = 0; b[19] = 0; b[20] = (juce::uint8) ((b[20] & 0x0f) | 0x10); }),
          "sample rate 1 Hz is not supported" },
        { "AIFF cut inside its header", "head.aiff", prefix (aiffBytes, 30), "the file is cut short" },
        { "AIFF cut in half", "half.aiff", prefix (aiffBytes, aiffBytes.getSize() / 2), "the file is cut short" },
        { "WAV cut inside its header", "head.wav", prefix (wavBytes, 40), "not a readable WAV file" },
        { "Ogg cut inside its first page", "head.ogg", [] (const juce::File& f) { return f.replaceWithData ("OggS\0\2\0\0\0\0\0\0\0\0", 14); },
          "not a readable Ogg Vorbis file" },
        { "a FIFO named .flac", "pipe.flac", [] (const juce::File& f) { return mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; },
          "not a regular file" },
        { "a folder named .ogg", "folder.ogg", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, "a folder, not a file" },
    };

    const auto before = slotState (r, lane, slot);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = r.file (c.fileName);
        ASSERT_TRUE (c.make (f));
        r.editor->setWarning ({});
        ASSERT_TRUE (r.dropOnCell (lane, slot, f));
        EXPECT_EQ (r.editor->getWarning(), "Could not load sample: " + f.getFileName() + " (" + c.reason + ")");
        EXPECT_EQ (slotState (r, lane, slot), before);
        f.deleteRecursively();
    }

    // The undamaged files load, so the damage above is what was refused.
    for (const auto& f : { goodFlac, goodAiff })
    {
        ASSERT_TRUE (r.dropOnCell (lane, slot, f));
        EXPECT_EQ (r.engine().getSlotPath (lane, slot), f.getFullPathName()) << r.editor->getWarning();
        EXPECT_EQ (r.engine().sampleSlots[lane][slot].buffer.getNumSamples(), 48000);
    }
}

//==============================================================================
// Where a drop lands on the Samples page: only a cell loads, the first of several files, and
// the highlight follows the file and goes when it leaves.
TEST (SampleDrop, onlyTheCellUnderTheFileTakesItAndOnlyTheFirstFile)
{
    DropRig r (samplesPage);
    auto& tab = r.samples();
    auto tone = [] (int, int i) { return 0.3f * std::sin (0.05f * (float) i); };
    juce::WavAudioFormat wav;
    const auto a = r.file ("first.wav"), b = r.file ("second.wav");
    ASSERT_TRUE (writeTestSound (wav, a, 1, 44100.0, 16, 800, tone));
    ASSERT_TRUE (writeTestSound (wav, b, 1, 44100.0, 16, 900, tone));

    // Two files onto the clap's slot 4: the first loads, nothing else changes.
    const auto snareBefore = slotState (r, clap, 2);
    ASSERT_TRUE (r.drop (tab, tab.getCellBounds (clap, 3).getCentre(), { a.getFullPathName(), b.getFullPathName() }));
    EXPECT_EQ (r.engine().getSlotPath (clap, 3), a.getFullPathName());
    EXPECT_EQ (slotState (r, clap, 2), snareBefore);

    // A drop onto the eject button, the cross or the name of a cell reaches the page and loads that cell.
    for (auto at : { tab.getEjectButton (perc, 0).getBounds().getCentre(), tab.getCrossButton (perc, 0).getBounds().getCentre(),
                     tab.getSlotLabel (perc, 0).getBounds().getCentre() })
    {
        r.engine().resetSlotToDefault (perc, 0);
        ASSERT_TRUE (r.drop (tab, at, { b.getFullPathName() }));
        EXPECT_EQ (r.engine().getSlotPath (perc, 0), b.getFullPathName());
    }

    // Between cells and on the lane names nothing loads and nothing is lit.
    juce::String everything;
    for (int l = 0; l < numLanes; ++l)
        for (int s = 0; s < slotsPerLane; ++s)
            everything << slotState (r, l, s) << "\n";
    const auto gap = tab.getCellBounds (kick, 0).getTopRight().translated (4, 20);
    const auto laneName = juce::Point<int> (60, tab.getCellBounds (snare, 0).getCentreY());
    for (auto at : { gap, laneName })
    {
        juce::Point<int> lit { -2, -2 };
        r.editor->setWarning ({});
        ASSERT_TRUE (r.drop (tab, at, { a.getFullPathName() }, [&] { lit = tab.getDropTarget(); }));
        EXPECT_EQ (lit, juce::Point<int> (-1, -1));
        EXPECT_EQ (r.editor->getWarning(), "");
    }
    juce::String after;
    for (int l = 0; l < numLanes; ++l)
        for (int s = 0; s < slotsPerLane; ++s)
            after << slotState (r, l, s) << "\n";
    EXPECT_EQ (after, everything);

    // The highlight moves with the file and goes when it leaves the page.
    const juce::StringArray files { a.getFullPathName() };
    const auto c1 = tab.getCellBounds (tom, 1).getCentre(), c2 = tab.getCellBounds (cymbal, 3).getCentre();
    tab.fileDragEnter (files, c1.x, c1.y);
    EXPECT_EQ (tab.getDropTarget(), juce::Point<int> (tom, 1));
    tab.fileDragMove (files, c2.x, c2.y);
    EXPECT_EQ (tab.getDropTarget(), juce::Point<int> (cymbal, 3));
    tab.fileDragExit (files);
    EXPECT_EQ (tab.getDropTarget(), juce::Point<int> (-1, -1));
    EXPECT_EQ (r.engine().getSlotPath (cymbal, 3), "");
}

//==============================================================================
// A drop onto a lane's name on the Grid page loads into the slot that lane plays; a per-step
// lane takes it into slot 1, the sound its new steps and live MIDI play.
TEST (SampleDrop, aDropOnAGridLaneNameLoadsTheLanesCurrentSlot)
{
    DropRig r (gridPage);
    auto& grid = r.grid();
    juce::WavAudioFormat wav;
    const auto f = r.file ("Grid Drop.wav");
    ASSERT_TRUE (writeTestSound (wav, f, 1, 48000.0, 16, 4800, [] (int, int i) { return 0.5f * std::sin (0.02f * (float) i); }));

    struct Case { int lane; int laneSlot; bool perStep; int expectedSlot; };
    const Case cases[] = { { snare, 2, false, 2 }, { kick, 0, false, 0 }, { cymbal, 3, false, 3 }, { openHat, 2, true, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("lane " + juce::String (c.lane));
        r.engine().setPerStepMode (c.lane, false);
        r.engine().setLaneSampleSlot (c.lane, c.laneSlot);
        r.engine().setPerStepMode (c.lane, c.perStep);
        grid.timerTick();

        juce::String others;
        for (int s = 0; s < slotsPerLane; ++s)
            others << (s == c.expectedSlot ? juce::String() : slotState (r, c.lane, s));

        // The name, and the slot, mute and solo buttons beside it, take the drop.
        for (auto at : { grid.laneDropBounds (c.lane).getCentre().withX (grid.getGridLeft() - 130),
                         boundsIn (grid, grid.getSampleSlotButton (c.lane)).getCentre(),
                         boundsIn (grid, grid.getSoloButton (c.lane)).getCentre() })
        {
            r.engine().resetSlotToDefault (c.lane, c.expectedSlot);
            int lit = -2;
            ASSERT_TRUE (r.drop (grid, at, { f.getFullPathName() }, [&] { lit = grid.getDropLane(); }));
            EXPECT_EQ (lit, c.lane);
            EXPECT_EQ (grid.getDropLane(), -1);
            EXPECT_EQ (r.engine().getSlotPath (c.lane, c.expectedSlot), f.getFullPathName());
            EXPECT_EQ (r.samples().getSlotLabel (c.lane, c.expectedSlot).getText(), "Grid Drop");
        }

        juce::String othersAfter;
        for (int s = 0; s < slotsPerLane; ++s)
            othersAfter << (s == c.expectedSlot ? juce::String() : slotState (r, c.lane, s));
        EXPECT_EQ (othersAfter, others);
        EXPECT_EQ (r.engine().perStepMode[c.lane].load(), c.perStep);
        EXPECT_EQ (r.engine().getLaneSampleSlot (c.lane), c.laneSlot);
    }

    // It sounds: the snare's slot 3 now plays the file.
    EXPECT_EQ (r.engine().sampleSlots[snare][2].buffer.getNumSamples(), 4800);
    EXPECT_EQ (r.editor->getMessageStrip().getText().upToFirstOccurrenceOf (" - ", false, false), "Open Hat slot 1: Grid Drop");

    // A file that is no sound warns as on the Samples page and changes nothing.
    const auto bad = r.file ("cover.jpg");
    ASSERT_TRUE (bad.replaceWithText ("JFIF"));
    const auto before = slotState (r, tom, 0);
    ASSERT_TRUE (r.drop (grid, grid.laneDropBounds (tom).getCentre(), { bad.getFullPathName() }));
    EXPECT_EQ (r.editor->getWarning(), "Could not load sample: cover.jpg (not a WAV, AIFF, FLAC or Ogg Vorbis file)");
    EXPECT_EQ (slotState (r, tom, 0), before);

    // Steps, the scene row and the toolbar take no drop and light nothing.
    juce::String allSlots;
    for (int l = 0; l < numLanes; ++l)
        for (int s = 0; s < slotsPerLane; ++s)
            allSlots << slotState (r, l, s);
    for (auto at : { boundsIn (grid, grid.getStepButton (kick, 3)).getCentre(), boundsIn (grid, grid.getSceneSelector().getKey (2)).getCentre(),
                     boundsIn (grid, grid.getClearButton()).getCentre() })
    {
        int lit = -2;
        r.drop (grid, at, { f.getFullPathName() }, [&] { lit = grid.getDropLane(); });
        EXPECT_EQ (lit, -1);
    }
    juce::String allAfter;
    for (int l = 0; l < numLanes; ++l)
        for (int s = 0; s < slotsPerLane; ++s)
            allAfter << slotState (r, l, s);
    EXPECT_EQ (allAfter, allSlots);
}
