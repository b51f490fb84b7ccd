/*
 * Tests how the processor saves and restores its whole state. captureState builds a JSON object
 * with fixed keys and number formats. getStateInformation writes it as UTF-8 text, adding a
 * routing object and any embedded user sounds last, and setStateInformation reads such text back
 * through a reader built for untrusted input. The tests cover round trips, defaults and clamping
 * for each key, short or oversized arrays, wrong types, malformed or deeply nested text, missing
 * sample files, standalone sessions and their notes, routing that presets never touch, and the
 * number reader itself. After restores they check that findStateOutOfRange reports nothing and
 * that isApplyingState is lowered again.
 */
#include "engine/TindraAudioProcessor.h"
#include "presets/JsonGuard.h"
#include "tests/support/StateInvariants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace tindra;

namespace
{
    juce::String stateText (const TindraAudioProcessor& p)
    {
        // Compares states as text, written with allOnOneLine false and up to 15 decimal places, so
        // two states are equal only when every key, key order and value match.
        return juce::JSON::toString (p.captureState(), false, 15);
    }

    /** Sets a parameter the way the host does, in plain units. */
    void setParam (TindraAudioProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        // convertTo0to1 turns the plain value into the parameter's normalised range, and
        // setValueNotifyingHost then sets it as a host automation change would, calling the
        // parameter's listeners.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    float raw (const TindraAudioProcessor& p, const juce::String& id)
    {
        // Reads the parameter's current plain value from its atomic, without normalising.
        return p.parameters.getRawParameterValue (id)->load();
    }

    void restore (TindraAudioProcessor& p, const std::string& bytes)
    {
        // Passes exactly the string's bytes, with no terminating zero.
        p.setStateInformation (bytes.data(), (int) bytes.size());
    }

    juce::var arrayOf (std::initializer_list<juce::var> items) { return juce::var (juce::Array<juce::var> (items)); }

    /** The 32 step values of one lane as captureState writes them. */
    juce::String stepText (const std::vector<int>& onSteps)
    {
        // Writes one "1" or "0" per step, maxSteps in all, joined with commas: for { 0, 4 } the
        // text starts "1,0,0,0,1,0".
        juce::StringArray values;
        for (int k = 0; k < maxSteps; ++k)
            values.add (std::find (onSteps.begin(), onSteps.end(), k) != onSteps.end() ? "1" : "0");
        return values.joinIntoString (",");
    }

    class StateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A random 64-bit hex suffix gives each test its own folder under the temp directory;
            // TearDown deletes it along with everything the test wrote.
            dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tindra-state-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (dir.createDirectory());
        }

        void TearDown() override { dir.deleteRecursively(); }

        /** A short mono 16-bit WAV in the test folder. */
        juce::File writeWav (const juce::String& name)
        {
            const auto file = dir.getChildFile (name);
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            // On success createWriterFor takes ownership of the stream, so the stream is released
            // only after the writer exists; on failure the unique_ptr still deletes it.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
            if (writer == nullptr)
                return {};
            stream.release();

            // 500 samples of a half-amplitude sine; the round-trip test checks this length after
            // reloading.
            juce::AudioBuffer<float> data (1, 500);
            for (int i = 0; i < data.getNumSamples(); ++i)
                data.setSample (0, i, 0.5f * std::sin ((float) i * 0.1f));
            writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
            // The writer is destroyed on return, which finishes the file and closes the stream
            // before the caller reads it.
            return file;
        }

        juce::File dir;
    };
}

//==============================================================================
TEST_F (StateTest, captureThenRestoreIntoAFreshProcessorReproducesEverything)
{
    TindraAudioProcessor a;
    auto& e = a.engine;

    // Non-default values in scattered scenes, lanes and steps, including the last scene, lane and
    // step, so that a mix-up of indices would show.
    for (int k = 0; k < 8; ++k)
        e.steps[3][2][k] = k % 4 + 1;
    e.steps[15][7][31] = 1;
    e.stepVolumes[0][0][0] = 0.35f;
    // 0.1235 lies between two three-decimal values, so the restored value shows how it was
    // rounded.
    e.stepVolumes[3][2][1] = 0.1235f;
    e.stepVolumes[15][7][31] = 0.0f;
    // A count of 24 with length 12 is the largest count the reader keeps, twice the length, so it
    // must come back as it is.
    e.laneLengths[2][1] = 12;
    e.laneStepCounts[2][1] = 24;
    e.laneLengths[9][6] = 5;
    e.laneStepCounts[9][6] = 7;
    e.laneLengths[15][0] = 3;
    e.laneStepCounts[15][0] = 2;

    setParam (a, "drumrate", 2.0f);
    setParam (a, "drumswing", 0.37f);
    setParam (a, "drumarrangeron", 1.0f);
    setParam (a, "drummastervol", 1.5f);
    setParam (a, "drummastercomp", 0.25f);
    setParam (a, "drummastereqlow", -3.3f);
    setParam (a, "drummastereqhigh", 7.0f);
    setParam (a, "drumsnaremute", 1.0f);
    setParam (a, "drumchatsolo", 1.0f);
    setParam (a, "drumtompan", -0.5f);
    setParam (a, "drumohatvol", 0.05f);
    setParam (a, "drumclapeqmid", 11.9f);
    setParam (a, "drumcymbalmidich", 0.0f);
    setParam (a, "drumpercmidinote", 100.0f);
    setParam (a, "drummidiin", 0.0f);   // routing travels with the host's state, not with the captured object

    // These engine settings are kept outside the parameters but inside the captured object: lane
    // slot choices, per-step mode, a three-slot chain and both polyrhythm switches.
    e.setLaneSampleSlot (3, 2);
    e.setLaneSampleSlot (7, 3);
    e.storePerStepMode (2, true);
    e.setChainSlot (0, 5, 3);
    e.insertChainSlot (1, 7, 8);
    e.insertChainSlot (2, 15, 1);
    e.polyrhythm = true;
    e.phaseSync = false;

    const auto wav = writeWav ("My Kick.wav");
    // Loading a user sound makes the host state carry it under the embeddedSounds key checked
    // below.
    ASSERT_TRUE (e.loadSampleFile (4, 1, wav));

    juce::MemoryBlock block;
    a.getStateInformation (block);

    // The host gets the UTF-8 text of the captured object with the routing switches and the
    // user sound it carries added last, multi-line, with no terminating zero.
    const auto text = stateText (a);
    // Parses the host bytes to compare their keys with those of captureState.
    const auto saved = juce::JSON::parse (block.toString());
    ASSERT_NE (saved.getDynamicObject(), nullptr);
    const auto& savedKeys = saved.getDynamicObject()->getProperties();
    // The host text has exactly two keys more than the captured object, and they come last,
    // routing before embeddedSounds.
    ASSERT_EQ (savedKeys.size(), juce::JSON::parse (text).getDynamicObject()->getProperties().size() + 2);
    EXPECT_EQ (savedKeys.getName (savedKeys.size() - 2).toString(), "routing");
    EXPECT_EQ (savedKeys.getName (savedKeys.size() - 1).toString(), "embeddedSounds");
    // With both removed and written in the same style, the host object must equal the captured
    // one, so nothing else is added or reordered.
    saved.getDynamicObject()->removeProperty ("routing");
    saved.getDynamicObject()->removeProperty ("embeddedSounds");
    EXPECT_EQ (juce::JSON::toString (saved, false, 15), text);
    // The last byte is the closing brace, so no terminating zero is written.
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], '}');
    EXPECT_TRUE (block.toString().containsChar ('\n'));

    TindraAudioProcessor b;
    // A fresh processor differs at first, so equal text after the restore proves that the restore
    // did the work.
    ASSERT_NE (stateText (b), text);
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (stateText (b), text);

    const auto& f = b.engine;
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (f.steps[3][2][k].load(), k % 4 + 1);
    EXPECT_EQ (f.steps[15][7][31].load(), 1);
    EXPECT_NEAR (f.stepVolumes[0][0][0].load(), 0.35f, 1.0e-6f);
    EXPECT_NEAR (f.stepVolumes[3][2][1].load(), 0.124f, 1.0e-6f);   // stored with three decimals
    EXPECT_EQ (f.stepVolumes[15][7][31].load(), 0.0f);
    EXPECT_EQ (f.laneStepCounts[2][1].load(), 24);
    EXPECT_EQ (f.laneLengths[2][1].load(), 12);
    EXPECT_EQ (f.laneStepCounts[9][6].load(), 7);
    EXPECT_EQ (f.laneLengths[15][0].load(), 3);
    EXPECT_EQ (raw (b, "drumrate"), 2.0f);
    EXPECT_FLOAT_EQ (raw (b, "drumswing"), 0.37f);
    EXPECT_EQ (raw (b, "drumarrangeron"), 1.0f);
    EXPECT_FLOAT_EQ (raw (b, "drummastereqlow"), -3.3f);
    EXPECT_EQ (raw (b, "drumsnaremute"), 1.0f);
    EXPECT_EQ (raw (b, "drumcymbalmidich"), 0.0f);
    EXPECT_EQ (raw (b, "drumpercmidinote"), 100.0f);
    // drummidiin comes back as 0 from the routing object, although the captured object does not
    // hold it.
    EXPECT_EQ (raw (b, "drummidiin"), 0.0f);
    // The engine settings kept outside the parameters come back too.
    EXPECT_EQ (f.getLaneSampleSlot (3), 2);
    EXPECT_EQ (f.getLaneSampleSlot (7), 3);
    EXPECT_TRUE (f.perStepMode[2].load());
    EXPECT_EQ (f.chainLength.load(), 3);
    EXPECT_EQ (f.chain[1].getScene(), 7);
    EXPECT_EQ (f.chain[1].getBars(), 8);
    EXPECT_EQ (f.chain[2].getScene(), 15);
    EXPECT_TRUE (f.polyrhythm.load());
    EXPECT_FALSE (f.phaseSync.load());
    // The user sound is found again at its path and fully loaded: 500 samples, not missing, and
    // nothing listed as missing.
    EXPECT_EQ (f.getSlotPath (4, 1), wav.getFullPathName());
    EXPECT_EQ (f.getSlotName (4, 1), "My Kick");
    EXPECT_EQ (f.sampleSlots[4][1].buffer.getNumSamples(), 500);
    EXPECT_FALSE (f.isSlotMissing (4, 1));
    EXPECT_TRUE (b.missingSamples.isEmpty());
}

