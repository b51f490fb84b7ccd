// Saving and restoring the musical state as one JSON object.

#include "engine/TindraAudioProcessor.h"
#include "engine/ParameterLayout.h"
#include "presets/JsonGuard.h"

namespace tindra
{

namespace
{
    /** The parameter IDs a state holds, in the order it writes them. */
    juce::StringArray stateParameterIds()
    {
        juce::StringArray ids { ParamIds::rate, ParamIds::swing, ParamIds::arrangerOn, ParamIds::masterVol,
                                ParamIds::masterComp, ParamIds::masterEqLow, ParamIds::masterEqMid, ParamIds::masterEqHigh };
        for (int l = 0; l < numLanes; ++l)
            for (int p = 0; p < numLaneParams; ++p)
                ids.add (laneParamId (l, static_cast<LaneParam> (p)));
        return ids;
    }

    /** Routing and the host's Scene are never taken from "params": presets leave them alone,
        and a host's own state brings the routing under a key of its own. */
    bool isSkippedOnApply (const juce::String& id)
    {
        return id == ParamIds::midiIn || id == ParamIds::midiOut || id == ParamIds::soundOut || id == ParamIds::scene;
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

    /** The routing switches: never part of a preset; a host's saved state holds them under
        "routing", after everything else, so that a project comes back routed as it was saved. */
    const char* const routingIds[] = { ParamIds::midiIn, ParamIds::midiOut, ParamIds::soundOut };

    juce::var captureRouting (const juce::AudioProcessorValueTreeState& parameters)
    {
        auto* routing = new juce::DynamicObject();
        for (const auto* id : routingIds)
            routing->setProperty (id, parameters.getRawParameterValue (id)->load() >= 0.5f);
        return juce::var (routing);
    }

    /** Sets each routing switch that the object holds as a JSON boolean. Anything else (no
        object, a switch missing or of another type) leaves the switches as they are. */
    void applyRouting (juce::AudioProcessorValueTreeState& parameters, const juce::var& routing)
    {
        // The framework's var reports arrays as objects too; only a real JSON object counts.
        if (routing.getDynamicObject() == nullptr)
            return;

        for (const auto* id : routingIds)
        {
            const auto& value = routing.getProperty (id, {});
            if (auto* parameter = parameters.getParameter (id); parameter != nullptr && value.isBool())
                parameter->setValueNotifyingHost ((bool) value ? 1.0f : 0.0f);
        }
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
}

//==============================================================================
juce::var TindraAudioProcessor::captureState() const
{
    auto* root = new juce::DynamicObject();
    juce::var result (root);

    root->setProperty ("version", 1);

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
    root->setProperty ("params", juce::var (params));

    juce::Array<juce::var> patterns, velocities, stepsPerScene, lengthsPerScene;
    for (int s = 0; s < numScenes; ++s)
    {
        juce::Array<juce::var> scenePatterns, sceneVelocities, sceneSteps, sceneLengths;
        for (int l = 0; l < numLanes; ++l)
        {
            juce::StringArray values, volumes;
            for (int k = 0; k < maxSteps; ++k)
            {
                values.add (juce::String (engine.steps[s][l][k].load()));
                volumes.add (velocityText (engine.stepVolumes[s][l][k].load()));
            }
            scenePatterns.add (values.joinIntoString (","));
            sceneVelocities.add (volumes.joinIntoString (","));
            sceneSteps.add (engine.laneStepCounts[s][l].load());
            sceneLengths.add (engine.laneLengths[s][l].load());
        }
        patterns.add (arrayOf (std::move (scenePatterns)));
        velocities.add (arrayOf (std::move (sceneVelocities)));
        stepsPerScene.add (arrayOf (std::move (sceneSteps)));
        lengthsPerScene.add (arrayOf (std::move (sceneLengths)));
    }

    juce::Array<juce::var> sampleIndices, starModes, samplePaths;
    for (int l = 0; l < numLanes; ++l)
    {
        sampleIndices.add (engine.getLaneSampleSlot (l));
        starModes.add (engine.perStepMode[l].load());
        juce::Array<juce::var> paths;
        for (int j = 0; j < slotsPerLane; ++j)
            paths.add (engine.getSlotPath (l, j));
        samplePaths.add (arrayOf (std::move (paths)));
    }

    juce::Array<juce::var> chain;
    for (int i = 0; i < juce::jlimit (1, maxChainSlots, engine.chainLength.load()); ++i)
    {
        auto* slot = new juce::DynamicObject();
        slot->setProperty ("scene", engine.chain[i].getScene());
        slot->setProperty ("bars", engine.chain[i].getBars());
        chain.add (juce::var (slot));
    }

    root->setProperty ("patterns", arrayOf (std::move (patterns)));
    root->setProperty ("velocities", arrayOf (std::move (velocities)));
    root->setProperty ("sampleIndices", arrayOf (std::move (sampleIndices)));
    root->setProperty ("starModes", arrayOf (std::move (starModes)));
    root->setProperty ("laneStepsPerScene", arrayOf (std::move (stepsPerScene)));
    root->setProperty ("laneLengthsPerScene", arrayOf (std::move (lengthsPerScene)));
    root->setProperty ("polymeterOn", engine.polyrhythm.load());
    root->setProperty ("polyPhaseSync", engine.phaseSync.load());
    root->setProperty ("samplePaths", arrayOf (std::move (samplePaths)));
    root->setProperty ("chain", arrayOf (std::move (chain)));
    root->setProperty ("chokeHats", engine.chokeHats.load());
    return result;
}

//==============================================================================
void TindraAudioProcessor::applyState (const juce::var& state)
{
    isApplyingState.store (true);

    // The framework's var reports arrays as objects too; only a real JSON object is a state.
    if (state.getDynamicObject() == nullptr)
    {
        isApplyingState.store (false);
        return;
    }

    auto setParameter = [this] (const juce::String& id, float value)
    {
        if (auto* parameter = parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    // 1. Parameters; a state without the arranger switch leaves the arranger off.
    setParameter (ParamIds::arrangerOn, 0.0f);

    if (auto* params = state.getProperty ("params", {}).getDynamicObject())
    {
        for (const auto& property : params->getProperties())
        {
            const auto id = property.name.toString();
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id));
            if (isSkippedOnApply (id) || parameter == nullptr)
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

    // 2. Steps and step volumes; scenes and lanes the state leaves out keep theirs.
    auto forEachLaneString = [] (const juce::var& scenes, auto&& use)
    {
        if (const auto* sceneArray = scenes.getArray())
            for (int s = 0; s < juce::jmin (sceneArray->size(), numScenes); ++s)
                if (const auto* laneArray = sceneArray->getReference (s).getArray())
                    for (int l = 0; l < juce::jmin (laneArray->size(), numLanes); ++l)
                        use (s, l, juce::StringArray::fromTokens (laneArray->getReference (l).toString(), ",", {}));
    };

    forEachLaneString (state.getProperty ("patterns", {}), [this] (int s, int l, const juce::StringArray& tokens)
    {
        for (int k = 0; k < maxSteps; ++k)
            engine.steps[s][l][k].store (k < tokens.size() ? leadingIntegerOf (tokens[k]) : 0);
    });

    const auto& velocities = state.getProperty ("velocities", {});
    if (velocities.isArray())
    {
        forEachLaneString (velocities, [this] (int s, int l, const juce::StringArray& tokens)
        {
            for (int k = 0; k < maxSteps; ++k)
            {
                // Values no float can hold read as full volume, like infinities and NaN
                // (narrowing them would be undefined).
                const double v = k < tokens.size() ? readUntrustedDouble (tokens[k]) : 1.0;
                engine.stepVolumes[s][l][k].store (std::abs (v) <= std::numeric_limits<float>::max() ? (float) v : 1.0f);
            }
        });
    }
    else
    {
        for (auto& scene : engine.stepVolumes)
            for (auto& lane : scene)
                for (auto& volume : lane)
                    volume.store (1.0f);
    }

    // 3. Lane step counts and loop lengths, with the older one-per-lane keys.
    int counts[numScenes][numLanes], lengths[numScenes][numLanes];
    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
            counts[s][l] = lengths[s][l] = 16;

    auto readPerScene = [&] (const char* perSceneKey, const char* perLaneKey, int (&dest)[numScenes][numLanes], int lo, int hi)
    {
        const auto& perScene = state.getProperty (perSceneKey, {});
        const auto& perLane = state.getProperty (perLaneKey, {});

        if (const auto* scenes = perScene.getArray())
        {
            for (int s = 0; s < juce::jmin (scenes->size(), numScenes); ++s)
                if (const auto* lanes = scenes->getReference (s).getArray())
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

    readPerScene ("laneStepsPerScene", "laneSteps", counts, 2, maxSteps);
    readPerScene ("laneLengthsPerScene", "laneLengths", lengths, 3, 16);

    for (int s = 0; s < numScenes; ++s)
        for (int l = 0; l < numLanes; ++l)
        {
            engine.laneLengths[s][l].store (lengths[s][l]);
            engine.laneStepCounts[s][l].store (juce::jmin (counts[s][l], juce::jmin (2 * lengths[s][l], maxSteps)));
        }

    // 4. Polyrhythm switches: a missing key keeps the current setting.
    if (state.hasProperty ("polymeterOn"))
        engine.polyrhythm.store (truthOf (state.getProperty ("polymeterOn", {})));
    if (state.hasProperty ("polyPhaseSync"))
        engine.phaseSync.store (truthOf (state.getProperty ("polyPhaseSync", {})));

    // The hat choke came later than the rest: states and presets without it play as they
    // always did, with the open hat ringing on.
    engine.chokeHats.store (truthOf (state.getProperty ("chokeHats", {})));

    // 5. Per-step modes and slot selections.
    if (const auto* modes = state.getProperty ("starModes", {}).getArray())
        for (int l = 0; l < juce::jmin (modes->size(), numLanes); ++l)
            engine.storePerStepMode (l, truthOf (modes->getReference (l)));

    if (const auto* indices = state.getProperty ("sampleIndices", {}).getArray())
        for (int l = 0; l < juce::jmin (indices->size(), numLanes); ++l)
            engine.setLaneSampleSlot (l, intOf (indices->getReference (l)));

    // 6. Sample slots: recorded user files, or the built-in sounds.
    missingSamples.clear();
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

            // Only absolute paths name a file; anything else counts as missing.
            const bool loaded = juce::File::isAbsolutePath (path) && engine.loadSampleFile (l, j, juce::File (path));
            if (! loaded)
            {
                engine.markSlotMissing (l, j, path);
                missingSamples.addIfNotAlreadyThere (juce::File::createFileWithoutCheckingPath (path).getFileName());
            }
        }

    // 7. The arranger chain, rebuilt through the chain operations.
    if (const auto* chain = state.getProperty ("chain", {}).getArray())
    {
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

    engine.hostSceneOverride.store (-1);
    isApplyingState.store (false);
}

//==============================================================================
void TindraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = captureState();
    state.getDynamicObject()->setProperty ("routing", captureRouting (parameters));
    const auto text = juce::JSON::toString (state, false, 15);
    destData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void TindraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (isStandalone() || data == nullptr || sizeInBytes <= 0)
        return;

    const auto state = parseUntrustedJson (data, (size_t) sizeInBytes);
    if (state.getDynamicObject() == nullptr)
        return;

    // Routing first, so the restored patterns never play through the routing they replace.
    // A state without routing (saved before it was kept) leaves the switches as they are.
    // A restored state starts a new history: nothing before it can be undone into it.
    undoHistory.clear();
    isApplyingState.store (true);
    applyRouting (parameters, state.getProperty ("routing", {}));
    applyState (state);   // ends the applying flag
    undoHistory.clear();
    hostStateRestored = true;

    const juce::ScopedLock lock (callbackLock);
    if (onStateRestored)
        onStateRestored();
}

} // namespace tindra
