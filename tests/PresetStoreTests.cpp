/*
 * Tests the preset store that the audio processor owns. It covers the built-in presets read from a
 * bundled JSON resource and the user presets kept in a JSON file under the config folder. A table
 * of expected rows pins the first 22 built-in presets, and the tests check both each preset's
 * stored JSON and the engine state after it is applied. User-file tests write or damage the file
 * directly and build fresh processors to read it. After each save, update or delete they inspect
 * the in-memory list and parse the file again. Each processor is a separate reader, so tests that
 * use two instances show what reaches the disk.
 */
#include "engine/TindraAudioProcessor.h"
#include "tests/support/StateInvariants.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/resource.h>

using namespace tindra;

namespace
{
    // One expected row per pinned system preset, in list order. Tests use the same index i for
    // this table and for the store's list, so row i must describe preset i.
    struct SystemPresetRow
    {
        const char* id;
        const char* name;
        // Expected raw drumswing value, checked to 1e-6 in the JSON and to 1e-5 after applying.
        float swing;
        // Expected integer drumrate; only Jazz holds 2 here.
        int rate;
        // Expected sample slot per lane. It is checked against the preset's sampleIndices array
        // and against getLaneSampleSlot after applying.
        std::array<int, numLanes> sampleIndices;
        // Bar count that each chain slot must carry; Jazz uses 2 and every other row 1.
        int bars;
        float laneVolume;   // all eight faders: the genres as loud as "Techno 1", every preset peaking below -1 dBFS
        bool chokeHats;     // the grooves with open hats on the offbeat, closed hats after them
    };

    // Row order matters. Indices 0 and 1 are Default and Empty, which isGenre treats as non-genre.
    // Index 2 must be Techno 1, because technoOneMatchesItsPublishedPattern reads list entry 2.
    const SystemPresetRow systemPresetTable[] = {
        { "a1b2c3d4", "Default",     0.2f,  1, { 0, 0, 0, 0, 0, 0, 0, 0 }, 1, 0.70f, false },
        { "e5f6a7b8", "Empty",       0.2f,  1, { 0, 0, 0, 0, 0, 0, 0, 0 }, 1, 0.70f, false },
        { "8875a11f", "Techno 1",    0.0f,  1, { 3, 3, 0, 0, 3, 1, 3, 2 }, 1, 0.70f, true },
        { "57999842", "Techno 2",    0.0f,  1, { 3, 3, 0, 0, 3, 1, 3, 2 }, 1, 0.71f, true },
        { "db50a860", "Rock 1",      0.0f,  1, { 2, 2, 3, 3, 1, 3, 1, 1 }, 1, 0.72f, false },
        { "6bd71747", "Rock 2",      0.0f,  1, { 2, 2, 3, 3, 1, 3, 1, 1 }, 1, 0.71f, false },
        { "01b5fc95", "Rock 3",      0.0f,  1, { 2, 2, 3, 3, 1, 3, 1, 1 }, 1, 0.71f, false },
        { "c8935403", "Hip Hop 1",   0.3f,  1, { 1, 0, 2, 0, 2, 0, 2, 2 }, 1, 0.71f, true },
        { "e926f751", "Hip Hop 2",   0.0f,  1, { 1, 0, 2, 0, 2, 0, 2, 2 }, 1, 0.71f, true },
        { "2c82b9d7", "House 1",     0.1f,  1, { 0, 1, 1, 1, 0, 1, 3, 0 }, 1, 0.72f, true },
        { "12c0298b", "House 2",     0.22f, 1, { 0, 1, 1, 1, 0, 1, 3, 0 }, 1, 0.73f, true },
        { "289fe657", "Latin 1",     0.0f,  1, { 2, 1, 3, 1, 0, 3, 3, 0 }, 1, 0.68f, false },
        { "b221265e", "Latin 2",     0.0f,  1, { 2, 1, 3, 1, 0, 3, 3, 0 }, 1, 0.70f, false },
        { "995f1d09", "Funk",        0.15f, 1, { 2, 0, 3, 1, 0, 3, 1, 0 }, 1, 0.70f, true },
        { "466bcc93", "Reggae",      0.2f,  1, { 2, 0, 3, 2, 0, 3, 2, 0 }, 1, 0.73f, true },
        { "b9d24eb6", "Jazz",        0.6f,  2, { 0, 1, 3, 2, 0, 3, 2, 3 }, 2, 0.95f, false },
        { "ca30e3ca", "Drum & Bass", 0.1f,  1, { 3, 3, 0, 0, 2, 1, 2, 2 }, 1, 0.74f, true },
        { "116f2ebd", "Afrobeat",    0.1f,  1, { 2, 1, 3, 1, 0, 3, 3, 0 }, 1, 0.69f, true },
        { "a42378c2", "Breakbeat",   0.12f, 1, { 2, 2, 3, 3, 1, 3, 1, 1 }, 1, 0.71f, true },
        { "bc2c8341", "Disco",       0.05f, 1, { 0, 1, 1, 1, 0, 1, 3, 0 }, 1, 0.68f, true },
        { "7e41d9a3", "Trap",        0.05f, 1, { 1, 0, 2, 0, 2, 0, 2, 2 }, 1, 0.72f, true },
        { "5cf02b88", "Lo-fi",       0.55f, 1, { 0, 1, 3, 2, 0, 3, 2, 3 }, 1, 0.84f, false },
    };

    // The table pins the first 22 presets; the groove presets follow them, then the two that
    // show the sound shaping off.
    constexpr int numPinned = 22;
    // Total of system presets: the 22 pinned rows, the two groove presets checked in the last
    // test, and two more. numSystemPresets must equal it.
    constexpr int numSystem = 26;
    // MIDI note that each lane's midiNote parameter holds in every pinned preset, indexed by lane.
    // Lane 7's note 49 is also checked after applying, through drumcymbalmidinote.
    constexpr int laneMidiNotes[numLanes] = { 36, 38, 39, 42, 46, 45, 37, 49 };

    // Only indices 0 and 1 are non-genre. That choice decides whether a preset has velocities,
    // four scenes instead of one, and the drumarrangeron parameter.
    bool isGenre (int index) { return index >= 2; }

    // Shape of an id made by the store: exactly eight lowercase hex digits. Uppercase fails, so
    // "A1B2C3D4" would not pass.
    bool isProgramId (const juce::String& id)
    {
        return id.length() == 8 && id.containsOnly ("0123456789abcdef");
    }