TEST (StateFormat, keysParametersAndTextsAreWrittenInTheirFixedForm)
{
    TindraAudioProcessor p;
    auto& e = p.engine;
    const float volumes[] = { 0.35f, 1.0f, 0.1235f, 0.0625f, 0.0f, 0.9995f, 0.0004f, 0.5f };
    for (int k = 0; k < 8; ++k)
        e.stepVolumes[1][2][k] = volumes[k];
    e.steps[1][2][31] = 4;
    e.setChainSlot (0, 2, 4);
    e.insertChainSlot (1, 9, 1);
    e.insertChainSlot (2, 0, 8);

    // The object itself is checked here, so the JSON type of each value counts, not only its text.
    const auto state = p.captureState();
    auto* root = state.getDynamicObject();
    ASSERT_NE (root, nullptr);

    juce::StringArray keys;
    for (const auto& property : root->getProperties())
        keys.add (property.name.toString());
    // Keys come in this fixed order. The routing and embedded sound keys belong only to the host
    // bytes, not to this object.
    EXPECT_EQ (keys.joinIntoString (" "),
               "version params patterns velocities sampleIndices starModes laneStepsPerScene "
               "laneLengthsPerScene polymeterOn polyPhaseSync samplePaths chain chokeHats");
    EXPECT_TRUE (state["version"].isInt());
    EXPECT_EQ ((int) state["version"], 1);

    // 112 parameters: the eight globals, then nine per lane, then the four shaping ones per lane;
    // never the scene or routing switches.
    juce::StringArray expectedIds { "drumrate", "drumswing", "drumarrangeron", "drummastervol", "drummastercomp",
                                    "drummastereqlow", "drummastereqmid", "drummastereqhigh" };
    // Expected order: 8 globals, then 8 lanes of 9 mixer parameters, then 8 lanes of 4 shaping
    // ones, giving 8 + 72 + 32 = 112.
    for (const char* stem : { "kick", "snare", "clap", "chat", "ohat", "tom", "perc", "cymbal" })
        for (const char* suffix : { "vol", "pan", "mute", "solo", "eqlow", "eqmid", "eqhigh", "midich", "midinote" })
            expectedIds.add (juce::String ("drum") + stem + suffix);
    for (const char* stem : { "kick", "snare", "clap", "chat", "ohat", "tom", "perc", "cymbal" })
        for (const char* suffix : { "tune", "decay", "filter", "drive" })
            expectedIds.add (juce::String ("drum") + stem + suffix);

    juce::StringArray ids;
    auto* params = state["params"].getDynamicObject();
    ASSERT_NE (params, nullptr);
    for (const auto& property : params->getProperties())
        ids.add (property.name.toString());
    // StringArray equality compares element by element, so the order must match too.
    EXPECT_EQ (ids, expectedIds);

    const auto& pv = state["params"];
    // Each parameter is written in its own JSON type: rate as an int, swing as a double, switches
    // as booleans, MIDI channel and note as ints.
    EXPECT_TRUE (pv["drumrate"].isInt());
    EXPECT_EQ ((int) pv["drumrate"], 1);
    EXPECT_TRUE (pv["drumswing"].isDouble());
    // The value must be exactly the stored float widened to double, with no rounding on the way
    // out.
    EXPECT_EQ ((double) pv["drumswing"], (double) raw (p, "drumswing"));   // the float, widened
    EXPECT_TRUE (pv["drumarrangeron"].isBool());
    EXPECT_TRUE (pv["drumkickmute"].isBool());
    EXPECT_TRUE (pv["drumkickmidich"].isInt());
    // These are the default values: channel 10 for the kick and note 49 for the cymbal.
    EXPECT_EQ ((int) pv["drumkickmidich"], 10);
    EXPECT_TRUE (pv["drumcymbalmidinote"].isInt());
    EXPECT_EQ ((int) pv["drumcymbalmidinote"], 49);
    EXPECT_TRUE (pv["drumkickvol"].isDouble());

    // 16 scenes of 8 lanes; 32 values per lane.
    for (const char* key : { "patterns", "velocities", "laneStepsPerScene", "laneLengthsPerScene" })
    {
        ASSERT_EQ (state[key].size(), numScenes) << key;
        for (int s = 0; s < numScenes; ++s)
            ASSERT_EQ (state[key][s].size(), numLanes) << key;
    }
    // A fresh processor's scene 0, lane 0 has steps 0, 4, 8 and 12 on.
    EXPECT_EQ (state["patterns"][0][0].toString(), stepText ({ 0, 4, 8, 12 }));
    // An all-zero lane text with its last 0 replaced, so only the 32nd step holds 4.
    EXPECT_EQ (state["patterns"][1][2].toString(), stepText ({}).dropLastCharacters (1) + "4");
    EXPECT_TRUE (state["laneStepsPerScene"][5][3].isInt());
    // Untouched lanes are written with 16 steps and a 16-step length.
    EXPECT_EQ ((int) state["laneStepsPerScene"][5][3], 16);
    EXPECT_EQ ((int) state["laneLengthsPerScene"][15][7], 16);

    // Step volumes: exactly three decimals, halves rounded up.
    juce::StringArray expectedVolumes { "0.350", "1.000", "0.124", "0.063", "0.000", "1.000", "0.000", "0.500" };
    // The remaining steps keep the default full volume, written "1.000".
    while (expectedVolumes.size() < maxSteps)
        expectedVolumes.add ("1.000");
    // Worked from the table: 0.1235 gives "0.124", 0.0625 gives "0.063", 0.9995 gives "1.000" and
    // 0.0004 gives "0.000".
    EXPECT_EQ (state["velocities"][1][2].toString(), expectedVolumes.joinIntoString (","));

    ASSERT_EQ (state["sampleIndices"].size(), numLanes);
    EXPECT_TRUE (state["sampleIndices"][0].isInt());
    ASSERT_EQ (state["starModes"].size(), numLanes);
    EXPECT_TRUE (state["starModes"][0].isBool());
    EXPECT_TRUE (state["polymeterOn"].isBool());
    EXPECT_TRUE (state["polyPhaseSync"].isBool());

    ASSERT_EQ (state["samplePaths"].size(), numLanes);
    for (int l = 0; l < numLanes; ++l)
    {
        ASSERT_EQ (state["samplePaths"][l].size(), slotsPerLane);
        for (int j = 0; j < slotsPerLane; ++j)
        {
            EXPECT_TRUE (state["samplePaths"][l][j].isString());
            EXPECT_EQ (state["samplePaths"][l][j].toString(), "");   // built-in sounds have no path
        }
    }

    // One entry per chain slot in use, keys "scene" then "bars".
    const auto& chain = state["chain"];
    // Only chain slots in use are written: three here, in order.
    ASSERT_EQ (chain.size(), 3);
    const int expectedChain[3][2] = { { 2, 4 }, { 9, 1 }, { 0, 8 } };
    for (int i = 0; i < 3; ++i)
    {
        auto* slot = chain[i].getDynamicObject();
        ASSERT_NE (slot, nullptr);
        ASSERT_EQ (slot->getProperties().size(), 2);
        // Within each entry, "scene" comes before "bars".
        EXPECT_EQ (slot->getProperties().getName (0).toString(), "scene");
        EXPECT_EQ (slot->getProperties().getName (1).toString(), "bars");
        EXPECT_EQ ((int) chain[i]["scene"], expectedChain[i][0]);
        EXPECT_EQ ((int) chain[i]["bars"], expectedChain[i][1]);
    }
}

