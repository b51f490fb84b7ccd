// Saving and restoring the musical state as one JSON object.

#include "engine/TindraAudioProcessor.h"
#include "engine/ParameterLayout.h"
#include "engine/SwitchTable.h"
#include "presets/JsonGuard.h"

#include <optional>
#include <vector>

namespace tindra
{

namespace
{
    /** The parameter IDs a state holds, in the order it writes them. */
    juce::StringArray stateParameterIds()
    {
        juce::StringArray ids { ParamIds::rate, ParamIds::swing, ParamIds::arrangerOn, ParamIds::masterVol,
                                ParamIds::masterComp, ParamIds::masterEqLow, ParamIds::masterEqMid, ParamIds::masterEqHigh };
        // The channel strips lane by lane, then the sound shaping lane by lane (the host order).
        for (int l = 0; l < numLanes; ++l)
            for (int p = 0; p < numStripParams; ++p)
                ids.add (laneParamId (l, static_cast<LaneParam> (p)));
        for (int l = 0; l < numLanes; ++l)
            for (int p = numStripParams; p < numLaneParams; ++p)
                ids.add (laneParamId (l, static_cast<LaneParam> (p)));
        return ids;
    }

    /** A JSON value as a double, or nothing when it holds no finite number. */
    std::optional<double> numberOf (const juce::var& v)
    {
        if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isString()))
            return std::nullopt;
        const double d = v.isString() ? readUntrustedDouble (v.toString()) : (double) v;
        if (! std::isfinite (d))
            return std::nullopt;
        return d;
    }

    /** A JSON value as an int, saturated; 0 when it holds no number. */
    int intOf (const juce::var& v)
    {
        const double d = numberOf (v).value_or (0.0);
        return (int) juce::jlimit (-2147483647.0, 2147483647.0, d);
    }

    /** A text's leading integer, read like String::getIntValue but saturated:
        that one negates -2147483648 and so overflows. */
    int leadingIntegerOf (const juce::String& token)
    {
        auto c = token.getCharPointer().findEndOfWhitespace();
        const bool negative = *c == '-';
        if (negative)
            ++c;

        juce::int64 magnitude = 0;
        for (; *c >= '0' && *c <= '9'; ++c)
            magnitude = juce::jmin (magnitude * 10 + (juce::int64) (*c - '0'), (juce::int64) 1 << 32);

        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(),
                                   negative ? -magnitude : magnitude);
    }

    /** A JSON value's truth: a text is true when it reads as a non-zero integer, "true" or
        "yes", as the framework reads it (whose own reading overflows on the lowest int). */
    bool truthOf (const juce::var& v)
    {
        if (! v.isString())
            return (bool) v;

        const auto text = v.toString().trim();
        return leadingIntegerOf (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }

    /** The routing (the three switches and the MIDI In channel) is never part of a preset; a
        host's saved state holds it under "routing", after everything else, so that a project
        comes back routed as it was saved. */
    juce::var captureRouting (const TindraAudioProcessor& processor)
    {
        auto* routing = new juce::DynamicObject();
        for (const auto* id : routingParameterIds)
            routing->setProperty (id, processor.parameters.getRawParameterValue (id)->load() >= 0.5f);
        routing->setProperty ("midiInChannel", processor.midiInChannel.load());
        return juce::var (routing);
    }

    /** Sets each routing switch that the object holds as a JSON boolean, and the MIDI In channel
        when it holds a whole number from 0 (Omni) to 16. Anything else (no object, an entry
        missing, of another type or out of range) leaves that part of the routing as it is. */
    void applyRouting (TindraAudioProcessor& processor, const juce::var& routing)
    {
        // The framework's var reports arrays as objects too; only a real JSON object counts.
        if (routing.getDynamicObject() == nullptr)
            return;

        for (const auto* id : routingParameterIds)
        {
            const auto& value = routing.getProperty (id, {});
            if (auto* parameter = processor.parameters.getParameter (id); parameter != nullptr && value.isBool())
                parameter->setValueNotifyingHost ((bool) value ? 1.0f : 0.0f);
        }

        const auto& channel = routing.getProperty ("midiInChannel", {});
        if (channel.isInt() || channel.isInt64() || channel.isDouble())
        {
            const auto number = (double) channel;
            if (number >= 0.0 && number <= 16.0 && number == std::floor (number))
                processor.midiInChannel.store ((int) number);
        }
    }

    /** A state written by a later version of Tindra, which this build cannot know how to read. */
    bool isFromNewerVersion (const juce::var& state)
    {
        const auto& version = state.getProperty ("version", {});
        return (version.isInt() || version.isInt64() || version.isDouble())
            && (double) version > (double) TindraAudioProcessor::stateVersion;
    }

    /** Volume with exactly three decimals, rounded half up. */
    juce::String velocityText (float v)
    {
        // A tiny allowance keeps values such as 0.1235, stored as 0.12349999, rounding up.
        const double scaled = juce::jlimit (-1.0e9, 1.0e9, (double) v * 1000.0);
        const auto rounded = (long long) std::floor (scaled + 0.5 + 1.0e-4);
        const auto magnitude = rounded < 0 ? -rounded : rounded;
        return juce::String (rounded < 0 ? "-" : "") + juce::String (magnitude / 1000) + "."
            + juce::String (magnitude % 1000).paddedLeft ('0', 3);
    }

    juce::var arrayOf (juce::Array<juce::var>&& items) { return juce::var (std::move (items)); }

    //==========================================================================
    // Writing a state

    juce::var captureParameters (const juce::AudioProcessorValueTreeState& parameters)
    {
        auto* params = new juce::DynamicObject();
        for (const auto& id : stateParameterIds())
        {
            auto* parameter = parameters.getParameter (id);
            const float value = parameters.getRawParameterValue (id)->load();

            if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
                params->setProperty (id, value >= 0.5f);
            else if (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)
                params->setProperty (id, juce::roundToInt (value));
            else if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
                params->setProperty (id, (int) value);
            else
                params->setProperty (id, (double) value);
        }
        return juce::var (params);
    }

    /** The pattern as a state holds it: per scene, per lane, steps and volumes as texts of 32
        values, step counts and loop lengths as numbers. */
    struct PatternKeys
    {
        juce::var patterns, velocities, stepsPerScene, lengthsPerScene;
        juce::var attributes[numStepAttributes]; // void while every step has the default
    };

    /** An attribute's values in the shape of "velocities", or nothing when all are defaults. */
    juce::var captureAttribute (const std::vector<ScenePattern>& scenes, int a)
    {
        bool used = false;
        juce::Array<juce::var> perScene;
        for (const auto& scene : scenes)
        {
            juce::Array<juce::var> lanes;
            for (int l = 0; l < numLanes; ++l)
            {
                juce::StringArray values;
                for (int k = 0; k < maxSteps; ++k)
                {
                    values.add (juce::String (scene.attributes[a][l][k]));
                    used = used || scene.attributes[a][l][k] != stepAttributeInfo[a].defaultValue;
                }
                lanes.add (values.joinIntoString (","));
            }
            perScene.add (arrayOf (std::move (lanes)));
        }
        return used ? arrayOf (std::move (perScene)) : juce::var();
    }

    /** A text as a whole integer ("12", " -3"), or nothing. */
    std::optional<int> wholeNumberOf (const juce::String& token)
    {
        const auto text = token.trim();
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return std::nullopt;
        return leadingIntegerOf (text);
    }

    PatternKeys capturePatterns (const PatternModel& model)
    {
        std::vector<ScenePattern> scenes;
        for (int s = 0; s < numScenes; ++s)
            scenes.push_back (model.read (s));

        juce::Array<juce::var> patterns, velocities, stepsPerScene, lengthsPerScene;
        for (const auto& scene : scenes)
        {
            juce::Array<juce::var> scenePatterns, sceneVelocities, sceneSteps, sceneLengths;
            for (int l = 0; l < numLanes; ++l)
            {
                juce::StringArray values, volumes;
                for (int k = 0; k < maxSteps; ++k)
                {
                    values.add (juce::String (scene.steps[l][k]));
                    volumes.add (velocityText (scene.volumes[l][k]));
                }
                scenePatterns.add (values.joinIntoString (","));
                sceneVelocities.add (volumes.joinIntoString (","));
                sceneSteps.add (scene.stepCounts[l]);
                sceneLengths.add (scene.lengths[l]);
            }
            patterns.add (arrayOf (std::move (scenePatterns)));
            velocities.add (arrayOf (std::move (sceneVelocities)));
            stepsPerScene.add (arrayOf (std::move (sceneSteps)));
            lengthsPerScene.add (arrayOf (std::move (sceneLengths)));
        }

        PatternKeys keys { arrayOf (std::move (patterns)), arrayOf (std::move (velocities)), arrayOf (std::move (stepsPerScene)), arrayOf (std::move (lengthsPerScene)), {} };
        for (int a = 0; a < numStepAttributes; ++a)
            keys.attributes[a] = captureAttribute (scenes, a);
        return keys;
    }

    void captureLaneSettings (const DrumEngine& engine, juce::DynamicObject& root)
    {
        for (const auto& setting : laneSettings)
        {
            juce::Array<juce::var> values;
            for (int l = 0; l < numLanes; ++l)
            {
                const int value = setting.get (engine, l);
                values.add (setting.isSwitch ? juce::var (value != 0) : juce::var (value));
            }
            root.setProperty (setting.key, arrayOf (std::move (values)));
        }
    }

    void captureSongSwitches (const DrumEngine& engine, juce::DynamicObject& root, bool offWhenMissing)
    {
        for (const auto& songSwitch : songSwitches)
            if (songSwitch.offWhenMissing == offWhenMissing)
                root.setProperty (songSwitch.key, (engine.*(songSwitch.flag)).load());
    }

    juce::var captureSamplePaths (const DrumEngine& engine)
    {
        juce::Array<juce::var> samplePaths;
        for (int l = 0; l < numLanes; ++l)
        {
            juce::Array<juce::var> paths;
            for (int j = 0; j < slotsPerLane; ++j)
                paths.add (engine.getSlotPath (l, j));
            samplePaths.add (arrayOf (std::move (paths)));
        }
        return arrayOf (std::move (samplePaths));
    }

    /** The key under which a host's saved project carries its user sounds, after every other
        key. Each entry: {"lane", "slot", "size" (bytes of the file), "sha256" (of those bytes,
        hex), "data" (the bytes compressed as a zlib stream, in base64)}. */
    constexpr const char* embeddedSoundsKey = "embeddedSounds";

    /** Each user sound a slot holds, lane by lane and slot by slot, until the compressed data
        would pass budget bytes; from there on the sounds stay paths only and are counted in
        leftOut. Void when no slot holds a user sound. */
    juce::var captureEmbeddedSounds (DrumEngine& engine, juce::int64 budget, int& leftOut)
    {
        std::shared_ptr<const SoundFileCopy> copies[numLanes][slotsPerLane];
        {
            // The host may save on a thread of its own while the message thread swaps a slot.
            const juce::ScopedLock lock (engine.sampleLock);
            for (int l = 0; l < numLanes; ++l)
                for (int j = 0; j < slotsPerLane; ++j)
                    if (const auto& slot = engine.sampleSlots[l][j]; ! slot.missing && slot.path.isNotEmpty())
                        copies[l][j] = slot.fileCopy;
        }

        leftOut = 0;
        juce::int64 used = 0;
        juce::Array<juce::var> entries;
        for (int l = 0; l < numLanes; ++l)
            for (int j = 0; j < slotsPerLane; ++j)
            {
                const auto& copy = copies[l][j];
                if (copy == nullptr)
                    continue;

                const auto& compressed = copy->getCompressed();
                if (leftOut > 0 || used + (juce::int64) compressed.getSize() > budget)
                {
                    ++leftOut;
                    continue;
                }
                used += (juce::int64) compressed.getSize();

                auto* entry = new juce::DynamicObject();
                entry->setProperty ("lane", l);
                entry->setProperty ("slot", j);
                entry->setProperty ("size", copy->getOriginalSize());
                entry->setProperty ("sha256", copy->getSha256());
                entry->setProperty ("data", juce::Base64::toBase64 (compressed.getData(), compressed.getSize()));
                entries.add (juce::var (entry));
            }
        return entries.isEmpty() ? juce::var() : arrayOf (std::move (entries));
    }

    juce::var captureChain (const DrumEngine& engine)
    {
        juce::Array<juce::var> chain;
        for (int i = 0; i < juce::jlimit (1, maxChainSlots, engine.chainLength.load()); ++i)
        {
            auto* slot = new juce::DynamicObject();
            slot->setProperty ("scene", engine.chain[i].getScene());
            slot->setProperty ("bars", engine.chain[i].getBars());
            chain.add (juce::var (slot));
        }
        return arrayOf (std::move (chain));
    }

    //==========================================================================
    // Reading a state

    /** Every parameter the state's "params" names, except those outside the musical state;
        a state without the arranger switch leaves the arranger off. */
    void applyParameters (juce::AudioProcessorValueTreeState& parameters, const juce::var& state)
    {
        auto setParameter = [&parameters] (const juce::String& id, float value) {
            if (auto* parameter = parameters.getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };

        setParameter (ParamIds::arrangerOn, 0.0f);

        // A state made before sounds could be shaped plays them as recorded.
        auto* params = state.getProperty ("params", {}).getDynamicObject();
        for (int l = 0; l < numLanes; ++l)
            for (int p = numStripParams; p < numLaneParams; ++p)
            {
                const auto id = laneParamId (l, static_cast<LaneParam> (p));
                if (params == nullptr || ! params->hasProperty (id))
                    setParameter (id, laneParamDefault (l, static_cast<LaneParam> (p)));
            }

        if (params == nullptr)
            return;

        for (const auto& property : params->getProperties())
        {
            const auto id = property.name.toString();
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id));
            if (isOutsideMusicalState (id) || parameter == nullptr)
                continue;

            if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
                setParameter (id, truthOf (property.value) ? 1.0f : 0.0f);
            else if (auto number = numberOf (property.value))
            {
                const bool integral = dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr
                    || dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
                const double clamped = juce::jlimit (-1.0e6, 1.0e6, *number);
                setParameter (id, integral ? (float) (int) clamped : (float) clamped);
            }
        }
    }

    /** Steps and step volumes (scenes and lanes the state leaves out keep theirs), and every
        lane's step count and loop length, read with the older one-per-lane keys too. */
    void applyPatterns (PatternModel& model, const juce::var& state)
    {
        std::vector<ScenePattern> scenes;
        for (int s = 0; s < numScenes; ++s)
            scenes.push_back (model.read (s));

        auto forEachLaneString = [] (const juce::var& value, auto&& use) {
            if (const auto* sceneArray = value.getArray())
                for (int s = 0; s < juce::jmin (sceneArray->size(), numScenes); ++s)
                    if (const auto* laneArray = sceneArray->getReference (s).getArray())
                        for (int l = 0; l < juce::jmin (laneArray->size(), numLanes); ++l)
                            use (s, l, juce::StringArray::fromTokens (laneArray->getReference (l).toString(), ",", {}));
        };

        forEachLaneString (state.getProperty ("patterns", {}), [&] (int s, int l, const juce::StringArray& tokens) {
            for (int k = 0; k < maxSteps; ++k)
                scenes[(size_t) s].steps[l][k] = k < tokens.size() ? leadingIntegerOf (tokens[k]) : 0;
        });

        const auto& velocities = state.getProperty ("velocities", {});
        if (velocities.isArray())
        {
            forEachLaneString (velocities, [&] (int s, int l, const juce::StringArray& tokens) {
                for (int k = 0; k < maxSteps; ++k)
                {
                    // Values no float can hold read as full volume, like infinities and NaN
                    // (narrowing them would be undefined).
                    const double v = k < tokens.size() ? readUntrustedDouble (tokens[k]) : 1.0;
                    scenes[(size_t) s].volumes[l][k] = std::abs (v) <= std::numeric_limits<float>::max() ? (float) v : 1.0f;
                }
            });
        }
        else
        {
            for (auto& scene : scenes)
                for (auto& lane : scene.volumes)
                    std::fill (std::begin (lane), std::end (lane), 1.0f);
        }

        int counts[numScenes][numLanes], lengths[numScenes][numLanes];
        for (int s = 0; s < numScenes; ++s)
            for (int l = 0; l < numLanes; ++l)
                counts[s][l] = lengths[s][l] = 16;

        auto readPerScene = [&] (const char* perSceneKey, const char* perLaneKey, int (&dest)[numScenes][numLanes], int lo, int hi) {
            const auto& perScene = state.getProperty (perSceneKey, {});
            const auto& perLane = state.getProperty (perLaneKey, {});

            if (const auto* sceneArray = perScene.getArray())
            {
                for (int s = 0; s < juce::jmin (sceneArray->size(), numScenes); ++s)
                    if (const auto* lanes = sceneArray->getReference (s).getArray())
                        for (int l = 0; l < juce::jmin (lanes->size(), numLanes); ++l)
                            dest[s][l] = juce::jlimit (lo, hi, intOf (lanes->getReference (l)));
            }
            else if (const auto* lanes = perLane.getArray())
            {
                for (int l = 0; l < juce::jmin (lanes->size(), numLanes); ++l)
                    for (int s = 0; s < numScenes; ++s)
                        dest[s][l] = juce::jlimit (lo, hi, intOf (lanes->getReference (l)));
            }
        };

        // Step attributes: what a state leaves out, or cannot say, is the default.
        for (int a = 0; a < numStepAttributes; ++a)
        {
            for (auto& scene : scenes)
                for (auto& lane : scene.attributes[a])
                    std::fill (std::begin (lane), std::end (lane), stepAttributeInfo[a].defaultValue);

            forEachLaneString (state.getProperty (stepAttributeInfo[a].key, {}), [&] (int s, int l, const juce::StringArray& tokens) {
                for (int k = 0; k < juce::jmin (maxSteps, tokens.size()); ++k)
                    if (const auto value = wholeNumberOf (tokens[k]))
                        scenes[(size_t) s].attributes[a][l][k] = clampAttribute (a, *value);
            });
        }

        readPerScene ("laneStepsPerScene", "laneSteps", counts, 2, maxSteps);
        readPerScene ("laneLengthsPerScene", "laneLengths", lengths, 3, 16);

        for (int s = 0; s < numScenes; ++s)
        {
            auto& scene = scenes[(size_t) s];
            for (int l = 0; l < numLanes; ++l)
            {
                scene.lengths[l] = lengths[s][l];
                scene.stepCounts[l] = juce::jmin (counts[s][l], ScenePattern::maxStepCount (lengths[s][l]));
            }
            model.write (s, scene);
        }
    }

    /** The switch table's song switches and lane settings. */
    void applySwitches (DrumEngine& engine, const juce::var& state)
    {
        for (const auto& songSwitch : songSwitches)
            if (songSwitch.offWhenMissing || state.hasProperty (songSwitch.key))
                (engine.*(songSwitch.flag)).store (truthOf (state.getProperty (songSwitch.key, {})));

        for (const auto& setting : laneSettings)
            if (const auto* values = state.getProperty (setting.key, {}).getArray())
                for (int l = 0; l < juce::jmin (values->size(), numLanes); ++l)
                {
                    const auto& value = values->getReference (l);
                    setting.set (engine, l, setting.isSwitch ? (truthOf (value) ? 1 : 0) : intOf (value));
                }
    }

    /** The copies a project carries, entry by slot (the first entry for a slot counts);
        nothing is decoded yet. */
    struct CarriedSounds
    {
        const juce::var* entries[numLanes][slotsPerLane] {};

        explicit CarriedSounds (const juce::var& state)
        {
            if (const auto* list = state.getProperty (embeddedSoundsKey, {}).getArray())
                for (const auto& entry : *list)
                {
                    if (entry.getDynamicObject() == nullptr)
                        continue;
                    const auto l = intOf (entry.getProperty ("lane", {}));
                    const auto j = intOf (entry.getProperty ("slot", {}));
                    if (l >= 0 && l < numLanes && j >= 0 && j < slotsPerLane && entries[l][j] == nullptr)
                        entries[l][j] = &entry;
                }
        }

        /** An entry's copy, still compressed; nothing when its fields are not what a save
            writes (data that is not base64, a size that is no whole number, no hash). */
        static std::shared_ptr<const SoundFileCopy> copyOf (const juce::var& entry)
        {
            const auto& data = entry.getProperty ("data", {});
            const auto& sha256 = entry.getProperty ("sha256", {});
            const auto size = numberOf (entry.getProperty ("size", {}));
            if (! data.isString() || ! sha256.isString() || ! size.has_value() || *size != std::floor (*size)
                || *size < 1.0 || *size > (double) SoundFileCopy::maxOriginalBytes)
                return {};

            juce::MemoryBlock compressed;
            {
                juce::MemoryOutputStream out (compressed, false);
                if (! juce::Base64::convertFromBase64 (out, data.toString()))
                    return {};
            }
            return SoundFileCopy::fromStored (std::move (compressed), (juce::int64) *size, sha256.toString());
        }
    };

    /** Sample slots: recorded user files, or the built-in sounds. A user sound the project
        carries comes from its file when that still holds the same bytes, else from the copy.
        Returns the file names of the sounds found nowhere; damaged gets those whose copies
        could not be read back. */
    juce::StringArray applySamples (DrumEngine& engine, const juce::var& state, juce::StringArray& damaged)
    {
        juce::StringArray missing;
        damaged.clear();
        const CarriedSounds carried (state);
        const auto* paths = state.getProperty ("samplePaths", {}).getArray();
        for (int l = 0; l < numLanes; ++l)
            for (int j = 0; j < slotsPerLane; ++j)
            {
                juce::String path;
                if (paths != nullptr && l < paths->size())
                    if (const auto* lanePaths = paths->getReference (l).getArray())
                        if (j < lanePaths->size())
                            path = lanePaths->getReference (j).toString();

                if (path.isEmpty())
                {
                    engine.resetSlotToDefault (l, j);
                    continue;
                }

                const auto fileName = juce::File::createFileWithoutCheckingPath (path).getFileName();
                if (const auto* entry = carried.entries[l][j])
                {
                    SampleSlot content;
                    juce::String problem;
                    const auto copy = CarriedSounds::copyOf (*entry);
                    if (copy != nullptr && engine.readProjectSound (path, copy, content, problem) != DrumEngine::ProjectSound::damaged)
                    {
                        engine.replaceSlot (l, j, std::move (content));
                        continue;
                    }
                    // A damaged copy: the file, when there is one, as if the project had none.
                    damaged.addIfNotAlreadyThere (fileName);
                }

                // Only absolute paths name a file; anything else counts as missing.
                const bool loaded = juce::File::isAbsolutePath (path) && engine.loadSampleFile (l, j, juce::File (path));
                if (! loaded)
                {
                    engine.markSlotMissing (l, j, path);
                    missing.addIfNotAlreadyThere (fileName);
                }
            }
        return missing;
    }

    /** The arranger chain, rebuilt through the chain operations; kept when the state has none. */
    void applyChain (DrumEngine& engine, const juce::var& state)
    {
        const auto* chain = state.getProperty ("chain", {}).getArray();
        if (chain == nullptr)
            return;

        engine.resetChain();
        for (int j = 0; j < juce::jmin (chain->size(), maxChainSlots); ++j)
        {
            const auto& slot = chain->getReference (j);
            if (slot.getDynamicObject() == nullptr)
                continue;

            const int scene = intOf (slot.getProperty ("scene", {}));
            const int bars = intOf (slot.getProperty ("bars", {}));
            if (j == 0)
                engine.setChainSlot (0, scene, bars);
            else
                engine.insertChainSlot (j, scene, bars);
        }
    }
} // namespace