    // Reads a parameter's plain value, not its normalised 0..1 form. The id must exist, because
    // the returned pointer is used unchecked.
    float raw (const TindraAudioProcessor& p, const juce::String& id)
    {
        return p.parameters.getRawParameterValue (id)->load();
    }

    // Sets a parameter from a plain value. convertTo0to1 maps it into the normalised range that
    // setValueNotifyingHost expects, so drumrate 2 lands at its normalised position rather than
    // being clamped as 2.0.
    void setParam (TindraAudioProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // Serialises the whole captured state as one line of JSON with up to 15 decimal places, so two
    // states can be compared as plain strings.
    juce::String stateText (const TindraAudioProcessor& p)
    {
        return juce::JSON::toString (p.captureState(), false, 15);
    }

    // Lists an object's property names in stored order. Joined with spaces, the result checks both
    // the set of keys and their order. A value that is not an object gives an empty list.
    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;
        if (auto* o = object.getDynamicObject())
            for (const auto& property : o->getProperties())
                keys.add (property.name.toString());
        return keys;
    }

    /** Element i of an array, or void: the framework's var indexing does not check its bounds. */
    juce::var at (const juce::var& array, int i)
    {
        // getArray gives null for anything that is not an array, so nested calls like at (at (x,
        // s), l) return void rather than indexing past an array's end.
        const auto* a = array.getArray();
        return a != nullptr && i >= 0 && i < a->size() ? a->getReference (i) : juce::var();
    }

    juce::StringArray tokens (const juce::var& text)
    {
        // Splits a comma-separated step string such as "1,0,0,1" into tokens, with no quote
        // characters treated specially.
        return juce::StringArray::fromTokens (text.toString(), ",", {});
    }

    /** Lowers the size limit for files this process writes, so that a write fails part-way even for root. */
    class FileSizeLimit
    {
    public:
        // stdio buffers are flushed first so pending output is written before the limit applies.
        // SIGXFSZ is ignored so an oversized write fails with an error instead of ending the
        // process. Only the soft limit rlim_cur is lowered; the hard limit stays.
        explicit FileSizeLimit (rlim_t bytes)
        {
            std::fflush (nullptr);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            getrlimit (RLIMIT_FSIZE, &previous);
            auto lowered = previous;
            lowered.rlim_cur = bytes;
            active = setrlimit (RLIMIT_FSIZE, &lowered) == 0;
        }

        // Restores the saved limits, then the earlier SIGXFSZ handler, so writes after this scope
        // run under the old rules again.
        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        // False when setrlimit failed; the test then makes no writes under the limit and skips.
        bool active = false;

    private:
        // Limits read by getrlimit at construction and put back by the destructor.
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };

    // Fixture shared by every test here. SetUp checks that the store's user file lies under
    // XDG_CONFIG_HOME. SetUp and TearDown both delete the folder two levels above that file, so
    // each test starts with no user file.
    class PresetStoreTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Never touch a real user's presets: the test runner points the config folder at a temp dir.
            const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
            // A fatal assertion in SetUp skips the test body and the recursive delete below. Both
            // run only once the path is confirmed to be under the temp config folder.
            ASSERT_NE (configHome, nullptr);
            ASSERT_TRUE (userFile().isAChildOf (juce::File (configHome)));
            ASSERT_EQ (userFile().getFileName(), "UserPresets.json");
            // Clears what earlier tests left, including backup copies and probe files.
            companyFolder().deleteRecursively();
        }

        void TearDown() override { companyFolder().deleteRecursively(); }

        // The path comes from the store itself, so the tests follow wherever the store reads and
        // writes.
        static juce::File userFile() { return PresetStore::getUserPresetsFile(); }
        // Grandparent of UserPresets.json; everything under it is removed before and after each
        // test.
        static juce::File companyFolder() { return userFile().getParentDirectory().getParentDirectory(); }

        static void writeUserFile (const juce::String& text)
        {
            // A fatal assertion inside this void helper returns only from the helper; the calling
            // test keeps running and must detect a missing file on its own.
            ASSERT_TRUE (userFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (userFile().replaceWithText (text));
        }

        /** The "presets" array of the user file; void when the file is missing or not in that form. */
        static juce::var userFilePresets()
        {
            juce::var document;
            // A parse failure, or a missing file read as empty text, makes the helper return void.
            if (juce::JSON::parse (userFile().loadFileAsString(), document).failed())
                return {};
            // A root that is a bare array or lacks the key yields void here, because var's name
            // lookup only reads object properties.
            return document["presets"];
        }

        // The store keeps system presets first, so the user entries are everything after
        // numSystemPresets. The vector is a copy, so it does not follow later changes to the
        // store.
        static std::vector<PresetEntry> userEntries (const TindraAudioProcessor& p)
        {
            const auto& all = p.presetStore.getPresets();
            return { all.begin() + p.presetStore.numSystemPresets, all.end() };
        }
    };
}

//==============================================================================
TEST_F (PresetStoreTest, systemPresetsComeFirstInTheirFixedOrder)
{
    TindraAudioProcessor p;
    const auto& list = p.presetStore.getPresets();

    ASSERT_EQ (list.size(), (size_t) numSystem);
    EXPECT_EQ (p.presetStore.numSystemPresets, numSystem);

    // Only the 22 pinned entries are checked by id and name here; the two grooves are covered by
    // the last test.
    for (int i = 0; i < numPinned; ++i)
    {
        EXPECT_EQ (list[(size_t) i].id, systemPresetTable[i].id) << i;
        EXPECT_EQ (list[(size_t) i].name, systemPresetTable[i].name) << i;
        EXPECT_TRUE (list[(size_t) i].isSystem);
        EXPECT_EQ (list[(size_t) i].description, "");
    }

    // Row 0's id must equal the store's DefaultPresetId constant.
    EXPECT_EQ (list[0].id, PresetStore::DefaultPresetId);
    EXPECT_FALSE (userFile().exists());   // reading never creates the user file
}