TEST_F (StateTest, defaultPresetResetsSceneZeroVolumesCountsSlotsAndChain)
{
    TindraAudioProcessor p;
    auto& e = p.engine;

    // Built-in names are taken before anything changes, to check later that the slots come back to
    // the same sounds.
    juce::String builtInNames[numLanes][slotsPerLane];
    for (int l = 0; l < numLanes; ++l)
        for (int j = 0; j < slotsPerLane; ++j)
            builtInNames[l][j] = e.getSlotName (l, j);

    // Every scene and lane gets steps, quarter volumes, length 8 and count 5, so any part the
    // preset resets or leaves alone stands out.
    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
        {
            for (int k = 0; k < maxSteps; ++k)
            {
                e.steps[s][l][k] = (s + l + k) % 3 == 0 ? 1 + (k % 4) : 0;
                e.stepVolumes[s][l][k] = 0.25f;
            }
            e.laneLengths[s][l] = 8;
            e.laneStepCounts[s][l] = 5;
        }

    // Scenes 1 to 15 are remembered. Scene 0 is left out because the preset rewrites it.
    int otherScenes[numScenes][numLanes][maxSteps];
    for (int s = 1; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
            for (int k = 0; k < maxSteps; ++k)
                otherScenes[s][l][k] = e.steps[s][l][k].load();

    // Sets slot states of every kind: a loaded user file, a missing file, a chosen slot, a
    // per-step mode, a two-slot chain, changed parameters and both polyrhythm switches.
    ASSERT_TRUE (e.loadSampleFile (2, 3, writeWav ("clap.wav")));
    e.markSlotMissing (5, 0, "/gone/tom.wav");
    e.setLaneSampleSlot (1, 2);
    e.storePerStepMode (6, true);
    e.setChainSlot (0, 4, 2);
    e.insertChainSlot (1, 6, 3);
    setParam (p, "drumarrangeron", 1.0f);
    setParam (p, "drumswing", 0.9f);
    setParam (p, "drumkickvol", 0.1f);
    e.polyrhythm = true;
    e.phaseSync = false;

    ASSERT_TRUE (p.presetStore.applyPresetById ("a1b2c3d4"));

    // Scene 0 becomes a single lane 0 pattern with steps 0, 4, 8 and 12 set to 1. Steps 16 to 31
    // and every other lane are cleared.
    for (int l = 0; l < numLanes; ++l)
        for (int k = 0; k < maxSteps; ++k)
            EXPECT_EQ (e.steps[0][l][k].load(), l == 0 && k < 16 && k % 4 == 0 ? 1 : 0) << "lane " << l << " step " << k;

    // Scenes 1 to 15 keep their steps exactly.
    for (int s = 1; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
            for (int k = 0; k < maxSteps; ++k)
                ASSERT_EQ (e.steps[s][l][k].load(), otherScenes[s][l][k]) << "scene " << s;

    // Counts, lengths and volumes go back to 16, 16 and 1.0 in every scene, not only in scene 0.
    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
        {
            EXPECT_EQ (e.laneStepCounts[s][l].load(), 16);
            EXPECT_EQ (e.laneLengths[s][l].load(), 16);
            for (int k = 0; k < maxSteps; ++k)
                ASSERT_EQ (e.stepVolumes[s][l][k].load(), 1.0f);
        }

    // Every lane uses slot 0 again and per-step mode is off. Every slot holds its built-in sound:
    // no path, not missing, not empty, and the same name.
    for (int l = 0; l < numLanes; ++l)
    {
        EXPECT_EQ (e.getLaneSampleSlot (l), 0);
        EXPECT_FALSE (e.perStepMode[l].load());
        for (int j = 0; j < slotsPerLane; ++j)
        {
            EXPECT_EQ (e.getSlotPath (l, j), "");
            EXPECT_FALSE (e.isSlotMissing (l, j));
            EXPECT_FALSE (e.isSlotEmpty (l, j));
            EXPECT_EQ (e.getSlotName (l, j), builtInNames[l][j]);
        }
    }

    // The chain shrinks to one slot: scene 0 for one bar.
    EXPECT_EQ (e.chainLength.load(), 1);
    EXPECT_EQ (e.chain[0].getScene(), 0);
    EXPECT_EQ (e.chain[0].getBars(), 1);
    // These are the preset's own values: arranger off, swing 0.2 and kick volume 0.7.
    EXPECT_EQ (raw (p, "drumarrangeron"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "drumswing"), 0.2f);
    EXPECT_FLOAT_EQ (raw (p, "drumkickvol"), 0.7f);
    // The missing file marked earlier is no longer listed.
    EXPECT_TRUE (p.missingSamples.isEmpty());

    // The system presets carry no polyrhythm keys, so the switches stay as they were.
    EXPECT_TRUE (e.polyrhythm.load());
    EXPECT_FALSE (e.phaseSync.load());
}

//==============================================================================
TEST (StateEdgeCases, stepCountsAreClampedAndLimitedByTheLoopLength)
{
    struct Case
    {
        const char* json;
        int scene, lane, count, length;
    };

    // The table shows the rules. A length reads into 3 to 16, and a count into 2 to 32 and at most
    // twice the length. So count 40 with length 12 gives 24, and count 1 with length 2 gives count
    // 2 with length 3. Text reads as its number ("12"), and a scene, lane or key left out reads as
    // 16 and 16.
    const Case cases[] = {
        { R"({"laneStepsPerScene": [[40]], "laneLengthsPerScene": [[12]]})", 0, 0, 24, 12 },
        { R"({"laneStepsPerScene": [[40]]})", 0, 0, 32, 16 },
        { R"({"laneStepsPerScene": [[1]], "laneLengthsPerScene": [[2]]})", 0, 0, 2, 3 },
        { R"({"laneStepsPerScene": [[32]], "laneLengthsPerScene": [[2]]})", 0, 0, 6, 3 },
        { R"({"laneStepsPerScene": [[], [0, 0, 0, 9]], "laneLengthsPerScene": [[], [0, 0, 0, 40]]})", 1, 3, 9, 16 },
        { R"({"laneStepsPerScene": [[7]]})", 1, 0, 16, 16 },   // scenes the arrays leave out get 16
        { R"({"laneStepsPerScene": [["12"]]})", 0, 0, 12, 16 },
        // The older one-per-lane keys apply to every scene...
        { R"({"laneSteps": [5, 40, 1], "laneLengths": [3, 16, 4]})", 0, 0, 5, 3 },
        { R"({"laneSteps": [5, 40, 1], "laneLengths": [3, 16, 4]})", 15, 0, 5, 3 },
        { R"({"laneSteps": [5, 40, 1], "laneLengths": [3, 16, 4]})", 9, 1, 32, 16 },
        { R"({"laneSteps": [5, 40, 1], "laneLengths": [3, 16, 4]})", 7, 2, 2, 4 },
        { R"({"laneSteps": [5, 40, 1], "laneLengths": [3, 16, 4]})", 7, 3, 16, 16 },
        // ...unless the per-scene keys are present.
        { R"({"laneStepsPerScene": [[9]], "laneSteps": [5], "laneLengthsPerScene": [[10]], "laneLengths": [3]})", 4, 0, 16, 16 },
        { R"({"laneStepsPerScene": [[9]], "laneSteps": [5], "laneLengthsPerScene": [[10]], "laneLengths": [3]})", 0, 0, 9, 10 },
    };

    TindraAudioProcessor p;
    for (const auto& c : cases)
    {
        // Every lane is set to 7 and 5 before each case, so a value that was kept instead of
        // defaulted would show as 7 or 5 rather than 16.
        for (int s = 0; s < numScenes; ++s)
            for (int l = 0; l < numLanes; ++l)
            {
                p.engine.laneStepCounts[s][l] = 7;
                p.engine.laneLengths[s][l] = 5;
            }

        restore (p, c.json);
        EXPECT_EQ (p.engine.laneStepCounts[c.scene][c.lane].load(), c.count) << c.json;
        EXPECT_EQ (p.engine.laneLengths[c.scene][c.lane].load(), c.length) << c.json;
    }
}

TEST (StateEdgeCases, stepAndVolumeTextsReadAsNumbersWithoutClamping)
{
    TindraAudioProcessor p;
    // Only scene 0, lane 0 is given: twelve step texts and fifteen volume texts.
    restore (p, R"({"patterns": [["3, 7,-1,12abc,x,,4.7,1e9,99999999999,-99999999999,-2147483648,2147483647"]],
                    "velocities": [["0.5,-0.5,2.25,1e38,3.5e38,-1e39,nan,inf,-inf,abc,,7,1e-4294967297,5e4294967296,2.5e-0000000000001"]]})");

    // Reading the table: leading spaces are skipped, and a number ends at the first non-digit
    // ("12abc" gives 12, "4.7" gives 4, "1e9" gives 1). Non-numbers and empty texts give 0, and
    // values past int stop at its ends. The 13th step has no text and reads 0, although a fresh
    // pattern has it on.
    const int expectedSteps[] = { 3, 7, -1, 12, 0, 0, 4, 1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0 };
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ (p.engine.steps[0][0][k].load(), expectedSteps[k]) << "step " << k + 1;

    // Texts that are no number read as 0; values no float can hold read as full volume. Exponents
    // beyond an int mean what they say (an int would wrap 4294967297 to 1 and 4294967296 to 0).
    const float expectedVolumes[] = { 0.5f, -0.5f, 2.25f, 1.0e38f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 7.0f,
                                      0.0f, 1.0f, 0.25f, 1.0f };
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ (p.engine.stepVolumes[0][0][k].load(), expectedVolumes[k]) << "step " << k + 1;
}

TEST (StateEdgeCases, shortVelocityStringsFillTheRestWithFullVolume)
{
    TindraAudioProcessor p;
    auto& e = p.engine;
    // Every volume starts at 0.5, to show which ones the restore changes.
    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
            for (int k = 0; k < maxSteps; ++k)
                e.stepVolumes[s][l][k] = 0.5f;

    // Sixteen volumes, 0.00, 0.05 and so on up to 0.75, written with two decimals.
    juce::StringArray sixteen;
    for (int k = 0; k < 16; ++k)
        sixteen.add (juce::String (k / 20.0, 2));

    // Scene 0 holds one lane with one value. Scene 1 holds two lanes, and lane 1 gets the sixteen
    // values.
    restore (p, ("{\"velocities\": [[\"0.9\"], [\"1\", \"" + sixteen.joinIntoString (",") + "\"]]}").toStdString());

    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR (e.stepVolumes[1][1][k].load(), k / 20.0f, 1.0e-6f);
    // Steps past the sixteenth are filled with full volume.
    for (int k = 16; k < maxSteps; ++k)
        EXPECT_EQ (e.stepVolumes[1][1][k].load(), 1.0f) << "step " << k + 1;

    // A one-value text fills the lane from its second step on with 1.0.
    EXPECT_NEAR (e.stepVolumes[0][0][0].load(), 0.9f, 1.0e-6f);
    EXPECT_EQ (e.stepVolumes[0][0][1].load(), 1.0f);

    // Lanes and scenes the arrays leave out keep their volumes.
    EXPECT_EQ (e.stepVolumes[0][1][0].load(), 0.5f);
    EXPECT_EQ (e.stepVolumes[1][2][5].load(), 0.5f);
    EXPECT_EQ (e.stepVolumes[15][7][31].load(), 0.5f);

    // Without the key every volume goes back to 1.0.
    restore (p, "{}");
    EXPECT_EQ (e.stepVolumes[15][7][31].load(), 1.0f);
    EXPECT_EQ (e.stepVolumes[0][1][0].load(), 1.0f);
}

TEST (StateEdgeCases, chainLoadsItsFirst32EntriesAndSkipsNonObjects)
{
    TindraAudioProcessor p;
    auto& e = p.engine;

    juce::Array<juce::var> chain;
    // Forty well-formed entries, eight more than fit, cycling through scenes 0 to 15 and bars 1 to
    // 8.
    for (int j = 0; j < 40; ++j)
    {
        auto* slot = new juce::DynamicObject();
        slot->setProperty ("scene", j % 16);
        slot->setProperty ("bars", j % 8 + 1);
        chain.add (juce::var (slot));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty ("chain", chain);
    restore (p, juce::JSON::toString (juce::var (root)).toStdString());

    // Only the first maxChainSlots entries are loaded; the rest are dropped.
    ASSERT_EQ (e.chainLength.load(), maxChainSlots);
    for (int j = 0; j < maxChainSlots; ++j)
    {
        EXPECT_EQ (e.chain[j].getScene(), j % 16);
        EXPECT_EQ (e.chain[j].getBars(), j % 8 + 1);
    }

    // The number, string, null and array entries are skipped. Scene 20 reads as 15 and bars 0 as
    // 1, while the entry without a scene gets scene 0 and its bars 9 reads as 8. So scenes clamp
    // to 0 to 15 and bars to 1 to 8.
    restore (p, R"({"chain": [{"scene": 3, "bars": 2}, 7, "x", null, [4, 4], {"scene": 20, "bars": 0}, {"bars": 9}]})");
    EXPECT_EQ (e.chainLength.load(), 3);
    EXPECT_EQ (e.chain[0].getScene(), 3);
    EXPECT_EQ (e.chain[1].getScene(), 15);
    EXPECT_EQ (e.chain[1].getBars(), 1);
    EXPECT_EQ (e.chain[2].getScene(), 0);
    EXPECT_EQ (e.chain[2].getBars(), 8);

    // Without the key, or with a key that is not an array, the chain stays.
    restore (p, R"({"chain": "0,1"})");
    // A chain key that is not an array leaves the three loaded slots.
    EXPECT_EQ (e.chainLength.load(), 3);
    restore (p, "{}");
    EXPECT_EQ (e.chainLength.load(), 3);
}

TEST_F (StateTest, missingSampleFilesAreListedFlaggedAndSavedAgain)
{
    TindraAudioProcessor p;
    const auto present = writeWav ("present.wav");
    // Two paths that do not exist: one directly in the folder and one in a subfolder, with the
    // same file name.
    const auto gone = dir.getChildFile ("Gone Kick.wav").getFullPathName();
    const auto elsewhere = dir.getChildFile ("sub").getChildFile ("Gone Kick.wav").getFullPathName();
    // A file that exists but is not audio also counts as missing.
    const auto notAudio = dir.getChildFile ("notes.txt");
    ASSERT_TRUE (notAudio.replaceWithText ("not a sound"));

    auto* root = new juce::DynamicObject();
    // The outer index is the lane and the inner one the slot; an empty string means the built-in
    // sound. Lane 3 holds a relative path, and lanes 4 to 7 are left out.
    root->setProperty ("samplePaths", arrayOf ({
        arrayOf ({ "", present.getFullPathName() }),
        arrayOf ({ gone }),
        arrayOf ({ "", "", elsewhere, notAudio.getFullPathName() }),
        arrayOf ({ "relative/snare.wav" }),
    }));
    restore (p, juce::JSON::toString (juce::var (root)).toStdString());

    // The list holds file names, not paths, each once, so both Gone Kick.wav paths give one entry.
    EXPECT_EQ (p.missingSamples, juce::StringArray ({ "Gone Kick.wav", "notes.txt", "snare.wav" }));

    const auto& e = p.engine;
    EXPECT_FALSE (e.isSlotMissing (0, 1));
    EXPECT_EQ (e.getSlotPath (0, 1), present.getFullPathName());
    // A missing slot is flagged and left empty, not filled with its built-in sound.
    EXPECT_TRUE (e.isSlotMissing (1, 0));
    EXPECT_TRUE (e.isSlotEmpty (1, 0));
    EXPECT_TRUE (e.isSlotMissing (2, 2));
    EXPECT_TRUE (e.isSlotMissing (2, 3));
    EXPECT_TRUE (e.isSlotMissing (3, 0));
    // The empty strings keep built-in sounds, neither missing nor empty.
    EXPECT_FALSE (e.isSlotMissing (2, 0));
    EXPECT_FALSE (e.isSlotEmpty (2, 0));

    // Missing paths are saved unchanged so they can be found later. The lanes not in the input
    // save an empty path.
    const auto state = p.captureState();
    EXPECT_EQ (state["samplePaths"][1][0].toString(), gone);
    EXPECT_EQ (state["samplePaths"][2][2].toString(), elsewhere);
    EXPECT_EQ (state["samplePaths"][3][0].toString(), "relative/snare.wav");
    EXPECT_EQ (state["samplePaths"][4][0].toString(), "");

    // The file turns up again: the next restore loads it; the other path of the same name is still listed.
    ASSERT_TRUE (present.copyFileTo (juce::File (gone)));
    // Restoring the saved object again tries every stored path once more.
    restore (p, juce::JSON::toString (state).toStdString());
    EXPECT_FALSE (e.isSlotMissing (1, 0));
    EXPECT_EQ (e.getSlotPath (1, 0), gone);
    EXPECT_TRUE (e.isSlotMissing (2, 2));
    EXPECT_EQ (p.missingSamples, juce::StringArray ({ "Gone Kick.wav", "notes.txt", "snare.wav" }));

    // A state without samplePaths clears both the list and the stored paths.
    restore (p, "{}");
    EXPECT_TRUE (p.missingSamples.isEmpty());
    EXPECT_EQ (e.getSlotPath (1, 0), "");
}

namespace
{
    std::unique_ptr<TindraAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
    {
        // The wrapper type is a static read when a processor is built, so it is set just for this
        // construction and put back to Undefined for processors made later.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<TindraAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }
} // namespace

TEST (StandaloneSession, theAppReopensWithTheSessionItClosedWith)
{
    auto closing = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    closing->engine.steps[2][2][2] = 1;
    setParam (*closing, "drumswing", 0.8f);
    // The MIDI In channel and the standalone tempo sit outside the parameters, and both must
    // survive.
    closing->midiInChannel.store (3);
    closing->standaloneBpm.store (97.0);
    juce::MemoryBlock session;
    closing->getStateInformation (session);

    auto starting = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    int calls = 0;
    // The callback must fire exactly once for the restore.
    starting->onStateRestored = [&] { ++calls; };
    starting->setStateInformation (session.getData(), (int) session.getSize());

    EXPECT_EQ (stateText (*starting), stateText (*closing));
    EXPECT_EQ (starting->midiInChannel.load(), 3);
    EXPECT_EQ (starting->standaloneBpm.load(), 97.0);
    // A good session leaves no note.
    EXPECT_TRUE (starting->restoreNotes.isEmpty());
    EXPECT_EQ (calls, 1);

    // The tempo is the standalone header's; a plug-in's state leaves it to the host.
    auto plugin = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    EXPECT_FALSE (hostState.toString().contains ("standaloneTempo"));
    // The session writes the tempo 97.0 as 97.
    EXPECT_TRUE (session.toString().contains ("\"standaloneTempo\": 97"));
}

TEST (StandaloneSession, aStateThatCannotBeUsedStartsTheDefaultAndSaysSo)
{
    // The text of an untouched processor, which a default start is compared with.
    const auto fresh = stateText (*makeProcessor (juce::AudioProcessor::wrapperType_VST3));

    auto newer = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    newer->engine.steps[4][1][1] = 1;
    auto newerState = newer->captureState();
    // A state marked one version newer than the one this build writes.
    newerState.getDynamicObject()->setProperty ("version", TindraAudioProcessor::stateVersion + 1);
    const auto newerText = juce::JSON::toString (newerState).toStdString();

    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType wrapper;
        bool editedFirst;       // the processor holds other work when the state arrives
        std::string bytes;
        bool startsDefault;     // else it keeps what it held
        const char* note;       // the start of what the strip says; empty: nothing
    };

    // A standalone session that cannot be used, or any state from a newer version, starts from the
    // default preset with a note. A host's unreadable text changes nothing and gives no note.
    const Case cases[] = {
        { "standalone session not JSON", juce::AudioProcessor::wrapperType_Standalone, false, "{\"version\": 1, \"params\": ", true,
          "The last session could not be read: Tindra started with the Default preset" },
        { "standalone session an array", juce::AudioProcessor::wrapperType_Standalone, false, "[1, 2]", true,
          "The last session could not be read" },
        { "standalone session from a newer version", juce::AudioProcessor::wrapperType_Standalone, false, newerText, true,
          "Saved by a newer version of Tindra: the Default preset is loaded instead" },
        { "host state from a newer version", juce::AudioProcessor::wrapperType_VST3, true, newerText, true,
          "Saved by a newer version of Tindra" },
        // A host's unreadable state changes nothing, as it always has.
        { "host state not JSON", juce::AudioProcessor::wrapperType_VST3, true, "not json", false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor (c.wrapper);
        // In some cases the processor holds edits first, so that keeping the work can be told
        // apart from a default start.
        if (c.editedFirst)
        {
            p->engine.steps[0][3][5] = 1;
            setParam (*p, "drumswing", 0.7f);
        }
        const auto before = stateText (*p);
        int calls = 0;
        p->onStateRestored = [&] { ++calls; };

        restore (*p, c.bytes);

        EXPECT_EQ (stateText (*p), c.startsDefault ? fresh : before);
        const auto said = p->restoreNotes.joinIntoString ("|");
        // An empty note string means no note may be shown.
        if (*c.note == 0)
            EXPECT_TRUE (said.isEmpty()) << said;
        else
            EXPECT_TRUE (said.startsWith (c.note)) << said;
        // The callback fires once whenever a note is given, including the default starts, and not
        // at all otherwise.
        EXPECT_EQ (calls, *c.note != 0 ? 1 : 0);
        EXPECT_FALSE (p->isApplyingState.load());

        // Choosing a preset clears the note.
        p->presetStore.applyPresetById (PresetStore::DefaultPresetId);
        EXPECT_TRUE (p->restoreNotes.isEmpty());
    }

    // Later in the app's life, an unreadable file loaded from its menu leaves the work alone.
    auto app = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    juce::MemoryBlock session;
    app->getStateInformation (session);
    // The app first restores its own session, as at start-up, so the unreadable bytes below come
    // later in its life.
    app->setStateInformation (session.getData(), (int) session.getSize());
    app->engine.steps[1][1][1] = 1;
    const auto work = stateText (*app);
    restore (*app, "garbage");
    EXPECT_EQ (stateText (*app), work);
    // This later failure keeps the work and gives a note of its own.
    EXPECT_EQ (app->restoreNotes, juce::StringArray ({ "The saved state could not be read: nothing was changed" }));
}

TEST (StateEdgeCases, restoringSetsTheFlagAndCallsBackOnlyForObjects)
{
    TindraAudioProcessor p;
    EXPECT_FALSE (p.hostStateRestored);

    int calls = 0;
    p.onStateRestored = [&] { ++calls; };

    // An array, truncated text and null data all count as no restore.
    restore (p, "[1, 2]");
    restore (p, "{\"patterns\": ");
    p.setStateInformation (nullptr, 10);
    EXPECT_FALSE (p.hostStateRestored);
    EXPECT_EQ (calls, 0);

    // Zero bytes inside the text are refused; a host's terminating zeros are not.
    const char embedded[] = "{\"params\": {}}\0{}";
    p.setStateInformation (embedded, (int) sizeof (embedded) - 1);
    EXPECT_EQ (calls, 0);

    // The smallest object restores: the flag is set and the callback fires once.
    restore (p, "{}");
    EXPECT_TRUE (p.hostStateRestored);
    EXPECT_EQ (calls, 1);

    const char terminated[] = "{\"params\": {\"drumswing\": 0.5}}\0\0";
    // sizeof counts both written zeros and the implicit one, so the text ends in three zeros,
    // which are accepted.
    p.setStateInformation (terminated, (int) sizeof (terminated));
    EXPECT_EQ (calls, 2);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("drumswing")->load(), 0.5f);

    // A preset choice is not a host restore.
    p.onStateRestored = [&] { calls += 100; };
    p.presetStore.applyPresetById ("a1b2c3d4");
    EXPECT_EQ (calls, 2);
}

TEST (StateEdgeCases, sceneParameterDrivesTheOverrideOnlyOutsideApply)
{
    TindraAudioProcessor p;
    auto& overrideScene = p.engine.hostSceneOverride;
    // -1 means no override.
    EXPECT_EQ (overrideScene.load(), -1);

    // The parameter counts scenes 1 to 16, the override 0 to 15.
    setParam (p, "drumscene", 16.0f);
    EXPECT_EQ (overrideScene.load(), 15);
    setParam (p, "drumscene", 1.0f);
    EXPECT_EQ (overrideScene.load(), 0);

    // While a state is being applied, changes to the scene parameter leave the override alone.
    p.isApplyingState = true;
    setParam (p, "drumscene", 9.0f);
    EXPECT_EQ (overrideScene.load(), 0);
    p.isApplyingState = false;

    setParam (p, "drumscene", 5.0f);
    EXPECT_EQ (overrideScene.load(), 4);

    // A restore ends any override and leaves the scene and routing switches alone, even when stored.
    restore (p, R"({"params": {"drumscene": 12, "drummidiin": false, "drummidiout": false, "drumsoundout": false}})");
    EXPECT_EQ (overrideScene.load(), -1);
    EXPECT_EQ (raw (p, "drumscene"), 5.0f);
    EXPECT_EQ (raw (p, "drummidiin"), 1.0f);
    EXPECT_EQ (raw (p, "drummidiout"), 1.0f);
    EXPECT_EQ (raw (p, "drumsoundout"), 1.0f);
    EXPECT_FALSE (p.isApplyingState.load());
}

//==============================================================================
TEST (StateBadInput, parameterValuesOfAnyTypeEndWithinRange)
{
    struct Case
    {
        const char* value;
        const char* id;
        float before;
        float expected;   // NAN: the parameter keeps its value
    };

    // Reading the table: numbers clamp to the parameter's range (swing 0 to 1, master volume and
    // rate 0 to 2, master low EQ down to -12, MIDI note 0 to 127, MIDI channel 0 to 16), and
    // whole-number parameters drop the fraction, so 7.9 gives 7. Text reads as a number. For a
    // switch, "true", " yes " and large numbers read as on, while "0000" reads as off. NaN, the
    // infinities, null, arrays and objects leave the value as it was.
    const Case cases[] = {
        { "1e308", "drumswing", 0.5f, 1.0f },
        { "-1e308", "drumswing", 0.5f, 0.0f },
        { "2147483648", "drummastervol", 1.0f, 2.0f },
        { "-5", "drummastervol", 1.0f, 0.0f },
        { "-1e308", "drummastereqlow", 3.0f, -12.0f },
        { "2147483648", "drumrate", 1.0f, 2.0f },
        { "-5", "drumrate", 1.0f, 0.0f },
        { "1e308", "drumkickmidinote", 36.0f, 127.0f },
        { "-1e308", "drumkickmidich", 10.0f, 0.0f },
        { "9223372036854775807", "drumsnaremidich", 10.0f, 16.0f },
        { "7.9", "drumkickmidinote", 36.0f, 7.0f },
        { "\"0.25\"", "drumswing", 0.5f, 0.25f },
        { "\"abc\"", "drumkickmidich", 10.0f, 0.0f },
        { "\"true\"", "drumsnaremute", 0.0f, 1.0f },
        { "\" yes \"", "drumsnaremute", 0.0f, 1.0f },
        { "\"-2147483648\"", "drumsnaremute", 0.0f, 1.0f },
        { "\"4294967296\"", "drumsnaremute", 0.0f, 1.0f },
        { "\"0000\"", "drumsnaremute", 1.0f, 0.0f },
        { "\"1e-4294967297\"", "drumswing", 0.5f, 0.0f },
        { "\"5e4294967296\"", "drumswing", 0.5f, NAN },
        { "\"2.5e-0000000000001\"", "drumswing", 0.5f, 0.25f },
        { "18446744073709551617", "drumkickmidinote", 36.0f, 127.0f },
        { "-18446744073709551617", "drumkickmidinote", 36.0f, 0.0f },
        { "1e-4294967297", "drumswing", 0.5f, 0.0f },
        { "5e4294967296", "drumswing", 0.5f, NAN },
        { "0", "drumsnaremute", 1.0f, 0.0f },
        { "\"NaN\"", "drumswing", 0.5f, NAN },
        { "\"Infinity\"", "drummastervol", 1.5f, NAN },
        { "\"-Infinity\"", "drumrate", 2.0f, NAN },
        { "1e999", "drumtompan", -0.4f, NAN },
        { "null", "drumkickvol", 0.3f, NAN },
        { "[1]", "drumkickpan", -0.4f, NAN },
        { "{}", "drumtomeqmid", 5.0f, NAN },
    };

    TindraAudioProcessor p;
    for (const auto& c : cases)
    {
        // Sets the starting value first and checks that it held, so an unchanged result can be
        // told apart from the expected one.
        setParam (p, c.id, c.before);
        ASSERT_FLOAT_EQ (raw (p, c.id), c.before) << c.id;

        // Each case restores a state holding only this one parameter.
        restore (p, (juce::String ("{\"params\": {\"") + c.id + "\": " + c.value + "}}").toStdString());
        EXPECT_FLOAT_EQ (raw (p, c.id), std::isnan (c.expected) ? c.before : c.expected) << c.id << " = " << c.value;
        // Whatever the input, no part of the state may end outside its range.
        EXPECT_EQ (findStateOutOfRange (p), "") << c.value;
    }
}

TEST (StateBadInput, malformedDataNeverCrashesAndLeavesTheStateInRange)
{
    // "either" means the case only has to stay in range, without a set outcome.
    enum Outcome { unchanged, applied, either };
    struct Case
    {
        const char* name;
        std::string bytes;
        Outcome outcome;
    };

    TindraAudioProcessor source;
    // A default state's text, used below cut in half.
    const auto captured = stateText (source).toStdString();

    auto repeat = [] (const std::string& s, int n)
    {
        std::string result;
        result.reserve (s.size() * (size_t) n);
        for (int i = 0; i < n; ++i)
            result += s;
        return result;
    };

    // Builds a JSON array of 1000 copies of the given element.
    auto thousand = [&] (const std::string& element)
    {
        std::string result = "[";
        for (int i = 0; i < 1000; ++i)
            result += (i > 0 ? "," : "") + element;
        return result + "]";
    };

    // Empty, non-UTF-8, truncated and non-object texts, bad minus signs, an empty key and 100000
    // levels of nesting must change nothing. A double quote inside a single-quoted string, or an
    // escaped quote, must not hide the deep nesting that follows it. Objects with wrong types,
    // oversized arrays, duplicate keys or text after the closing brace are still applied, and
    // every value must end in range.
    const std::vector<Case> cases = {
        { "empty", "", unchanged },
        { "not UTF-8", "\xff\xfe\x7b\x7d", unchanged },
        { "overlong UTF-8", "{\"params\": {\"drumswing\": \"\xc0\xaf\"}}", either },
        { "truncated", captured.substr (0, captured.size() / 2), unchanged },
        { "truncated after a minus", "{\"params\": {\"drumswing\": -", unchanged },
        { "minus before a point", R"({"params": {"drumswing": -.5}})", unchanged },
        { "minus before a letter", R"({"params": {"drumkickmidinote": -x123456789012345678901}})", unchanged },
        { "minus before a non-ASCII space", "{\"params\": {\"drumswing\": -\xc2\xa0" "5}}", unchanged },
        { "numbers beyond the parser's integers and exponents",
          R"({"params": {"drumkickmidinote": 88888888888888888888, "drumswing": 1e3099999999, "drummastervol": -5e-3099999999},
              "chain": [{"scene": -99999999999999999999999, "bars": 8888888888888888888888.5e-0000000000000000000001}]})", applied },
        { "array", "[1, 2, 3]", unchanged },
        { "number", "42", unchanged },
        { "string", "\"state\"", unchanged },
        { "literal", "true", unchanged },
        { "null", "null", unchanged },
        { "white space", " \r\n\t", unchanged },
        { "empty property name", "{\"\": 1}", unchanged },
        { "deep arrays", std::string (100000, '['), unchanged },
        { "deep objects", repeat ("{\"a\":", 100000), unchanged },
        { "deep arrays inside a key", "{\"patterns\": " + std::string (100000, '[') + repeat ("]", 100000) + "}", unchanged },
        { "deep arrays after a single-quoted string", "['\"', " + std::string (100000, '['), unchanged },
        { "deep arrays after an escaped quote", "[\"\\\"\", " + std::string (100000, '['), unchanged },
        { "patterns as object", R"({"patterns": {"0": "1,1"}, "velocities": {"a": 1}})", applied },
        { "odd step texts",
          R"({"patterns": [[1, null, [], {}, true, 1e308, "99999999999999999999,-2147483648,-99999999999,x,,1e9"], 5, "abc"],
              "velocities": [["nan,inf,-inf,1e999,-1e999,abc,,0.5,-0.5,1e38,3.5e38"], null, [1, 2]]})", applied },
        { "params as array", R"({"params": [1, 2, 3]})", applied },
        { "params of wrong types",
          R"({"params": {"drumswing": [1], "drumrate": "2", "drummastervol": null, "drumkickmute": {},
              "drumkickmidich": "abc", "drumkickvol": [], "drumsnarepan": "", "unknown": 1}})", applied },
        { "huge and negative numbers",
          R"({"params": {"drumswing": 1e308, "drummastervol": -1e308, "drumrate": 2147483648, "drumkickmidinote": -5,
                         "drumkickmidich": 1e308, "drumsnaremidich": -1e308, "drumkickeqlow": 2147483648, "drumkickpan": -5},
              "laneStepsPerScene": [[1e308, -1e308, 2147483648, -5, "NaN", null, "Infinity", 9223372036854775807]],
              "laneLengthsPerScene": [[-1e308, 1e308, 2147483648, -5, "NaN", null, "-Infinity", -9223372036854775807]],
              "sampleIndices": [1e308, -1e308, 2147483648, -5, "NaN", "3", "x", null],
              "chain": [{"scene": 1e308, "bars": -1e308}, {"scene": -5, "bars": 2147483648}, {"scene": "NaN", "bars": "Infinity"}]})", applied },
        { "NaN and Infinity texts",
          R"({"params": {"drumswing": "NaN", "drummastervol": "Infinity", "drumrate": "-Infinity", "drumkickvol": "nan", "drumkickmute": "NaN"},
              "laneSteps": ["NaN", "Infinity"], "laneLengths": ["-Infinity", "1e999"]})", applied },
        { "numbers beyond double", R"({"params": {"drumswing": 1e999, "drummastervol": -1e999}, "sampleIndices": [1e999]})", applied },
        { "keys of wrong types",
          R"({"sampleIndices": "0,1,2", "starModes": "true", "laneStepsPerScene": {"0": 4}, "laneLengthsPerScene": 7,
              "polymeterOn": "yes", "polyPhaseSync": [], "samplePaths": "x", "chain": 5, "laneSteps": "5", "laneLengths": {"a": 1}})", applied },
        { "elements of wrong types",
          R"({"sampleIndices": ["3", "x", "-1", "99", [], {}, true, 2.7], "starModes": [1, "x", null, {}, [], 0, "false", 2],
              "laneStepsPerScene": [5, "x", [[3]], [{}]], "samplePaths": [[1, null, {}, [], true], "x", {"a": 1}, [["nested"]]],
              "chain": [1, 2, "x", null, [0, 1]]})", applied },
        { "arrays far too long",
          "{\"patterns\": " + thousand (thousand ("\"1\"")) + ", \"velocities\": " + thousand ("[\"0.5\"]")
              + ", \"laneStepsPerScene\": " + thousand (thousand ("4")) + ", \"laneLengthsPerScene\": " + thousand ("[3]")
              + ", \"sampleIndices\": " + thousand ("9") + ", \"starModes\": " + thousand ("true")
              + ", \"samplePaths\": " + thousand ("[\"\"]") + ", \"chain\": " + thousand ("{\"scene\": 1, \"bars\": 2}")
              + ", \"laneSteps\": " + thousand ("3") + "}", applied },
        { "duplicate keys", R"({"chain": [{"scene": 1, "bars": 1}], "chain": 5, "params": {}, "params": {"drumswing": 9}})", applied },
        { "trailing text", "{}xyz", applied },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TindraAudioProcessor p;
        // Edits that a default restore would undo, so "unchanged" really means unchanged.
        p.engine.steps[4][4][4] = 3;
        p.engine.setChainSlot (0, 9, 2);
        const auto before = stateText (p);

        restore (p, c.bytes);

        if (c.outcome == unchanged)
        {
            EXPECT_EQ (stateText (p), before);
            // A processor left unchanged must also not count as restored by the host.
            EXPECT_FALSE (p.hostStateRestored);
        }
        else if (c.outcome == applied)
        {
            EXPECT_TRUE (p.hostStateRestored);
        }

        EXPECT_EQ (findStateOutOfRange (p), "");
        EXPECT_FALSE (p.isApplyingState.load());
    }
}