//==============================================================================
juce::var TindraAudioProcessor::captureState() const
{
    auto* root = new juce::DynamicObject();
    juce::var result (root);

    // The keys in the order states have always been written; later switches go last.
    root->setProperty ("version", stateVersion);
    const auto pattern = capturePatterns (engine.patterns);
    root->setProperty ("params", captureParameters (parameters));
    root->setProperty ("patterns", pattern.patterns);
    root->setProperty ("velocities", pattern.velocities);
    captureLaneSettings (engine, *root);
    root->setProperty ("laneStepsPerScene", pattern.stepsPerScene);
    root->setProperty ("laneLengthsPerScene", pattern.lengthsPerScene);
    captureSongSwitches (engine, *root, false);
    root->setProperty ("samplePaths", captureSamplePaths (engine));
    root->setProperty ("chain", captureChain (engine));
    captureSongSwitches (engine, *root, true);
    for (int a = 0; a < numStepAttributes; ++a)
        if (! pattern.attributes[a].isVoid())
            root->setProperty (stepAttributeInfo[a].key, pattern.attributes[a]);
    return result;
}

void TindraAudioProcessor::applyState (const juce::var& state)
{
    // The framework's var reports arrays as objects too; only a real JSON object is a state.
    if (state.getDynamicObject() == nullptr)
    {
        isApplyingState.store (false);
        return;
    }

    isApplyingState.store (true);
    restoreNotes.clear();
    applyParameters (parameters, state);
    applyPatterns (engine.patterns, state);
    applySwitches (engine, state);
    missingSamples = applySamples (engine, state, damagedProjectSounds);
    applyChain (engine, state);
    engine.hostSceneOverride.store (-1);
    isApplyingState.store (false);
}