TEST_F (PresetStoreTest, systemPresetResourceHoldsWhatEachPresetPromises)
{
    TindraAudioProcessor p;
    const auto& list = p.presetStore.getPresets();
    ASSERT_EQ (list.size(), (size_t) numSystem);

    // Collects each preset's patterns and velocities serialised together. If every pinned preset
    // adds a new string, no two of them share a body.
    std::set<juce::String> bodies;

    for (int i = 0; i < numPinned; ++i)
    {
        const auto& row = systemPresetTable[i];
        const auto& preset = list[(size_t) i].presetData;
        SCOPED_TRACE (row.name);

        // The key order is checked exactly. Genre presets put velocities between patterns and
        // sampleIndices, and chokeHats comes last only when the row says so. For Default the
        // expected string is "id name description version params patterns sampleIndices starModes
        // chain".
        juce::StringArray expectedKeys { "id", "name", "description", "version", "params", "patterns" };
        if (isGenre (i))
            expectedKeys.add ("velocities");
        expectedKeys.addArray ({ "sampleIndices", "starModes", "chain" });
        if (row.chokeHats)
            expectedKeys.add ("chokeHats");
        EXPECT_EQ (keysOf (preset).joinIntoString (" "), expectedKeys.joinIntoString (" "));
        EXPECT_EQ ((int) preset["version"], 1);

        // Parameters: the same everywhere but for swing, rate and the arranger switch.
        const auto& params = preset["params"];
        const auto ids = keysOf (params);
        // Genre presets hold 80 parameters and Default and Empty hold 79; the difference is
        // drumarrangeron.
        EXPECT_EQ (ids.size(), isGenre (i) ? 80 : 79);
        // These four parameter ids must never be stored in a preset.
        for (const char* skipped : { "drumscene", "drummidiin", "drummidiout", "drumsoundout" })
            EXPECT_FALSE (ids.contains (skipped));
        EXPECT_EQ (ids.contains ("drumarrangeron"), isGenre (i));
        if (isGenre (i))
        {
            EXPECT_TRUE (params["drumarrangeron"].isBool() && (bool) params["drumarrangeron"]);
        }

        // The rate must be stored as a JSON integer, not as a float like 1.0.
        EXPECT_TRUE (params["drumrate"].isInt());
        EXPECT_EQ ((int) params["drumrate"], row.rate);
        EXPECT_NEAR ((double) params["drumswing"], row.swing, 1.0e-6);
        EXPECT_EQ ((double) params["drummastervol"], 1.0);
        for (const char* id : { "drummastercomp", "drummastereqlow", "drummastereqmid", "drummastereqhigh" })
            EXPECT_EQ ((double) params[id], 0.0) << id;

        for (int l = 0; l < numLanes; ++l)
        {
            // laneParamId builds a lane's parameter id. toRawUTF8 turns it into the property name
            // that var's operator[] looks up.
            auto id = [l] (LaneParam lp) { return laneParamId (l, lp); };
            EXPECT_NEAR ((double) params[id (LaneParam::vol).toRawUTF8()], row.laneVolume, 1.0e-6);
            EXPECT_EQ ((double) params[id (LaneParam::pan).toRawUTF8()], 0.0);
            EXPECT_TRUE (params[id (LaneParam::mute).toRawUTF8()].isBool());
            EXPECT_FALSE ((bool) params[id (LaneParam::mute).toRawUTF8()]);
            EXPECT_TRUE (params[id (LaneParam::solo).toRawUTF8()].isBool());
            EXPECT_FALSE ((bool) params[id (LaneParam::solo).toRawUTF8()]);
            for (auto eq : { LaneParam::eqLow, LaneParam::eqMid, LaneParam::eqHigh })
                EXPECT_EQ ((double) params[id (eq).toRawUTF8()], 0.0);
            EXPECT_TRUE (params[id (LaneParam::midiCh).toRawUTF8()].isInt());
            // Every lane sends on MIDI channel 10 in every pinned preset.
            EXPECT_EQ ((int) params[id (LaneParam::midiCh).toRawUTF8()], 10);
            EXPECT_EQ ((int) params[id (LaneParam::midiNote).toRawUTF8()], laneMidiNotes[l]);
        }

        // These size checks are fatal, so the indexing by lane below never runs past either array.
        ASSERT_EQ (preset["sampleIndices"].size(), numLanes);
        ASSERT_EQ (preset["starModes"].size(), numLanes);
        for (int l = 0; l < numLanes; ++l)
        {
            EXPECT_TRUE (preset["sampleIndices"][l].isInt());
            EXPECT_EQ ((int) preset["sampleIndices"][l], row.sampleIndices[(size_t) l]) << "lane " << l;
            EXPECT_TRUE (preset["starModes"][l].isBool());
            EXPECT_FALSE ((bool) preset["starModes"][l]);
        }

        // Patterns: one scene for Default and Empty, four for every genre; 16 values of 0 or 1 per lane.
        const int scenes = isGenre (i) ? 4 : 1;
        ASSERT_EQ (preset["patterns"].size(), scenes);
        if (isGenre (i))
        {
            ASSERT_EQ (preset["velocities"].size(), scenes);
        }

        for (int s = 0; s < scenes; ++s)
        {
            ASSERT_EQ (preset["patterns"][s].size(), numLanes);
            // Counts lit steps over all lanes of one scene, for the silence check after the lane
            // loop.
            int hits = 0;
            for (int l = 0; l < numLanes; ++l)
            {
                const auto steps = tokens (preset["patterns"][s][l]);
                ASSERT_EQ (steps.size(), 16) << "scene " << s << " lane " << l;
                for (const auto& t : steps)
                {
                    EXPECT_TRUE (t == "0" || t == "1") << t;
                    hits += t == "1" ? 1 : 0;
                }

                if (! isGenre (i))
                {
                    // Default's first lane is lit on steps 0, 4, 8 and 12. Every other lane of
                    // Default, and every lane of Empty, is all zeros.
                    const auto expected = i == 0 && l == 0 ? "1,0,0,0,1,0,0,0,1,0,0,0,1,0,0,0" : "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
                    EXPECT_EQ (preset["patterns"][s][l].toString(), expected);
                    continue;
                }

                ASSERT_EQ (preset["velocities"][s].size(), numLanes);
                const auto volumes = tokens (preset["velocities"][s][l]);
                ASSERT_EQ (volumes.size(), 16) << "scene " << s << " lane " << l;
                for (const auto& v : volumes)
                {
                    // Each volume must be a decimal with at least one digit before a single point
                    // and at least one after it, such as "0.9" or "1.0". "1", ".5" and "1." all
                    // fail.
                    EXPECT_TRUE (v.containsOnly ("0123456789.") && v.indexOfChar ('.') > 0
                                 && v.indexOfChar ('.') == v.lastIndexOfChar ('.') && ! v.endsWith (".")) << v;
                    EXPECT_GE (v.getDoubleValue(), 0.0) << v;
                    EXPECT_LE (v.getDoubleValue(), 1.0) << v;
                }
            }
            if (isGenre (i))
            {
                // Every scene of a genre preset needs at least one lit step.
                EXPECT_GT (hits, 0) << "scene " << s << " is silent";
            }
        }

        // The chain: one bar of scene 0 for Default and Empty; scenes 0..3 in order for the genres.
        const auto& chain = preset["chain"];
        ASSERT_EQ (chain.size(), scenes);
        for (int j = 0; j < scenes; ++j)
        {
            // Each chain entry holds exactly the keys scene and bars, in that order.
            EXPECT_EQ (keysOf (chain[j]).joinIntoString (" "), "scene bars");
            EXPECT_EQ ((int) chain[j]["scene"], j);
            EXPECT_EQ ((int) chain[j]["bars"], row.bars);
        }

        bodies.insert (juce::JSON::toString (preset["patterns"], true) + juce::JSON::toString (preset["velocities"], true));
    }

    // Each of the 22 presets adds one body, so any shared pair leaves fewer than 22.
    EXPECT_EQ (bodies.size(), (size_t) numPinned) << "two system presets share their patterns and volumes";

    // The stored resource is plain ASCII with the single root key "presets".
    const juce::File source (juce::String (TINDRA_SOURCE_DIR) + "/resources/SystemPresets.json");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (source.loadFileAsData (bytes));
    // Every byte of the file must be below 0x80, so plain 7-bit ASCII. The first byte that fails
    // ends the test at once.
    for (size_t n = 0; n < bytes.getSize(); ++n)
        ASSERT_LT ((unsigned char) bytes[n], 0x80) << "byte " << n;
    EXPECT_EQ (keysOf (juce::JSON::parse (source)).joinIntoString (" "), "presets");
}