TEST (StateBadInput, zeroSizeAndNullDataAreIgnored)
{
    TindraAudioProcessor p;
    const auto before = stateText (p);
    const char text[] = "{}";

    p.setStateInformation (text, 0);
    // A negative size is ignored like zero.
    p.setStateInformation (text, -5);
    p.setStateInformation (nullptr, 2);

    EXPECT_EQ (stateText (p), before);
    EXPECT_FALSE (p.hostStateRestored);
}

//==============================================================================
namespace
{
    // This is also the order in which the routing object writes them.
    const char* const routingIds[] = { "drummidiin", "drummidiout", "drumsoundout" };

    struct Routing
    {
        bool midiIn, midiOut, soundOut;
        int channel = 0; // MIDI In channel, 0 for Omni

        bool operator== (const Routing& other) const
        {
            return midiIn == other.midiIn && midiOut == other.midiOut && soundOut == other.soundOut && channel == other.channel;
        }
    };

    // Lets googletest print a Routing in failure messages and in SCOPED_TRACE.
    void PrintTo (const Routing& r, std::ostream* os)
    {
        *os << "{ in " << r.midiIn << ", out " << r.midiOut << ", sound " << r.soundOut << ", channel " << r.channel << " }";
    }

    void setRouting (TindraAudioProcessor& p, const Routing& r)
    {
        setParam (p, "drummidiin", r.midiIn ? 1.0f : 0.0f);
        setParam (p, "drummidiout", r.midiOut ? 1.0f : 0.0f);
        setParam (p, "drumsoundout", r.soundOut ? 1.0f : 0.0f);
        // The channel is a plain atomic, not a parameter.
        p.midiInChannel.store (r.channel);
    }

