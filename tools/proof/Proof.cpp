// tindra-proof: writes what a fixed run of edits and renders produces, so that two builds of
// Tindra can be compared byte for byte (tools/proof/redesign-proof.sh).
//
//   tindra-proof OUT_DIR
//
// For every system preset: the state after applying it, after a restore of that state with a
// few edits on top, and after an undo and a redo over it; a render of each of the first two as
// raw 32-bit float audio with the MIDI it sends, at mixed block sizes (the applied preset also
// with every lane on an output of its own, all channels written); then the user-preset
// file after saving and updating a preset (its id, drawn at random, is written as "id-1").

#include "engine/TindraAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

using namespace tindra;

namespace
{
    bool isShapeParameterId (const juce::String& id)
    {
        for (int l = 0; l < numLanes; ++l)
            for (int p = numStripParams; p < numLaneParams; ++p)
                if (id == laneParamId (l, static_cast<LaneParam> (p)))
                    return true;
        return false;
    }

    juce::String stateOf (TindraAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block.toString();
    }

    /** A state with some edits a musician makes on top of a preset: steps, volumes,
        counts, lengths, the chain, slots, switches and parameters. */
    juce::String editedState (const juce::String& state, int seed)
    {
        auto root = juce::JSON::parse (state);
        auto* object = root.getDynamicObject();
        if (object == nullptr)
            return state;

        juce::Random random (seed);
        if (auto* patterns = object->getProperty ("patterns").getArray())
            for (auto& scene : *patterns)
                if (auto* lanes = scene.getArray())
                    for (auto& lane : *lanes)
                    {
                        auto tokens = juce::StringArray::fromTokens (lane.toString(), ",", {});
                        for (auto& token : tokens)
                            if (random.nextInt (5) == 0)
                                token = juce::String (random.nextInt (5));
                        lane = tokens.joinIntoString (",");
                    }

        if (auto* velocities = object->getProperty ("velocities").getArray())
            for (auto& scene : *velocities)
                if (auto* lanes = scene.getArray())
                    for (auto& lane : *lanes)
                    {
                        auto tokens = juce::StringArray::fromTokens (lane.toString(), ",", {});
                        for (auto& token : tokens)
                            if (random.nextInt (4) == 0)
                                token = juce::String (random.nextFloat(), 4);
                        lane = tokens.joinIntoString (",");
                    }

        for (auto* key : { "laneStepsPerScene", "laneLengthsPerScene" })
            if (auto* scenes = object->getProperty (key).getArray())
                for (auto& scene : *scenes)
                    if (auto* lanes = scene.getArray())
                        for (auto& value : *lanes)
                            if (random.nextInt (3) == 0)
                                value = 2 + random.nextInt (40);

        juce::Array<juce::var> chain;
        for (int i = 0; i < 1 + random.nextInt (6); ++i)
        {
            auto* slot = new juce::DynamicObject();
            slot->setProperty ("scene", random.nextInt (18) - 1);
            slot->setProperty ("bars", random.nextInt (10));
            chain.add (juce::var (slot));
        }
        object->setProperty ("chain", chain);

        juce::Array<juce::var> indices, modes;
        for (int l = 0; l < numLanes; ++l)
        {
            indices.add (random.nextInt (6) - 1);
            modes.add (random.nextBool());
        }
        object->setProperty ("sampleIndices", indices);
        object->setProperty ("starModes", modes);
        object->setProperty ("polymeterOn", random.nextBool());
        object->setProperty ("polyPhaseSync", random.nextBool());
        object->setProperty ("chokeHats", random.nextBool());

        // The sound-shaping parameters are left as they are: edits drawn the same way in
        // every build keep the runs of builds from before and after them comparable.
        if (auto* params = object->getProperty ("params").getDynamicObject())
            for (int i = 0; i < params->getProperties().size(); ++i)
                if (! isShapeParameterId (params->getProperties().getName (i).toString()) && random.nextInt (4) == 0)
                {
                    const auto name = params->getProperties().getName (i);
                    const bool isBool = params->getProperty (name).isBool();
                    params->setProperty (name, isBool ? juce::var (random.nextBool()) : juce::var (random.nextDouble() * 2.0));
                }

        if (auto* routing = object->getProperty ("routing").getDynamicObject())
            for (int i = 0; i < routing->getProperties().size(); ++i)
                routing->setProperty (routing->getProperties().getName (i), random.nextBool());

        return juce::JSON::toString (root, true);
    }