TEST_F (PresetStoreTest, technoOneMatchesItsPublishedPattern)
{
    // x = on, . = off; lanes kick, snare, clap, closed hat, open hat. Tom, perc and cymbal stay empty.
    const char* steps[4][5] = {
        { "x...x...x...x...", "................", "....x.......x...", "xxxxxxxxxxxxxxxx", "..x...x...x...x." },
        { "x...x...x...x...", "................", "....x.......x...", "xxxxxxxxxxxxxxxx", "..x...x...x...x." },
        { "x...x...x...x..x", "................", "....x.......x...", "xxxxxxxxxxxxxxxx", "..x...x...x...x." },
        { "x...x...x...x...", "............xxxx", "....x.......x...", "xxxxxxxxxxxxxxxx", "..x...x...x....." },
    };

    // Expected velocity for scene s, lane l, step k, given for unlit steps too. The closed hat
    // cycles 0.6, 0.35, 0.45, 0.35 by k % 4, so step 5 gives 0.35. Scene 3's snare climbs over
    // steps 12..15 from 0.45 to 0.95.
    auto volume = [] (int s, int l, int k)
    {
        const double snareRoll[4] = { 0.45, 0.6, 0.75, 0.95 };
        const double hats[4] = { 0.6, 0.35, 0.45, 0.35 };
        switch (l)
        {
            // The kick drops to 0.55 only on scene 2, step 15: the extra hit drawn at the end of
            // that scene's kick row.
            case 0: return s == 2 && k == 15 ? 0.55 : 1.0;
            case 1: return s == 3 && k >= 12 ? snareRoll[k - 12] : 1.0;
            case 2: return k == 4 || k == 12 ? 0.9 : 1.0;
            case 3: return hats[k % 4];
            case 4: return k % 4 == 2 ? 0.8 : 1.0;
            default: return 1.0;
        }
    };

    TindraAudioProcessor p;
    // Index 2 is expected to be Techno 1; the name assertion guards that index.
    const auto& preset = p.presetStore.getPresets()[2];
    ASSERT_EQ (preset.name, "Techno 1");

    for (int s = 0; s < 4; ++s)
        for (int l = 0; l < numLanes; ++l)
        {
            // A missing scene or lane gives void and so zero tokens, which fails the size
            // assertion rather than reading past the arrays.
            const auto on = tokens (at (at (preset.presetData["patterns"], s), l));
            const auto volumes = tokens (at (at (preset.presetData["velocities"], s), l));
            ASSERT_EQ (on.size(), 16);
            ASSERT_EQ (volumes.size(), 16);

            juce::String drawn;
            for (const auto& t : on)
                drawn << (t == "1" ? "x" : ".");
            // Lanes 5 to 7 must be entirely off in every scene.
            EXPECT_EQ (drawn, l < 5 ? steps[s][l] : "................") << "scene " << s << " lane " << l;

            // EXPECT_DOUBLE_EQ allows only a few ULPs, so the stored decimals must parse to
            // exactly these constants.
            for (int k = 0; k < 16; ++k)
                EXPECT_DOUBLE_EQ (volumes[k].getDoubleValue(), volume (s, l, k)) << "scene " << s << " lane " << l << " step " << k;
        }
}