    Routing routingOf (const TindraAudioProcessor& p)
    {
        // A switch counts as on at 0.5 and above.
        return { raw (p, "drummidiin") >= 0.5f, raw (p, "drummidiout") >= 0.5f, raw (p, "drumsoundout") >= 0.5f,
                 p.midiInChannel.load() };
    }

    /** A processor with something of everything changed, so that a restore has work to do. */
    void editSomething (TindraAudioProcessor& p)
    {
        // Changes steps, volumes, chain, polyrhythm and parameters, so a restore has values to
        // change.
        p.engine.steps[5][1][3] = 2;
        p.engine.stepVolumes[5][1][3] = 0.4f;
        p.engine.setChainSlot (0, 6, 3);
        p.engine.polyrhythm = true;
        setParam (p, "drumswing", 0.61f);
        setParam (p, "drumtompan", 0.3f);
    }
}

TEST (HostRouting, everyCombinationIsSavedLastAndRestoredIntoAFreshProcessor)
{
    for (int mask = 0; mask < 8; ++mask)
    {
        // Bits 0 to 2 choose the switches, and the channel runs 0, 5, 10, 15, 3, 8, 13, 1 as mask
        // goes from 0 to 7.
        const Routing saved { (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, mask * 5 % 17 };
        SCOPED_TRACE (testing::PrintToString (saved));

        TindraAudioProcessor a;
        editSomething (a);
        setRouting (a, saved);

        juce::MemoryBlock block;
        a.getStateInformation (block);
        const auto state = juce::JSON::parse (block.toString());
        auto* root = state.getDynamicObject();
        ASSERT_NE (root, nullptr);

        // One object, after every key of the captured state, holding the three switches as JSON
        // booleans and then the MIDI In channel as a number.
        const auto& keys = root->getProperties();
        // One key more, not two: no user sound is loaded, so there is no embeddedSounds key.
        EXPECT_EQ (keys.size(), a.captureState().getDynamicObject()->getProperties().size() + 1);
        EXPECT_EQ (keys.getName (keys.size() - 1).toString(), "routing");

        auto* routing = state["routing"].getDynamicObject();
        ASSERT_NE (routing, nullptr);
        ASSERT_EQ (routing->getProperties().size(), 4);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (routing->getProperties().getName (i).toString(), routingIds[i]);
            EXPECT_TRUE (routing->getProperties().getValueAt (i).isBool());
        }
        EXPECT_EQ (routing->getProperties().getName (3).toString(), "midiInChannel");
        EXPECT_TRUE (routing->getProperties().getValueAt (3).isInt());
        EXPECT_EQ ((Routing { (bool) state["routing"]["drummidiin"], (bool) state["routing"]["drummidiout"],
                              (bool) state["routing"]["drumsoundout"], (int) state["routing"]["midiInChannel"] }),
                   saved);

        // The host's Scene parameter stays the host's: it is written nowhere.
        EXPECT_FALSE (block.toString().contains ("drumscene"));

        TindraAudioProcessor b;
        // The fresh processor starts with every switch the opposite way and another channel, so
        // the restore must change each one.
        setRouting (b, { ! saved.midiIn, ! saved.midiOut, ! saved.soundOut, 16 - saved.channel });
        b.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (routingOf (b), saved);
        EXPECT_EQ (stateText (b), stateText (a));
        EXPECT_FALSE (b.isApplyingState.load());

        juce::MemoryBlock again;
        b.getStateInformation (again);
        // Saving the restored processor gives the very same bytes.
        EXPECT_EQ (again, block);
    }
}