//==============================================================================
void TindraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = captureState();
    state.getDynamicObject()->setProperty ("routing", captureRouting (*this));
    if (isStandalone())
        state.getDynamicObject()->setProperty ("standaloneTempo", standaloneBpm.load());

    // A project carries its user sounds; presets and the standalone app's own session keep paths only.
    if (! isStandalone())
    {
        int leftOut = 0;
        const auto sounds = captureEmbeddedSounds (engine, projectSoundBudget, leftOut);
        if (! sounds.isVoid())
            state.getDynamicObject()->setProperty (embeddedSoundsKey, sounds);
        soundsLeftOutOfProject.store (leftOut);
    }

    // Written straight into the host's block: the sounds can make the text tens of megabytes.
    juce::MemoryOutputStream out (destData, false);
    juce::JSON::writeToStream (out, state, false, 15);
}

void TindraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto state = parseUntrustedJson (data, (size_t) sizeInBytes);
    if (state.getDynamicObject() == nullptr)
    {
        // A host's state that cannot be read changes nothing. The standalone app reads its
        // last session before anything else, so it then goes on with the Default it was built with.
        if (! isStandalone())
            return;
        restoreNotes = { standaloneSessionRestored
                             ? "The saved state could not be read: nothing was changed"
                             : "The last session could not be read: Tindra started with the Default preset" };
        standaloneSessionRestored = true;
        notifyStateRestored();
        return;
    }

    // A restored state starts a new history: nothing before it can be undone into it.
    undoHistory.clear();

    if (isFromNewerVersion (state))
    {
        // Guessing at a newer format could play something the project never held.
        presetStore.applyPresetById (PresetStore::DefaultPresetId);
        undoHistory.clear();
        restoreNotes = { "Saved by a newer version of Tindra: the Default preset is loaded instead" };
        standaloneSessionRestored = true;
        notifyStateRestored();
        return;
    }

    // Routing first, so the restored patterns never play through the routing they replace.
    // A state without routing (saved before it was kept) leaves the switches as they are.
    isApplyingState.store (true);
    applyRouting (*this, state.getProperty ("routing", {}));
    applyState (state); // ends the applying flag
    undoHistory.clear();

    if (isStandalone())
    {
        const auto& tempo = state.getProperty ("standaloneTempo", {});
        if ((tempo.isInt() || tempo.isInt64() || tempo.isDouble()) && std::isfinite ((double) tempo))
            standaloneBpm.store (juce::jlimit (minStandaloneTempo, maxStandaloneTempo, std::round ((double) tempo)));
    }

    hostStateRestored = true;
    standaloneSessionRestored = true;
    notifyStateRestored();
}

void TindraAudioProcessor::notifyStateRestored()
{
    const juce::ScopedLock lock (callbackLock);
    if (onStateRestored)
        onStateRestored();
}

} // namespace tindra