TEST_F (PresetStoreTest, applyingEachSystemPresetSetsWhatItHolds)
{
    TindraAudioProcessor p;
    auto& e = p.engine;
    // Set once before the loop and expected to still be true after every apply, so no pinned
    // preset changes it.
    e.polyrhythm = true;

    for (int i = 0; i < numPinned; ++i)
    {
        const auto& row = systemPresetTable[i];
        SCOPED_TRACE (row.name);

        // Fills every scene with marker values that no preset writes: length 4, step count 3, step
        // value 2 and volume 0.5. Any marker that survives shows which parts the apply left alone.
        for (int s = 0; s < numScenes; ++s)
            for (int l = 0; l < numLanes; ++l)
            {
                e.laneLengths[s][l] = 4;
                e.laneStepCounts[s][l] = 3;
                for (int k = 0; k < maxSteps; ++k)
                {
                    e.steps[s][l][k] = 2;
                    e.stepVolumes[s][l][k] = 0.5f;
                }
            }
        // Adds an extra chain slot. Afterwards chainLength must equal the preset's scene count, so
        // the apply must replace the chain rather than extend it.
        e.insertChainSlot (1, 9, 9);
        // Kick volume and the arranger switch are set away from what the preset holds, so the
        // checks below show that the preset overwrote them.
        setParam (p, "drumkickvol", 0.1f);
        setParam (p, "drumarrangeron", isGenre (i) ? 0.0f : 1.0f);
        // Flipped against the row, so a preset without the chokeHats key must actively switch it
        // off.
        e.chokeHats = ! row.chokeHats;

        ASSERT_TRUE (p.presetStore.applyPresetByIndex (i));
        const auto& preset = p.presetStore.getPresets()[(size_t) i].presetData;
        const int scenes = preset["patterns"].size();

        for (int s = 0; s < numScenes; ++s)
            for (int l = 0; l < numLanes; ++l)
            {
                // Every scene gets 16 steps and length 16, including scenes the preset does not
                // list.
                ASSERT_EQ (e.laneStepCounts[s][l].load(), 16);
                ASSERT_EQ (e.laneLengths[s][l].load(), 16);
                const auto on = tokens (at (at (preset["patterns"], s), l));
                const auto volumes = tokens (at (at (preset["velocities"], s), l));
                for (int k = 0; k < maxSteps; ++k)
                {
                    // Scenes past the preset's own keep marker 2. In listed scenes, steps 0..15
                    // come from the pattern and steps from 16 up to maxSteps are cleared to 0.
                    // Applying Default, scene 0 lane 0 step 4 becomes 1, while scene 1 step 3
                    // stays 2.
                    const int expectedStep = s >= scenes ? 2 : (k < 16 ? on[k].getIntValue() : 0);
                    // Default and Empty set every volume in every scene to 1.0. Genre presets
                    // leave 0.5 in unlisted scenes, take the stored values on steps 0..15 and set
                    // 1.0 beyond them.
                    const float expectedVolume = ! isGenre (i) ? 1.0f
                                               : s >= scenes  ? 0.5f
                                                              : (k < 16 ? (float) volumes[k].getDoubleValue() : 1.0f);
                    ASSERT_EQ (e.steps[s][l][k].load(), expectedStep) << s << "/" << l << "/" << k;
                    ASSERT_FLOAT_EQ (e.stepVolumes[s][l][k].load(), expectedVolume) << s << "/" << l << "/" << k;
                }
            }

        EXPECT_NEAR (raw (p, "drumswing"), row.swing, 1.0e-5f);
        EXPECT_EQ (raw (p, "drumrate"), (float) row.rate);
        EXPECT_EQ (raw (p, "drumarrangeron"), isGenre (i) ? 1.0f : 0.0f);
        // The kick fader moves from 0.1 to the row's shared lane volume.
        EXPECT_NEAR (raw (p, "drumkickvol"), row.laneVolume, 1.0e-6f);
        EXPECT_EQ (raw (p, "drumcymbalmidinote"), 49.0f);

        for (int l = 0; l < numLanes; ++l)
        {
            EXPECT_EQ (e.getLaneSampleSlot (l), row.sampleIndices[(size_t) l]);
            EXPECT_FALSE (e.perStepMode[l].load());
        }

        ASSERT_EQ (e.chainLength.load(), scenes);
        for (int j = 0; j < scenes; ++j)
        {
            EXPECT_EQ (e.chain[j].getScene(), j);
            EXPECT_EQ (e.chain[j].getBars(), row.bars);
        }

        EXPECT_TRUE (e.polyrhythm.load());
        EXPECT_EQ (e.chokeHats.load(), row.chokeHats);   // a preset without the key switches it off
        EXPECT_EQ (findStateOutOfRange (p), "");
    }
}

TEST_F (PresetStoreTest, unknownIdsAndIndicesApplyNothing)
{
    TindraAudioProcessor p;
    // A lit step makes the starting state differ from a fresh one, so an unwanted reset would show
    // in the comparison.
    p.engine.steps[0][3][3] = 1;
    const auto before = stateText (p);

    EXPECT_FALSE (p.presetStore.applyPresetById (""));
    EXPECT_FALSE (p.presetStore.applyPresetById ("A1B2C3D4"));   // ids compare case-sensitively
    EXPECT_FALSE (p.presetStore.applyPresetById ("ffffffff"));
    EXPECT_FALSE (p.presetStore.applyPresetByIndex (-1));
    // With no user presets, numSystem is one past the last valid index.
    EXPECT_FALSE (p.presetStore.applyPresetByIndex (numSystem));
    // Identical state text shows that none of the five refused calls changed anything.
    EXPECT_EQ (stateText (p), before);
}

//==============================================================================
TEST_F (PresetStoreTest, userPresetSurvivesSaveUpdateAndDeleteAcrossInstances)
{
    // Instance a changes swing, one step and its volume, a lane's length and step count, the chain
    // and two engine flags, so the saved preset must carry each of these.
    TindraAudioProcessor a;
    setParam (a, "drumswing", 0.33f);
    a.engine.steps[2][3][5] = 1;
    a.engine.stepVolumes[2][3][5] = 0.4f;
    a.engine.laneLengths[1][1] = 6;
    a.engine.laneStepCounts[1][1] = 11;
    a.engine.insertChainSlot (1, 2, 4);
    a.engine.polyrhythm = true;
    a.engine.phaseSync = false;

    // The name has spaces at both ends and non-ASCII UTF-8 text; it must be stored trimmed, with
    // the UTF-8 kept intact.
    const auto id = a.presetStore.saveNewPreset (juce::String::fromUTF8 ("  Gr\xc3\xbc\xc3\x9f Groove \xe2\x9c\x93 "));
    const auto name = juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f Groove \xe2\x9c\x93");
    ASSERT_TRUE (isProgramId (id)) << id;
    ASSERT_EQ (a.presetStore.getPresets().size(), (size_t) numSystem + 1);
    EXPECT_EQ (a.presetStore.numSystemPresets, numSystem);
    EXPECT_EQ (a.presetStore.getPresets().back().id, id);
    EXPECT_EQ (a.presetStore.getPresets().back().name, name);
    EXPECT_FALSE (a.presetStore.getPresets().back().isSystem);

    {
        // b is a fresh instance that can learn of the preset only through the file, so this block
        // shows the save reached the disk.
        TindraAudioProcessor b;
        const auto users = userEntries (b);
        ASSERT_EQ (users.size(), 1u);
        EXPECT_EQ (users[0].id, id);
        EXPECT_EQ (users[0].name, name);
        EXPECT_EQ (users[0].description, "");
        EXPECT_FALSE (users[0].isSystem);

        // b starts with polyrhythm off, so the true value after applying comes from the preset.
        EXPECT_FALSE (b.engine.polyrhythm.load());
        ASSERT_TRUE (b.presetStore.applyPresetById (id));
        // After applying, b's whole state must match a's.
        EXPECT_EQ (stateText (b), stateText (a));
        EXPECT_TRUE (b.engine.polyrhythm.load());
        EXPECT_FALSE (b.engine.phaseSync.load());
    }

    setParam (a, "drumswing", 0.44f);
    // The update trims the new name and stores a's current state, with swing now 0.44, under the
    // same id without adding an entry.
    ASSERT_TRUE (a.presetStore.updatePreset (id, "  Groove 2 "));
    EXPECT_EQ (a.presetStore.getPresets().size(), (size_t) numSystem + 1);

    {
        TindraAudioProcessor c;
        const auto users = userEntries (c);
        ASSERT_EQ (users.size(), 1u);
        EXPECT_EQ (users[0].id, id);
        EXPECT_EQ (users[0].name, "Groove 2");
        // Index numSystem is the first user preset.
        ASSERT_TRUE (c.presetStore.applyPresetByIndex (numSystem));
        EXPECT_FLOAT_EQ (raw (c, "drumswing"), 0.44f);
    }

    ASSERT_TRUE (a.presetStore.deletePreset (id));
    // A second delete of the same id finds nothing and returns false.
    EXPECT_FALSE (a.presetStore.deletePreset (id));
    EXPECT_EQ (a.presetStore.getPresets().size(), (size_t) numSystem);

    TindraAudioProcessor d;
    EXPECT_EQ (d.presetStore.getPresets().size(), (size_t) numSystem);
    // Deleting the last user preset leaves the file in place with an empty presets array.
    const auto presets = userFilePresets();
    ASSERT_TRUE (presets.isArray());
    EXPECT_EQ (presets.size(), 0);
}