TEST (HostRouting, statesWithoutOrWithMalformedRoutingRestoreAsBeforeAndKeepTheSwitches)
{
    const Routing before { false, true, false, 7 };

    struct Case
    {
        const char* name;
        const char* routing;   // the value of "routing"; nullptr: no such key
        Routing expected;
    };

    // A switch applies only from a JSON boolean under its exact id, and the channel only from a
    // whole number from 0 to 16, 16.0 included. Any other value leaves that one item as it was.
    const Case cases[] = {
        { "saved before routing was kept", nullptr, before },
        { "null", "null", before },
        { "number", "0", before },
        { "boolean", "true", before },
        { "string", "\"off\"", before },
        { "array", "[true, false, true]", before },
        { "empty object", "{}", before },
        { "switches as strings", R"({"drummidiin": "true", "drummidiout": "false", "drumsoundout": "yes"})", before },
        { "switches as numbers", R"({"drummidiin": 1, "drummidiout": 0, "drumsoundout": 1.0})", before },
        { "switches as nested objects and arrays",
          R"({"drummidiin": {"drummidiin": true}, "drummidiout": [false], "drumsoundout": {}})", before },
        { "routing inside routing",
          R"({"routing": {"drummidiin": true, "drummidiout": false, "drumsoundout": true}})", before },
        { "switches under other names", R"({"midiIn": true, "DRUMMIDIOUT": false, "drumsoundout ": true})", before },
        // Each switch stands on its own: a well-formed one applies among malformed ones.
        { "one well-formed switch", R"({"drummidiin": "yes", "drummidiout": false, "drumsoundout": 1})", { false, false, false, 7 } },
        { "all well-formed", R"({"drummidiin": true, "drummidiout": false, "drumsoundout": true})", { true, false, true, 7 } },
        // The MIDI In channel: a whole number from 0 (Omni) to 16, or the channel stays.
        { "channel 5", R"({"midiInChannel": 5})", { false, true, false, 5 } },
        { "channel Omni", R"({"midiInChannel": 0})", { false, true, false, 0 } },
        { "channel 16 written as a real", R"({"midiInChannel": 16.0})", { false, true, false, 16 } },
        { "channel past 16", R"({"midiInChannel": 17})", before },
        { "channel below Omni", R"({"midiInChannel": -1})", before },
        { "channel between two", R"({"midiInChannel": 2.5})", before },
        { "channel as a string", R"({"midiInChannel": "5"})", before },
        { "channel as a boolean", R"({"midiInChannel": true})", before },
    };

    TindraAudioProcessor source;
    editSomething (source);
    setRouting (source, { true, true, true });
    // The source text without routing, ending in its closing brace.
    const auto body = stateText (source).trimEnd();
    ASSERT_TRUE (body.endsWithChar ('}'));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The routing key is spliced in just before the closing brace, as the last key.
        const auto text = c.routing == nullptr ? body
                                               : body.dropLastCharacters (1).trimEnd() + ",\n  \"routing\": " + c.routing + "\n}";

        TindraAudioProcessor p;
        setRouting (p, before);
        int calls = 0;
        p.onStateRestored = [&] { ++calls; };

        restore (p, text.toStdString());

        // The state itself must still restore in full, with the callback firing once, whatever the
        // routing holds.
        EXPECT_EQ (routingOf (p), c.expected);
        EXPECT_EQ (stateText (p), stateText (source));   // everything else exactly as saved
        EXPECT_TRUE (p.hostStateRestored);
        EXPECT_EQ (calls, 1);
        EXPECT_FALSE (p.isApplyingState.load());
    }
}