    /** A host transport at 120 BPM, playing from beat 0. */
    struct Head : juce::AudioPlayHead
    {
        double ppq = 0.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            info.setPpqPosition (ppq);
            return info;
        }
    };

    /** Puts every lane on a stereo output of its own (laneOutputs), or back on the main output only. */
    void setLaneOutputs (TindraAudioProcessor& processor, bool laneOutputs)
    {
        auto layout = processor.getBusesLayout();
        for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
            layout.outputBuses.getReference (bus) = laneOutputs ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        processor.setBusesLayout (layout);
    }

    /** Eight bars of the processor's output as raw floats (every channel of the layout, frame by
        frame), and its MIDI as text lines. */
    bool render (TindraAudioProcessor& processor, const juce::File& audioFile, const juce::File& midiFile)
    {
        constexpr double rate = 48000.0;
        constexpr int sizes[] = { 512, 64, 1000, 2048, 1, 333 };
        Head head;
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, 2048);

        const int channels = juce::jmax (2, processor.getTotalNumOutputChannels());
        juce::MemoryOutputStream audio, midiText;
        juce::AudioBuffer<float> buffer (channels, 2048);
        juce::MidiBuffer midi;
        const int total = (int) (rate * 16.0);   // 8 bars at 120 BPM
        int done = 0;
        for (int b = 0; done < total; ++b)
        {
            const int n = juce::jmin (sizes[b % 6], total - done);
            buffer.setSize (channels, n, false, false, true);
            midi.clear();
            head.ppq = done * 2.0 / rate;
            processor.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    audio.writeFloat (buffer.getSample (c, i));
            for (const auto event : midi)
            {
                const auto* raw = event.data;
                midiText << (done + event.samplePosition);
                for (int j = 0; j < event.numBytes; ++j)
                    midiText << " " << (int) raw[j];
                midiText << "\n";
            }
            done += n;
        }

        processor.releaseResources();
        processor.setPlayHead (nullptr);
        return audioFile.replaceWithData (audio.getData(), audio.getDataSize())
            && midiFile.replaceWithText (midiText.toString());
    }

    bool write (const juce::File& file, const juce::String& text)
    {
        return file.replaceWithText (text, false, false, "\n");
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc != 2)
    {
        std::cerr << "usage: tindra-proof OUT_DIR\n";
        return 2;
    }

    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.createDirectory();

    TindraAudioProcessor processor;
    const auto presets = processor.presetStore.getPresets();
    int seed = 1;
    bool ok = true;

    for (int i = 0; i < processor.presetStore.numSystemPresets; ++i)
    {
        const auto& preset = presets[(size_t) i];
        processor.presetStore.applyPresetById (preset.id);
        const auto applied = stateOf (processor);
        ok = write (out.getChildFile (preset.id + "-applied.json"), applied) && ok;
        ok = render (processor, out.getChildFile (preset.id + "-applied.f32"), out.getChildFile (preset.id + "-applied.midi")) && ok;
        setLaneOutputs (processor, true);
        ok = render (processor, out.getChildFile (preset.id + "-lanes.f32"), out.getChildFile (preset.id + "-lanes.midi")) && ok;
        setLaneOutputs (processor, false);

        const auto edited = editedState (applied, seed++);
        processor.setStateInformation (edited.toRawUTF8(), (int) edited.getNumBytesAsUTF8());
        ok = write (out.getChildFile (preset.id + "-restored.json"), stateOf (processor)) && ok;
        ok = render (processor, out.getChildFile (preset.id + "-restored.f32"), out.getChildFile (preset.id + "-restored.midi")) && ok;

        // Undo history: a preset applied over the restored state, then undone and redone.
        processor.undoHistory.beginEdit ("Preset", {}, true);
        processor.presetStore.applyPresetById (presets[(size_t) ((i + 1) % processor.presetStore.numSystemPresets)].id);
        processor.undoHistory.undo();
        ok = write (out.getChildFile (preset.id + "-undone.json"), stateOf (processor)) && ok;
        processor.undoHistory.redo();
        ok = write (out.getChildFile (preset.id + "-redone.json"), stateOf (processor)) && ok;
    }

    // A user preset saved, then updated from an edited state under a new name. (One only: the
    // file lists presets in the order of their ids, which are drawn at random.)
    const auto id = processor.presetStore.saveNewPreset ("Proof one");
    const auto edited = editedState (stateOf (processor), seed++);
    processor.setStateInformation (edited.toRawUTF8(), (int) edited.getNumBytesAsUTF8());
    processor.presetStore.updatePreset (id, "Proof two");

    const auto file = PresetStore::getUserPresetsFile().loadFileAsString().replace (id, "id-1");
    ok = write (out.getChildFile ("UserPresets.json"), file) && ok;

    if (! ok)
        std::cerr << "could not write into " << out.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