TEST_F (PresetStoreTest, userFileIsCrLfJsonWithIdentityFirstAndKeepsUnknownKeys)
{
    // A hand-written entry with its keys in scrambled order, plus the unknown keys custom and
    // extra, which the store must keep when it rewrites the file.
    writeUserFile (R"({"presets": [{"custom": {"x": [1, 2]}, "name": "Old", "params": {"drumswing": 0.5},
                                    "description": "kept notes", "id": "0000abcd", "extra": "text"}]})");
    TindraAudioProcessor p;
    ASSERT_EQ (userEntries (p).size(), 1u);
    EXPECT_EQ (userEntries (p)[0].description, "kept notes");

    // Saving a new preset rewrites the whole file, old entry included.
    ASSERT_NE (p.presetStore.saveNewPreset ("New"), "");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (userFile().loadFileAsData (bytes));
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    ASSERT_GT (bytes.getSize(), 3u);
    // The first byte must be '{', so the file starts without a byte-order mark.
    EXPECT_EQ (bytes[0], '{');   // no byte-order mark

    const auto* bytes8 = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    int lineBreaks = 0;
    // Every LF must follow a CR and every CR must precede an LF, so the whole file uses CRLF line
    // ends.
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes8[i] == '\n')
        {
            ++lineBreaks;
            ASSERT_TRUE (i > 0 && bytes8[i - 1] == '\r') << "bare LF at " << i;
        }
        if (bytes8[i] == '\r')
        {
            ASSERT_TRUE (i + 1 < size && bytes8[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    // More than 100 line breaks shows the file is written indented over many lines.
    EXPECT_GT (lineBreaks, 100);   // multi-line, not one line

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (text, document).wasOk());
    EXPECT_EQ (keysOf (document).joinIntoString (" "), "presets");
    const auto& presets = document["presets"];
    ASSERT_EQ (presets.size(), 2);

    // On rewrite, id, name and description move to the front. The remaining keys keep their
    // original relative order, custom then params then extra, and nested unknown values come back
    // unchanged.
    EXPECT_EQ (keysOf (presets[0]).joinIntoString (" "), "id name description custom params extra");
    EXPECT_EQ (presets[0]["description"].toString(), "kept notes");
    EXPECT_EQ (juce::JSON::toString (presets[0]["custom"], true), "{\"x\": [1, 2]}");
    EXPECT_EQ (presets[0]["extra"].toString(), "text");

    // The full key order of a freshly saved preset, which holds more keys than the pinned system
    // presets.
    EXPECT_EQ (keysOf (presets[1]).joinIntoString (" "),
               "id name description version params patterns velocities sampleIndices starModes "
               "laneStepsPerScene laneLengthsPerScene polymeterOn polyPhaseSync samplePaths chain chokeHats");
    EXPECT_EQ (presets[1]["name"].toString(), "New");
    EXPECT_EQ (presets[1]["description"].toString(), "");
    EXPECT_EQ (keysOf (presets[1]["params"]).size(), 112);   // 80 of the strips and globals, 32 shaping
}

TEST_F (PresetStoreTest, bareArrayFilesAndOddEntriesAreRead)
{
    // The root is a bare array instead of an object with "presets", and its eleven elements mix
    // usable entries with entries the store must drop.
    writeUserFile (R"([
        {"name": "No Id", "params": {"drumswing": 0.61}},
        {"id": "", "name": "Empty Id"},
        {"id": "0000beef", "name": ""},
        {"id": "0000cafe"},
        5, "text", [], null, [{"id": "0000dead", "name": "Nested"}],
        {"id": 7, "name": ["x"]},
        {"id": "0000f00d", "name": "Kept", "description": "notes"}
    ])");

    TindraAudioProcessor p;
    const auto users = userEntries (p);
    // Three of the eleven elements are kept. Entries with an empty or missing name, non-objects,
    // the nested array and the entry whose name is an array are dropped. "No Id" and "Empty Id"
    // each get a fresh id.
    ASSERT_EQ (users.size(), 3u);
    EXPECT_EQ (users[0].name, "No Id");
    EXPECT_EQ (users[1].name, "Empty Id");
    EXPECT_EQ (users[2].name, "Kept");
    EXPECT_TRUE (isProgramId (users[0].id)) << users[0].id;
    EXPECT_TRUE (isProgramId (users[1].id)) << users[1].id;
    // Each generated id is drawn separately, so the two differ.
    EXPECT_NE (users[0].id, users[1].id);
    EXPECT_EQ (users[2].id, "0000f00d");
    EXPECT_EQ (users[2].description, "notes");

    // An entry that had no id can be applied by its generated id and brings back its swing of
    // 0.61.
    ASSERT_TRUE (p.presetStore.applyPresetById (users[0].id));
    EXPECT_FLOAT_EQ (raw (p, "drumswing"), 0.61f);

    // The ids made while reading reach the file with the next change; dropped entries vanish.
    ASSERT_NE (p.presetStore.saveNewPreset ("Another"), "");
    const auto presets = userFilePresets();
    // Four entries: the three kept from the old file plus "Another".
    ASSERT_EQ (presets.size(), 4);
    EXPECT_EQ (presets[0]["id"].toString(), users[0].id);
    EXPECT_EQ (presets[1]["id"].toString(), users[1].id);
    EXPECT_EQ (presets[2]["id"].toString(), "0000f00d");
    EXPECT_EQ (presets[3]["name"].toString(), "Another");
}