//==============================================================================
namespace
{
    /** Keeps the user preset file of these tests in the test run's own configuration folder. */
    class PresetRoutingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The presets file must lie under XDG_CONFIG_HOME, so deleting the folder two levels
            // above it touches only this run's own configuration.
            const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
            ASSERT_NE (configHome, nullptr);
            ASSERT_TRUE (PresetStore::getUserPresetsFile().isAChildOf (juce::File (configHome)));
            companyFolder().deleteRecursively();
        }

        void TearDown() override { companyFolder().deleteRecursively(); }

        static juce::File companyFolder() { return PresetStore::getUserPresetsFile().getParentDirectory().getParentDirectory(); }
    };
}

TEST_F (PresetRoutingTest, userPresetSavedWithMidiOutOffHoldsNoRouting)
{
    TindraAudioProcessor p;
    setRouting (p, { false, false, false });

    // Saved while every switch is off.
    const auto id = p.presetStore.saveNewPreset ("Pure MIDI");
    ASSERT_TRUE (id.isNotEmpty());
    // Updates the preset under a new name, which the file then holds, so the file is written
    // again.
    ASSERT_TRUE (p.presetStore.updatePreset (id, "Pure MIDI Sequencer"));

    const auto& entry = p.presetStore.getPresets().back();
    ASSERT_EQ (entry.id, id);
    // Neither the preset object nor its params hold any routing.
    EXPECT_FALSE (entry.presetData.hasProperty ("routing"));
    for (const auto* routingId : routingIds)
        EXPECT_FALSE (entry.presetData["params"].hasProperty (routingId)) << routingId;

    const auto fileText = PresetStore::getUserPresetsFile().loadFileAsString();
    EXPECT_TRUE (fileText.contains ("Pure MIDI Sequencer"));
    EXPECT_FALSE (fileText.contains ("routing"));
    for (const auto* routingId : routingIds)
        EXPECT_FALSE (fileText.contains (routingId)) << routingId;
}