TEST_F (PresetStoreTest, byteOrderMarkAndPlainValuesAsNamesAreRead)
{
    // The text starts with the UTF-8 byte-order mark; the store must read past it. The first entry
    // holds numbers where strings are expected; the second has an array as its name.
    writeUserFile (juce::String::fromUTF8 ("\xef\xbb\xbf") + R"({"presets": [{"id": 1234, "name": 808, "description": 2.5},
                                                                  {"id": "0000beef", "name": ["not", "a", "name"]}]})");
    TindraAudioProcessor p;
    const auto& presets = p.presetStore.getPresets();
    // Only the first entry is kept; the second is dropped because its name is an array.
    ASSERT_EQ ((int) presets.size(), p.presetStore.numSystemPresets + 1);
    // Numbers become their text: 808 gives "808", 1234 gives "1234" and 2.5 gives "2.5". The id
    // "1234" is kept even though it is not eight hex digits.
    EXPECT_EQ (presets.back().name, "808");
    EXPECT_EQ (presets.back().id, "1234");
    EXPECT_EQ (presets.back().description, "2.5");
}

TEST_F (PresetStoreTest, sharedIdsAreDrawnAgainOnRead)
{
    // Three entries share one user id, and a fourth reuses the Default preset's id.
    writeUserFile (R"({"presets": [{"id": "0000abcd", "name": "A"}, {"id": "0000abcd", "name": "B"},
                                   {"id": "a1b2c3d4", "name": "C"}, {"id": "0000abcd", "name": "D"}]})");
    TindraAudioProcessor p;
    const auto users = userEntries (p);
    ASSERT_EQ (users.size(), 4u);
    // The first entry with an id keeps it. Later duplicates, including the one clashing with a
    // system preset, get new ids.
    EXPECT_EQ (users[0].id, "0000abcd");

    std::set<juce::String> ids;
    for (const auto& entry : p.presetStore.getPresets())
        ids.insert (entry.id);
    // A set as large as the list shows that every id is distinct across system and user presets.
    EXPECT_EQ (ids.size(), p.presetStore.getPresets().size());
    for (size_t i = 1; i < users.size(); ++i)
        EXPECT_TRUE (isProgramId (users[i].id)) << users[i].id;

    // Deleting one of them no longer takes the others along, and the system preset is untouched.
    ASSERT_TRUE (p.presetStore.deletePreset ("0000abcd"));
    EXPECT_EQ (userEntries (p).size(), 3u);
    EXPECT_EQ (p.presetStore.getPresets()[0].id, "a1b2c3d4");
    EXPECT_EQ (p.presetStore.getPresets()[0].name, "Default");
}

TEST_F (PresetStoreTest, namesAreTrimmedAndBlankOnesRefused)
{
    TindraAudioProcessor p;
    // Empty or whitespace-only names return an empty id, add no entry and create no file.
    EXPECT_EQ (p.presetStore.saveNewPreset (""), "");
    EXPECT_EQ (p.presetStore.saveNewPreset ("   "), "");
    EXPECT_EQ (p.presetStore.saveNewPreset ("\t\r\n "), "");
    EXPECT_EQ (p.presetStore.getPresets().size(), (size_t) numSystem);
    EXPECT_FALSE (userFile().exists());

    // Names need not be unique; saving the same name twice makes two presets with distinct ids.
    const auto first = p.presetStore.saveNewPreset ("Twice");
    const auto second = p.presetStore.saveNewPreset ("Twice");
    const auto spaced = p.presetStore.saveNewPreset ("\t  Spaced  Out \n");
    ASSERT_TRUE (isProgramId (first));
    ASSERT_TRUE (isProgramId (second));
    EXPECT_NE (first, second);

    const auto users = userEntries (p);
    ASSERT_EQ (users.size(), 3u);
    EXPECT_EQ (users[0].name, "Twice");
    EXPECT_EQ (users[1].name, "Twice");
    // Trimming removes only the ends; the double space inside the name is kept.
    EXPECT_EQ (users[2].name, "Spaced  Out");
    EXPECT_EQ (users[2].id, spaced);
    EXPECT_EQ (userFilePresets().size(), 3);
}

TEST_F (PresetStoreTest, refusedChangesLeaveListsAndFileAlone)
{
    TindraAudioProcessor p;
    // A system preset's id refuses both update and delete.
    EXPECT_FALSE (p.presetStore.updatePreset ("a1b2c3d4", "Mine"));
    EXPECT_FALSE (p.presetStore.deletePreset ("a1b2c3d4"));
    EXPECT_FALSE (p.presetStore.updatePreset ("", "Mine"));
    EXPECT_FALSE (p.presetStore.deletePreset (""));
    EXPECT_FALSE (p.presetStore.updatePreset ("ffffffff", "Mine"));
    EXPECT_FALSE (p.presetStore.deletePreset ("ffffffff"));
    EXPECT_EQ (p.presetStore.getPresets()[0].name, "Default");
    // Refused changes never create the user file.
    EXPECT_FALSE (userFile().exists());

    const auto id = p.presetStore.saveNewPreset ("Mine");
    const auto written = userFile().loadFileAsString();
    // A blank new name is refused as well; the file's text must stay exactly as it was written by
    // the save.
    EXPECT_FALSE (p.presetStore.updatePreset (id, "  "));
    EXPECT_FALSE (p.presetStore.updatePreset ("a1b2c3d4", "Mine"));
    EXPECT_EQ (userEntries (p)[0].name, "Mine");
    EXPECT_EQ (p.presetStore.getPresets().size(), (size_t) numSystem + 1);
    EXPECT_EQ (userFile().loadFileAsString(), written);
}

TEST_F (PresetStoreTest, unreadableUserFileIsKeptAsBackupBeforeTheFirstSave)
{
    // Invalid JSON that also holds the bytes 0xff and 0xfe, which never occur in UTF-8. It is
    // written as raw data, and sizeof minus 1 drops the terminating null.
    const char garbage[] = "{ \"presets\": [ not json \xff\xfe at all";
    ASSERT_TRUE (userFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (userFile().replaceWithData (garbage, sizeof (garbage) - 1));

    TindraAudioProcessor p;
    // An unreadable file yields no user presets.
    EXPECT_EQ (p.presetStore.getPresets().size(), (size_t) numSystem);
    EXPECT_EQ (userFile().getSiblingFile ("UserPresets.json.bak").exists(), false);   // nothing happens on read

    ASSERT_NE (p.presetStore.saveNewPreset ("First"), "");
    const auto backup = userFile().getSiblingFile ("UserPresets.json.bak");
    juce::MemoryBlock kept;
    ASSERT_TRUE (backup.loadFileAsData (kept));
    // The backup holds the original bytes unchanged.
    EXPECT_EQ (kept, juce::MemoryBlock (garbage, sizeof (garbage) - 1));

    auto presets = userFilePresets();
    ASSERT_EQ (presets.size(), 1);
    EXPECT_EQ (presets[0]["name"].toString(), "First");

    // Only the first write keeps a copy.
    ASSERT_NE (p.presetStore.saveNewPreset ("Second"), "");
    // Two files remain, the user file and the single backup; a second backup or a leftover temp
    // file would raise the count.
    EXPECT_EQ (userFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_EQ (userFilePresets().size(), 2);
}

TEST_F (PresetStoreTest, aWriteThatFailsPartWayLeavesThePreviousFileAsItWas)
{
    writeUserFile (R"({"presets": [{"id": "0000abcd", "name": "Old"}]})");
    juce::MemoryBlock before;
    ASSERT_TRUE (userFile().loadFileAsData (before));

    TindraAudioProcessor p;
    juce::String id;
    bool limitBites = false;
    {
        // Permission bits do not stop root, but a file size limit does: the new file (tens of kilobytes) cannot be written.
        FileSizeLimit limit (4096);
        if (limit.active)
        {
            // The probe checks whether this system enforces the limit at all. Its 20000-byte block
            // exceeds 4096, so the write fails only when the limit bites.
            juce::FileOutputStream probe (userFile().getSiblingFile ("probe.bin"));
            const std::vector<char> block (20000, 'x');   // past the stream's buffer: written at once
            limitBites = ! probe.write (block.data(), block.size());
            // The save runs while the limit is still in force; the limit is lifted when this scope
            // ends.
            id = p.presetStore.saveNewPreset ("New");
        }
    }
    // The probe is removed after the limit is restored, whatever happened, so it cannot skew the
    // file count below.
    userFile().getSiblingFile ("probe.bin").deleteFile();
    if (! limitBites)
        GTEST_SKIP() << "file size limits are not enforced here";

    juce::MemoryBlock after;
    ASSERT_TRUE (userFile().loadFileAsData (after));
    // The old file must be byte for byte as it was before the failed save.
    EXPECT_EQ (after, before);
    // A count of 1 also rules out a backup copy.
    EXPECT_EQ (userFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "the temporary file was left behind";

    // The change is kept in memory and reaches the file with the next write that works.
    ASSERT_TRUE (isProgramId (id));
    ASSERT_EQ (userEntries (p).size(), 2u);
    // The preset made during the failed save is still in memory, so this update succeeds and
    // writes both entries.
    ASSERT_TRUE (p.presetStore.updatePreset (id, "Newer"));
    const auto presets = userFilePresets();
    ASSERT_EQ (presets.size(), 2);
    EXPECT_EQ (presets[0]["name"].toString(), "Old");
    EXPECT_EQ (presets[1]["name"].toString(), "Newer");
}

TEST_F (PresetStoreTest, eachInstanceChangesTheFileAsItIsNow)
{
    // Two instances read the same (empty) file; neither save undoes the other's.
    TindraAudioProcessor a, b;
    ASSERT_NE (a.presetStore.saveNewPreset ("From A"), "");
    ASSERT_NE (b.presetStore.saveNewPreset ("From B"), "");

    EXPECT_EQ (userEntries (b).size(), 2u);
    const auto presets = userFilePresets();
    ASSERT_EQ (presets.size(), 2);
    EXPECT_EQ (presets[0]["name"].toString(), "From A");
    EXPECT_EQ (presets[1]["name"].toString(), "From B");
}

TEST_F (PresetStoreTest, theGroovePresetsFollowThePinnedOnesAndShowOffTheStepTools)
{
    TindraAudioProcessor p;
    const auto& list = p.presetStore.getPresets();
    ASSERT_EQ (list.size(), (size_t) numSystem);

    // Each groove preset is paired with the step attribute it is meant to show.
    struct Groove { const char* id; const char* name; StepAttribute shown; };
    const Groove grooves[] = { { "3fa9c2d1", "Trap Rolls", StepAttribute::repeats },
                               { "9b7e4a60", "Broken Beat", StepAttribute::nudge } };
    for (int g = 0; g < 2; ++g)
    {
        // The grooves sit right after the pinned presets, at indices 22 and 23.
        const auto& entry = list[(size_t) (numPinned + g)];
        SCOPED_TRACE (grooves[g].name);
        EXPECT_EQ (entry.id, grooves[g].id);
        EXPECT_EQ (entry.name, grooves[g].name);
        EXPECT_TRUE (entry.isSystem);
        // infoOf (attribute).key names the JSON property that holds that attribute's values.
        EXPECT_TRUE (entry.presetData.hasProperty (infoOf (grooves[g].shown).key));
        EXPECT_TRUE (entry.presetData.hasProperty ("chances"));

        // Applied, the lit steps carry attributes other than the defaults.
        ASSERT_TRUE (p.presetStore.applyPresetById (entry.id));
        int shaped = 0, chancy = 0;
        // Over the lit steps of four scenes, all lanes and 16 steps, counts those whose shown
        // attribute differs from its default and those whose chance is below 100.
        for (int s = 0; s < 4; ++s)
            for (int l = 0; l < numLanes; ++l)
                for (int k = 0; k < 16; ++k)
                    if (p.engine.steps[s][l][k].load() != 0)
                    {
                        const auto& info = infoOf (grooves[g].shown);
                        shaped += p.engine.patterns.getStepAttribute (s, l, k, grooves[g].shown) != info.defaultValue ? 1 : 0;
                        chancy += p.engine.patterns.getStepAttribute (s, l, k, StepAttribute::chance) < 100 ? 1 : 0;
                    }
        // At least 8 lit steps must carry the shown attribute and at least 3 a lowered chance.
        EXPECT_GE (shaped, 8);
        EXPECT_GE (chancy, 3);
    }
}