TEST_F (PresetRoutingTest, applyingAnySystemOrUserPresetLeavesRoutingAsItIs)
{
    // Two routings, so a preset that set the switches on or off would show in one case or the
    // other.
    for (const Routing routing : { Routing { true, false, true }, Routing { false, false, false } })
    {
        SCOPED_TRACE (testing::PrintToString (routing));

        // A preset file written by hand (or pasted from a host's state) that carries routing anyway.
        ASSERT_TRUE (PresetStore::getUserPresetsFile().getParentDirectory().createDirectory());
        // The file is rewritten in each round to hold one user preset that carries routing both in
        // its params and in a routing object.
        ASSERT_TRUE (PresetStore::getUserPresetsFile().replaceWithText (R"({"presets": [
            {"id": "0badf00d", "name": "Carries Routing",
             "params": {"drumswing": 0.66, "drummidiin": true, "drummidiout": true, "drumsoundout": true},
             "routing": {"drummidiin": true, "drummidiout": true, "drumsoundout": true}}]})"));

        TindraAudioProcessor p;
        setRouting (p, routing);
        const auto savedId = p.presetStore.saveNewPreset ("Saved Here");
        ASSERT_TRUE (savedId.isNotEmpty());

        const auto& presets = p.presetStore.getPresets();
        // The system presets, plus the hand-written preset and the one just saved.
        ASSERT_EQ ((int) presets.size(), p.presetStore.numSystemPresets + 2);

        for (int i = 0; i < (int) presets.size(); ++i)
        {
            SCOPED_TRACE (presets[(size_t) i].name);
            // Swing is set to 0.9 before each apply, so a changed value shows that the preset took
            // effect.
            setParam (p, "drumswing", 0.9f);
            ASSERT_TRUE (p.presetStore.applyPresetByIndex (i));
            EXPECT_NE (raw (p, "drumswing"), 0.9f);   // the preset was applied...
            EXPECT_EQ (routingOf (p), routing);     // ...and the routing left as it was
        }

        // The hand-written preset's swing applies, but its routing does not.
        ASSERT_TRUE (p.presetStore.applyPresetById ("0badf00d"));
        EXPECT_FLOAT_EQ (raw (p, "drumswing"), 0.66f);
        EXPECT_EQ (routingOf (p), routing);
    }
}

//==============================================================================
TEST (StateReader, numbersBeyondTheParsersIntegersAndExponentsReadAsTheirValue)
{
    // Literals the framework's parser reads exactly stay 64-bit integers.
    struct IntegerCase
    {
        const char* literal;
        juce::int64 expected;
    };

    // Integers within 64 bits stay integers, and leading zeros are accepted.
    const IntegerCase integers[] = {
        { "9223372036854775807", std::numeric_limits<juce::int64>::max() },
        { "-9223372036854775807", -std::numeric_limits<juce::int64>::max() },
        { "8888888888888888888", 8888888888888888888LL },
        { "00000000000000000000000000000042", 42 },
    };

    for (const auto& c : integers)
    {
        // Wrapped in an array, so that the number is read as a JSON value.
        const auto v = parseUntrustedJson (juce::String ("[") + c.literal + "]");
        ASSERT_TRUE (v.isArray()) << c.literal;
        EXPECT_TRUE (v[0].isInt64() || v[0].isInt()) << c.literal;
        EXPECT_EQ ((juce::int64) v[0], c.expected) << c.literal;
    }

    // The others would overflow its 64-bit integer or int exponent; they read as the double they
    // name, infinite or zero beyond any double. (Wrapped, 18446744073709551617 read as 1,
    // 5e4294967296 as 5 and 1e-4294967297 as 0.1.)
    const double inf = std::numeric_limits<double>::infinity();
    struct NumberCase
    {
        const char* literal;
        double expected;
    };

    // Past 64 bits a literal reads as a double. Exponents past int give infinity or zero, and long
    // exponents with leading zeros read as their value.
    const NumberCase numbers[] = {
        { "9223372036854775808", 9223372036854775808.0 },
        { "88888888888888888888", 8.8888888888888888888e19 },
        { "-88888888888888888888", -8.8888888888888888888e19 },
        { "18446744073709551617", 1.8446744073709551617e19 },
        { "88888888888888888888.75", 8.888888888888888888875e19 },
        { "25000000000000000000000e-23", 0.25 },
        { "123456789012345678901.5E-20", 1.234567890123456789015 },
        { "-0000000000000000000000000000000012345678901234567890123", -1.2345678901234567890123e22 },
        { "1e3099999999", inf },
        { "-1e3099999999", -inf },
        { "1e-3099999999", 0.0 },
        { "5e4294967296", inf },
        { "1e-4294967297", 0.0 },
        { "1.5E+0000000000000000002", 150.0 },
        { "0.5e999999999", inf },
        { "99999999999999999999e-9999999999", 0.0 },
    };

    for (const auto& c : numbers)
    {
        const auto v = parseUntrustedJson (juce::String ("{\"n\": [") + c.literal + "]}");
        ASSERT_NE (v.getDynamicObject(), nullptr) << c.literal;
        ASSERT_TRUE (v["n"][0].isDouble()) << c.literal;
        const double read = v["n"][0];
        // Infinite and zero results must match exactly; the others need only match within
        // googletest's few units in the last place.
        if (std::isinf (c.expected) || c.expected == 0.0)
            EXPECT_EQ (read, c.expected) << c.literal;
        else
            EXPECT_DOUBLE_EQ (read, c.expected) << c.literal;
    }

    // Digits in strings and names are text, left exactly as they are.
    const auto strings = parseUntrustedJson (R"({"88888888888888888888": ["88888888888888888888", '1e3099999999', "-x"]})");
    ASSERT_NE (strings.getDynamicObject(), nullptr);
    EXPECT_TRUE (strings.getDynamicObject()->hasProperty ("88888888888888888888"));
    const auto& texts = strings["88888888888888888888"];
    EXPECT_EQ (texts[0].toString(), "88888888888888888888");
    EXPECT_EQ (texts[1].toString(), "1e3099999999");
    EXPECT_EQ (texts[2].toString(), "-x");
}

// A minus may be followed by whitespace, but then only by a digit. Anything else, a non-ASCII
// no-break space included, makes the whole text unreadable and the result void.
TEST (StateReader, aMinusSignMustBeFollowedByADigit)
{
    // The framework's parser takes whatever follows a minus as a digit ("-x1" read as -721).
    for (const char* text : { "[-]", "[- ]", "[1, -]", "[-x1]", "[-.5]", "[-e5]", "[--5]", "[-true]", "{\"a\": -\"1\"}",
                              "[-\xc2\xa0" "5]" })
        EXPECT_TRUE (parseUntrustedJson (juce::String::fromUTF8 (text)).isVoid()) << text;

    struct Case
    {
        const char* text;
        double expected;
    };

    const Case accepted[] = { { "[-5]", -5.0 }, { "[- 5]", -5.0 }, { "[-\n\t0.25]", -0.25 }, { "[1e-5]", 1.0e-5 },
                              { "[-0]", 0.0 }, { "[2E-1]", 0.2 } };
    for (const auto& c : accepted)
    {
        const auto v = parseUntrustedJson (juce::String (c.text));
        ASSERT_TRUE (v.isArray()) << c.text;
        EXPECT_DOUBLE_EQ ((double) v[0], c.expected) << c.text;
    }

    // A minus inside a string, single-quoted or not, is just text.
    EXPECT_EQ (parseUntrustedJson (R"(["-", '-x'])")[1].toString(), "-x");
}

TEST (StateReader, numbersInTextsReadLikeTheFrameworkButWithoutOverflow)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double expected;
    };

    // readUntrustedDouble skips leading whitespace, stops at the first character that ends a
    // number, and reads 0 for texts that start with no digits. A long exponent gives infinity or
    // zero instead of wrapping.
    const Case cases[] = {
        { "1e3099999999", inf },
        { "-1e3099999999", -inf },
        { " 2.5e-0000000000001", 0.25 },
        { "1e-4294967297", 0.0 },
        { "7e4294967296 and more", inf },
        { "0.5e999999999", inf },
        { "12abc", 12.0 },
        { "-3.5", -3.5 },
        { "", 0.0 },
        { "e99999999999", 0.0 },
    };

    for (const auto& c : cases)
    {
        const double read = readUntrustedDouble (c.text);
        if (std::isinf (c.expected) || c.expected == 0.0)
            EXPECT_EQ (read, c.expected) << c.text;
        else
            EXPECT_DOUBLE_EQ (read, c.expected) << c.text;
    }

    // A NaN text reads as NaN, not as 0.
    EXPECT_TRUE (std::isnan (readUntrustedDouble ("NaN")));
}
