// Loads the built Tindra.vst3 through the framework's VST3 hosting, the way a DAW does,
// and checks what a host sees and hears.

#include "tests/support/SameAudio.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/ScopedTempHome.h"

#include <gtest/gtest.h>
#include <map>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

namespace
{

juce::String bundlePath;

class HostPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setTimeInSamples ((juce::int64) (ppq * 60.0 / bpm * 48000.0));
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setIsLooping (looping);
        if (looping || loopPointsWhileOff)
            info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loopStart, loopEnd });
        return info;
    }

    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    bool looping = false, loopPointsWhileOff = false;
    double loopStart = 0.0, loopEnd = 0.0;
};

struct HostedTindra
{
    HostedTindra()
    {
        format.findAllTypesForFile (types, bundlePath);
        if (types.isEmpty())
            return;

        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    }

    /** Renders seconds of audio with the transport in the given state, with the given MIDI
        going into the first block; collects audio and MIDI. */
    void run (double seconds, bool playing, const juce::MidiBuffer& input = {})
    {
        head.playing = playing;
        const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            if (b == 0)
                midi = input;
            instance->processBlock (buffer, midi);

            for (const auto m : midi)
                events.push_back ({ renderedSamples + m.samplePosition, m.getMessage() });

            audio.setSize (2, renderedSamples + blockSize, true, false, true);
            for (int c = 0; c < 2; ++c)
                audio.copyFrom (c, renderedSamples, buffer, c, 0, blockSize);

            renderedSamples += blockSize;
            if (playing)
                head.ppq += blockSize / sampleRate * head.bpm / 60.0;
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    HostPlayHead head;
    juce::AudioBuffer<float> audio;
    int renderedSamples = 0;
    struct Event { int sample; juce::MidiMessage message; };
    std::vector<Event> events;
};

/** Starts of hits: 256-sample windows whose peak jumps well above the 20 ms before them. */
std::vector<int> findOnsets (const juce::AudioBuffer<float>& audio, int from, int to)
{
    constexpr int window = 256, history = 960;
    std::vector<int> onsets;
    int lastOnset = std::numeric_limits<int>::min() / 2;

    for (int n = from; n + window <= to; n += window)
    {
        const float peak = audio.getMagnitude (0, n, window);
        const int h = juce::jmax (from, n - history);
        const float before = n > h ? audio.getMagnitude (0, h, n - h) : 0.0f;
        if (peak > 0.05f && peak > 2.0f * before && n - lastOnset > 9600)
        {
            onsets.push_back (n);
            lastOnset = n;
        }
    }
    return onsets;
}

/** The largest difference between audio from a and audio from b over length samples (channel 0). */
float differenceFrom (const juce::AudioBuffer<float>& audio, int a, int b, int length)
{
    float worst = 0.0f;
    for (int n = 0; n < length; ++n)
        worst = juce::jmax (worst, std::abs (audio.getSample (0, a + n) - audio.getSample (0, b + n)));
    return worst;
}

/** The plug-in's own state inside the framework's VST3 host wrapper. */
juce::String componentStateText (const juce::MemoryBlock& hostState);

/** A host state with the plug-in's own state replaced by text. */
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::String& text)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock result;
    if (xml == nullptr)
        return result;
    if (auto* child = xml->getChildByName ("IComponent"))
    {
        child->deleteAllTextElements();
        child->addTextElement (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()).toBase64Encoding());
    }
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

juce::String componentStateText (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        return {};
    juce::MemoryBlock component;
    if (auto* child = xml->getChildByName ("IComponent"))
        component.fromBase64Encoding (child->getAllSubText());
    return component.toString();
}

/** Note-on samples and audio of a hosted Tindra playing a cycle. A splitting host ends a block
    where the cycle ends and starts the next at the cycle's start; the other keeps its block size
    and reports, for the block after, the position the cycle has wrapped to. */
struct CycleRun
{
    std::vector<int> noteOns;
    juce::AudioBuffer<float> audio;
};

CycleRun playCycle (const juce::String& state, double loopStart, double loopEnd, int blockSize, bool splitting,
                    int numSamples, bool looping = true)
{
    constexpr double rate = 48000.0, bpm = 120.0, qnPerSample = bpm / 60.0 / rate;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    CycleRun run;
    if (types.isEmpty())
        return run;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    if (instance == nullptr)
        return run;

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    const auto edited = withComponentState (hostState, state);
    instance->setStateInformation (edited.getData(), (int) edited.getSize());

    HostPlayHead head;
    head.playing = true;
    head.looping = looping;
    head.loopPointsWhileOff = ! looping;
    head.loopStart = loopStart;
    head.loopEnd = loopEnd;
    head.ppq = loopStart;
    instance->setPlayHead (&head);
    instance->prepareToPlay (rate, blockSize);

    run.audio.setSize (2, numSamples);
    run.audio.clear();
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < numSamples;)
    {
        int n = juce::jmin (blockSize, numSamples - done);
        const double toEnd = (loopEnd - head.ppq) / qnPerSample;
        if (splitting && looping && toEnd > 0.0)
            n = juce::jmin (n, (int) std::ceil (toEnd - 1.0e-9));

        buffer.setSize (2, n, false, false, true);
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
                run.noteOns.push_back (done + m.samplePosition);
        for (int c = 0; c < 2; ++c)
            run.audio.copyFrom (c, done, buffer, c, 0, n);

        done += n;
        head.ppq += n * qnPerSample;
        if (looping && head.ppq >= loopEnd - 1.0e-9)
            head.ppq = splitting ? loopStart : loopStart + (head.ppq - loopEnd);
    }

    instance->releaseResources();
    return run;
}

} // namespace

TEST (Vst3Host, aCycleThatEndsInsideABlockPlaysItsStartOnTheSample)
{
    // Default (the kick on every beat) with MIDI Out on, and a groove whose cycle starts on a
    // step with three repeats nudged 25 % early: that early hit plays on the cycle's first sample.
    HostedTindra probe;
    ASSERT_NE (probe.instance, nullptr);
    juce::MemoryBlock saved;
    probe.instance->getStateInformation (saved);
    auto state = juce::JSON::parse (componentStateText (saved));
    ASSERT_TRUE (state.isObject());
    const auto plain = juce::JSON::toString (state);

    auto* object = state.getDynamicObject();
    object->setProperty ("repeats", juce::JSON::parse (R"([["1,1,1,1,3"]])"));
    object->setProperty ("nudges", juce::JSON::parse (R"([["0,0,0,0,-25"]])"));
    const auto groove = juce::JSON::toString (state);

    struct Cycle { const char* name; juce::String state; double start, end; std::vector<int> expected; };
    const int beat = 24000, sixteenth = 6000;
    const Cycle cycles[] = {
        { "beats 0 to 2.3", plain, 0.0, 2.3, { 0, beat, 2 * beat, 55200, 55200 + beat, 55200 + 2 * beat } },
        { "beats 0.5 to 2.3", plain, 0.5, 2.3, { beat / 2, beat / 2 + beat, 43200 + beat / 2, 43200 + beat / 2 + beat } },
        { "beats 1 to 2.3, repeats and an early nudge", groove, 1.0, 2.3,
          { 0, sixteenth / 3 - sixteenth / 4, 2 * sixteenth / 3 - sixteenth / 4, beat,
            31200, 31200 + sixteenth / 3 - sixteenth / 4, 31200 + 2 * sixteenth / 3 - sixteenth / 4, 31200 + beat,
            62400, 62400 + sixteenth / 3 - sixteenth / 4, 62400 + 2 * sixteenth / 3 - sixteenth / 4 } },
    };
    const int numSamples = 62400 + 20000;

    for (const auto& cycle : cycles)
        for (const int blockSize : { 64, 512, 2048 })
        {
            SCOPED_TRACE (juce::String (cycle.name) + ", blocks of " + juce::String (blockSize));
            const auto split = playCycle (cycle.state, cycle.start, cycle.end, blockSize, true, numSamples);
            const auto whole = playCycle (cycle.state, cycle.start, cycle.end, blockSize, false, numSamples);

            std::vector<int> expected;
            for (int at : cycle.expected)
                if (at < numSamples)
                    expected.push_back (at);
            EXPECT_EQ (split.noteOns, expected) << "a host that splits its blocks at the cycle's end";
            EXPECT_EQ (whole.noteOns, split.noteOns) << "one that does not";

            float worst = 0.0f;
            for (int n = 0; n < numSamples; ++n)
                worst = juce::jmax (worst, std::abs (split.audio.getSample (0, n) - whole.audio.getSample (0, n)));
            EXPECT_LT (worst, 1.0e-5f) << "the audio agrees";
        }

    // Loop points without a cycle switched on are no cycle: the host plays straight on.
    const auto straight = playCycle (plain, 0.0, 2.3, 512, false, numSamples, false);
    EXPECT_EQ (straight.noteOns, (std::vector<int> { 0, beat, 2 * beat, 3 * beat }));
}

TEST (Vst3Host, identityBusesAndPrograms)

{
    HostedTindra host;
    ASSERT_EQ (host.types.size(), 1) << "no plug-in found in " << bundlePath;
    ASSERT_NE (host.instance, nullptr);

    const auto& desc = *host.types[0];
    EXPECT_EQ (desc.name, "Tindra");
    EXPECT_EQ (desc.manufacturerName, "Quillfern");
    EXPECT_EQ (desc.version, "1.0.0");
    EXPECT_TRUE (desc.isInstrument);
    EXPECT_EQ (desc.category, "Instrument|Synth");
    EXPECT_EQ (desc.numInputChannels, 0);
    EXPECT_EQ (desc.numOutputChannels, 2);

    auto& plugin = *host.instance;
    EXPECT_EQ (plugin.getName(), "Tindra");
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_TRUE (plugin.producesMidi());
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    // The plug-in has one program, named after it; the framework's VST3 client
    // publishes a program list only for more than one, so a host sees none or that one.
    EXPECT_LE (plugin.getNumPrograms(), 1);
    if (plugin.getNumPrograms() == 1)
    {
        EXPECT_EQ (plugin.getProgramName (0), "Tindra");
    }

    // The main output and, switched off until the host wants them, one output per lane.
    ASSERT_EQ (plugin.getBusCount (false), 9);
    auto layoutWith = [&plugin] (const juce::AudioChannelSet& set)
    {
        auto layout = plugin.getBusesLayout();
        layout.outputBuses.getReference (0) = set;
        return layout;
    };
    EXPECT_TRUE (plugin.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (plugin.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_FALSE (plugin.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
}

TEST (Vst3Host, parametersInHostOrder)
{
    HostedTindra host;
    ASSERT_NE (host.instance, nullptr);

    juce::StringArray expected { "Drum Rate", "Swing", "Master Vol", "Master Comp", "Master EQ Low", "Master EQ Mid",
                                 "Master EQ High", "Arranger", "Scene", "MIDI In", "MIDI Out", "Audio Out" };
    for (auto lane : { "Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Tom", "Perc", "Cymbal" })
        for (auto suffix : { " Vol", " Pan", " Mute", " Solo", " EQ Low", " EQ Mid", " EQ High", " MIDI Ch", " MIDI Note" })
            expected.add (juce::String (lane) + suffix);

    // Then the four sound-shaping parameters of each lane, after the first 84.
    for (auto lane : { "Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Tom", "Perc", "Cymbal" })
        for (auto suffix : { " Tune", " Decay", " Filter", " Drive" })
            expected.add (juce::String (lane) + suffix);

    // 116 of Tindra's own and the framework's bypass; no hidden MIDI-controller parameters.
    const auto& params = host.instance->getParameters();
    ASSERT_EQ (params.size(), 117);
    for (int i = 0; i < 116; ++i)
        EXPECT_EQ (params[i]->getName (100), expected[i]) << "parameter " << i;
    EXPECT_TRUE (params[116]->getName (100).containsIgnoreCase ("bypass"));

    // The host shows the shaping values in their own words.
    auto* kickTune = params[84];
    EXPECT_EQ (kickTune->getText (36.0f / 48.0f, 100), "+12.00 st");
    EXPECT_EQ (params[85]->getText (1.0f, 100), "Full");

    auto* kickChannel = params[12 + 7];
    EXPECT_EQ (kickChannel->getText (0.0f, 100), "Off");
    EXPECT_EQ (kickChannel->getText (10.0f / 16.0f, 100), "10");
    EXPECT_EQ (kickChannel->getText (kickChannel->getDefaultValue(), 100), "10");
}

TEST (Vst3Host, silentWhileStoppedThenPlaysTheDefaultPattern)
{
    HostedTindra host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->setPlayHead (&host.head);
    host.instance->prepareToPlay (HostedTindra::sampleRate, HostedTindra::blockSize);

    host.run (1.0, false);
    EXPECT_EQ (host.audio.getMagnitude (0, host.renderedSamples), 0.0f);
    EXPECT_TRUE (host.events.empty());

    const int start = host.renderedSamples;
    host.run (1.52, true);
    const int end = host.renderedSamples;

    // Four kicks per bar at 120 BPM, on samples 0, 24000, 48000 and 72000 of the run, inside
    // the host's 512-sample blocks: each restarts the kick, so from its onset the output repeats
    // the first kick sample for sample, and one sample off it does not.
    const auto onsets = findOnsets (host.audio, start, end);
    ASSERT_EQ (onsets.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (onsets[(size_t) i] - start, 24000 * i, 256) << i;

    for (int i = 1; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const int onset = start + 24000 * i, length = juce::jmin (23000, end - onset - 1);
        EXPECT_LT (differenceFrom (host.audio, start, onset, length), 1.0e-4f);
        EXPECT_GT (differenceFrom (host.audio, start, onset - 1, length), 1.0e-3f);
        EXPECT_GT (differenceFrom (host.audio, start, onset + 1, length), 1.0e-3f);
    }

    std::vector<int> ons, offs;
    for (const auto& e : host.events)
    {
        if (e.message.isNoteOn())
        {
            ons.push_back (e.sample);
            EXPECT_EQ (e.message.getChannel(), 10);
            EXPECT_EQ (e.message.getNoteNumber(), 36);
            EXPECT_EQ (e.message.getVelocity(), 89);   // lane volume 0.7, step volume 1
        }
        else if (e.message.isNoteOff())
        {
            offs.push_back (e.sample);
        }
    }
    EXPECT_EQ (ons, (std::vector<int> { start, start + 24000, start + 48000, start + 72000 }));
    ASSERT_EQ (offs.size(), 3u);   // the last note still sounds
    for (size_t i = 0; i < offs.size(); ++i)
        EXPECT_EQ (offs[i] - ons[i], 2400);   // 50 ms from the note-on

    // Stopping cuts the sound at once and ends the pending note at the stop.
    const int stopAt = host.renderedSamples;
    host.run (0.2, false);
    EXPECT_EQ (host.audio.getMagnitude (stopAt, host.renderedSamples - stopAt), 0.0f);
    ASSERT_EQ (host.events.back().message.isNoteOff(), true);
    EXPECT_EQ (host.events.back().sample, stopAt);
    EXPECT_EQ (host.events.size(), 8u);
}

TEST (Vst3Host, savedStateRestoresIntoAFreshInstance)
{
    HostedTindra first;
    ASSERT_NE (first.instance, nullptr);

    // Change something a host would save: a parameter.
    auto* swing = first.instance->getParameters()[1];
    swing->setValueNotifyingHost (0.55f);

    juce::MemoryBlock saved;
    first.instance->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    const auto json = juce::JSON::parse (componentStateText (saved));
    ASSERT_TRUE (json.isObject());
    EXPECT_NEAR ((double) json["params"]["drumswing"], 0.55, 0.01);

    HostedTindra second;
    ASSERT_NE (second.instance, nullptr);
    second.instance->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock restored;
    second.instance->getStateInformation (restored);
    EXPECT_EQ (saved, restored);
    EXPECT_NEAR (second.instance->getParameters()[1]->getValue(), 0.55f, 0.01f);
}

namespace
{
    /** A state text whose lanes play user sounds from slot 0 on every beat (lane -> file), all
        other lanes silent. */
    juce::String withUserSounds (const juce::String& stateText, const std::map<int, juce::File>& sounds)
    {
        auto state = juce::JSON::parse (stateText);
        juce::Array<juce::var> paths, lanes, slots;
        for (int l = 0; l < 8; ++l)
        {
            const auto found = sounds.find (l);
            const auto path = found != sounds.end() ? found->second.getFullPathName() : juce::String();
            paths.add (juce::Array<juce::var> { path, "", "", "" });
            lanes.add (path.isNotEmpty() ? "1,0,0,0,1,0,0,0,1,0,0,0,1,0,0,0" : "0");
            slots.add (0);
        }
        state.getDynamicObject()->setProperty ("samplePaths", paths);
        state.getDynamicObject()->setProperty ("patterns", juce::Array<juce::var> { lanes });
        state.getDynamicObject()->setProperty ("sampleIndices", slots);
        return juce::JSON::toString (state);
    }

    /** A host project made by a fresh instance that loaded those sounds through a state. */
    juce::MemoryBlock projectWithSounds (const std::map<int, juce::File>& sounds)
    {
        HostedTindra host;
        juce::MemoryBlock saved;
        host.instance->getStateInformation (saved);
        const auto edited = withComponentState (saved, withUserSounds (componentStateText (saved), sounds));
        host.instance->setStateInformation (edited.getData(), (int) edited.getSize());
        host.instance->getStateInformation (saved);
        return saved;
    }

    /** A second and a half of a fresh instance playing a project from its start. */
    juce::AudioBuffer<float> playProject (const juce::MemoryBlock& project)
    {
        HostedTindra host;
        host.instance->setStateInformation (project.getData(), (int) project.getSize());
        host.instance->setPlayHead (&host.head);
        host.instance->prepareToPlay (HostedTindra::sampleRate, HostedTindra::blockSize);
        host.run (1.5, true);
        host.instance->releaseResources();
        return host.audio;
    }

    std::function<float (int, int)> decayingNoise (int seed, double seconds, double rate)
    {
        return [seed, seconds, rate] (int c, int i) {
            juce::Random random ((juce::int64) seed * 1000003 + c * 7919 + i);
            return (random.nextFloat() * 1.6f - 0.8f) * (float) std::exp (-i / (seconds * rate / 4.0));
        };
    }

    struct ScratchFolder
    {
        ScratchFolder() { dir.createDirectory(); }
        ~ScratchFolder() { dir.deleteRecursively(); }
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tindra-host-project", {});
    };
} // namespace

// A project carries its user sounds: it plays the same, bit for bit, on a machine without the file.
TEST (Vst3Host, aProjectPlaysItsUserSoundAfterTheFileIsDeletedOrRenamed)
{
    ScratchFolder scratch;
    const auto hit = scratch.dir.getChildFile ("Hit.wav");
    const auto writeHit = [&hit] { return tindra::writeTestWav (hit, 2, 44100.0, 16, 22050, decayingNoise (1, 0.5, 44100.0)); };
    ASSERT_TRUE (writeHit());

    const auto project = projectWithSounds ({ { 0, hit } });
    ASSERT_EQ (juce::JSON::parse (componentStateText (project))["embeddedSounds"].size(), 1);

    const auto withFile = playProject (project);
    ASSERT_GT (withFile.getMagnitude (0, 0, withFile.getNumSamples()), 0.1f);

    hit.deleteFile();
    EXPECT_TRUE (tindra::sameAudio (playProject (project), withFile)) << "file deleted";

    ASSERT_TRUE (writeHit());
    ASSERT_TRUE (hit.moveFileTo (scratch.dir.getChildFile ("Hit renamed.wav")));
    EXPECT_TRUE (tindra::sameAudio (playProject (project), withFile)) << "file renamed";
}

// Past 32 MB of compressed sound the later slots keep their paths only (noise does not compress).
TEST (Vst3Host, aProjectOverTheBudgetKeepsTheLaterSoundsAsPaths)
{
    ScratchFolder scratch;
    const auto small = scratch.dir.getChildFile ("Small.wav");
    const auto large = scratch.dir.getChildFile ("Large.wav");
    ASSERT_TRUE (tindra::writeTestWav (small, 2, 44100.0, 16, 22050, decayingNoise (2, 0.5, 44100.0)));
    ASSERT_TRUE (tindra::writeTestWav (large, 2, 96000.0, 24, 96000 * 59, decayingNoise (3, 1.0e9, 96000.0)));
    ASSERT_GT (large.getSize(), 32 * 1024 * 1024);

    const auto project = projectWithSounds ({ { 0, small }, { 1, large } });
    const auto state = juce::JSON::parse (componentStateText (project));
    ASSERT_EQ (state["embeddedSounds"].size(), 1);
    EXPECT_EQ ((int) state["embeddedSounds"][0]["lane"], 0);
    EXPECT_EQ (state["samplePaths"][1][0].toString(), large.getFullPathName());

    // Without the files, the carried sound plays and the other is missing, its path kept.
    small.deleteFile();
    large.deleteFile();
    HostedTindra restored;
    restored.instance->setStateInformation (project.getData(), (int) project.getSize());
    juce::MemoryBlock again;
    restored.instance->getStateInformation (again);
    const auto reloaded = juce::JSON::parse (componentStateText (again));
    EXPECT_EQ (reloaded["samplePaths"][0][0].toString(), small.getFullPathName());
    EXPECT_EQ (reloaded["samplePaths"][1][0].toString(), large.getFullPathName());
    EXPECT_EQ (reloaded["embeddedSounds"].size(), 1);
}

// A damaged copy costs its own sound and nothing else of the project.
TEST (Vst3Host, aDamagedCopyInAProjectLosesNothingElse)
{
    ScratchFolder scratch;
    const auto hit = scratch.dir.getChildFile ("Hit.wav");
    ASSERT_TRUE (tindra::writeTestWav (hit, 2, 44100.0, 16, 22050, decayingNoise (4, 0.5, 44100.0)));
    const auto project = projectWithSounds ({ { 0, hit } });
    hit.deleteFile();

    auto state = juce::JSON::parse (componentStateText (project));
    state["embeddedSounds"][0].getDynamicObject()->setProperty ("data", "eJzLSM3JyVcozy/KSQEAGgQEXQ==");
    state["params"].getDynamicObject()->setProperty ("drumswing", 0.3);
    const auto damaged = withComponentState (project, juce::JSON::toString (state));

    HostedTindra restored;
    restored.instance->setStateInformation (damaged.getData(), (int) damaged.getSize());
    juce::MemoryBlock again;
    restored.instance->getStateInformation (again);
    const auto reloaded = juce::JSON::parse (componentStateText (again));
    EXPECT_EQ (reloaded["samplePaths"][0][0].toString(), hit.getFullPathName());
    EXPECT_EQ (reloaded["patterns"][0][0], state["patterns"][0][0]);
    EXPECT_NEAR ((double) reloaded["params"]["drumswing"], 0.3, 1.0e-6);
    EXPECT_FALSE (reloaded.hasProperty ("embeddedSounds")); // the slot is missing: nothing to carry
}

// A project saved with Tindra as a pure MIDI sequencer (Audio Out off), or with any other
// routing, must come back routed the same way: hosts restore a plug-in from its state alone.
TEST (Vst3Host, routingOfEveryCombinationSurvivesAProjectReload)
{
    constexpr int midiInIndex = 9, midiOutIndex = 10, soundOutIndex = 11;
    const char* const ids[] = { "drummidiin", "drummidiout", "drumsoundout" };

    for (int mask = 0; mask < 8; ++mask)
    {
        const bool midiIn = (mask & 1) != 0, midiOut = (mask & 2) != 0, soundOut = (mask & 4) != 0;
        const bool expected[] = { midiIn, midiOut, soundOut };
        SCOPED_TRACE (juce::String ("MIDI In ") + (midiIn ? "on" : "off") + ", MIDI Out " + (midiOut ? "on" : "off")
                      + ", Audio Out " + (soundOut ? "on" : "off"));

        juce::MemoryBlock saved;
        {
            HostedTindra first;
            ASSERT_NE (first.instance, nullptr);
            auto& params = first.instance->getParameters();
            ASSERT_EQ (params[midiOutIndex]->getName (100), "MIDI Out");
            for (int i = 0; i < 3; ++i)
                params[midiInIndex + i]->setValueNotifyingHost (expected[i] ? 1.0f : 0.0f);
            first.instance->getStateInformation (saved);
        }

        // The plug-in's own state ends with the three switches.
        const auto json = juce::JSON::parse (componentStateText (saved));
        auto* root = json.getDynamicObject();
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getProperties().getName (root->getProperties().size() - 1).toString(), "routing");
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE (json["routing"][ids[i]].isBool()) << ids[i];
            EXPECT_EQ ((bool) json["routing"][ids[i]], expected[i]) << ids[i];
        }

        // A fresh instance, as when the project is opened again.
        HostedTindra second;
        ASSERT_NE (second.instance, nullptr);
        second.instance->setStateInformation (saved.getData(), (int) saved.getSize());
        auto& params = second.instance->getParameters();
        EXPECT_EQ (params[midiInIndex]->getValue(), midiIn ? 1.0f : 0.0f);
        EXPECT_EQ (params[midiOutIndex]->getValue(), midiOut ? 1.0f : 0.0f);
        EXPECT_EQ (params[soundOutIndex]->getValue(), soundOut ? 1.0f : 0.0f);

        second.instance->setPlayHead (&second.head);
        second.instance->prepareToPlay (HostedTindra::sampleRate, HostedTindra::blockSize);

        // Two seconds of the default pattern: four kicks, heard and sent only where switched on
        // (the run ends on a block boundary just past 2 s, where the fifth kick lands on its sample).
        second.run (2.0, true);
        int noteOns = 0;
        for (const auto& e : second.events)
            noteOns += (e.message.isNoteOn() && e.sample < (int) (2.0 * HostedTindra::sampleRate)) ? 1 : 0;
        EXPECT_EQ (noteOns, midiOut ? 4 : 0);
        if (! midiOut)
        {
            EXPECT_TRUE (second.events.empty());
        }
        const float peak = second.audio.getMagnitude (0, second.renderedSamples);
        if (soundOut)
        {
            EXPECT_GT (peak, 0.1f);
        }
        else
        {
            EXPECT_EQ (peak, 0.0f);
        }

        // Stopped: a live kick note sounds only with MIDI In (and Audio Out) on, and is never passed through.
        second.run (0.2, false);
        const int liveFrom = second.renderedSamples;
        const auto eventsBefore = second.events.size();
        juce::MidiBuffer live;
        live.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 127), 0);
        second.run (0.3, false, live);

        const float livePeak = second.audio.getMagnitude (0, liveFrom, second.renderedSamples - liveFrom);
        if (midiIn && soundOut)
        {
            EXPECT_GT (livePeak, 0.1f);
        }
        else
        {
            EXPECT_EQ (livePeak, 0.0f);
        }
        EXPECT_EQ (second.events.size(), eventsBefore);
    }
}

// Channel 5 chosen on the Settings page reaches the host only through the saved project: a
// project saved that way answers channel 5 and ignores channel 6 when it is opened again.
TEST (Vst3Host, theMidiInChannelTravelsWithTheProjectAndFiltersLiveNotes)
{
    HostedTindra first;
    ASSERT_NE (first.instance, nullptr);
    juce::MemoryBlock fresh;
    first.instance->getStateInformation (fresh);
    auto json = juce::JSON::parse (componentStateText (fresh));
    ASSERT_EQ ((int) json["routing"]["midiInChannel"], 0);   // Omni until chosen
    json["routing"].getDynamicObject()->setProperty ("midiInChannel", 5);
    const auto onFive = withComponentState (fresh, juce::JSON::toString (json));
    first.instance->setStateInformation (onFive.getData(), (int) onFive.getSize());
    juce::MemoryBlock saved;
    first.instance->getStateInformation (saved);
    EXPECT_EQ ((int) juce::JSON::parse (componentStateText (saved))["routing"]["midiInChannel"], 5);

    HostedTindra second;
    ASSERT_NE (second.instance, nullptr);
    second.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    second.instance->setPlayHead (&second.head);
    second.instance->prepareToPlay (HostedTindra::sampleRate, HostedTindra::blockSize);

    // The host's parameter list does not grow: the channel is no parameter.
    EXPECT_EQ (second.instance->getParameters().size(), first.instance->getParameters().size());

    const auto peakOfKickOn = [&] (int channel) {
        second.run (3.0, false);   // the last note rings out
        const int from = second.renderedSamples;
        juce::MidiBuffer live;
        live.addEvent (juce::MidiMessage::noteOn (channel, 36, (juce::uint8) 127), 0);
        second.run (0.3, false, live);
        return second.audio.getMagnitude (0, from, second.renderedSamples - from);
    };
    EXPECT_GT (peakOfKickOn (5), 0.1f);
    EXPECT_LT (peakOfKickOn (6), 1.0e-3f);
    EXPECT_LT (peakOfKickOn (1), 1.0e-3f);
}

// A host switches the snare's own output on: the snare plays there after its strip, before the
// master bus, and leaves the main output, which keeps the kick through the master bus. Live notes
// with the transport stopped, so only the two hits sound.
TEST (Vst3Host, aLaneOnItsOwnOutputLeavesTheMainMix)
{
    auto hosted = [] (bool snareApart, bool neutralMaster, std::initializer_list<int> notes) {
        auto host = std::make_unique<HostedTindra>();
        if (host->instance == nullptr)
            return host;
        auto& plugin = *host->instance;

        juce::MemoryBlock saved;
        plugin.getStateInformation (saved);
        auto state = juce::JSON::parse (componentStateText (saved));
        auto* params = state["params"].getDynamicObject();
        params->setProperty ("drummastercomp", neutralMaster ? 0.0 : 0.7);
        params->setProperty ("drummastereqlow", neutralMaster ? 0.0 : 6.0);
        const auto edited = withComponentState (saved, juce::JSON::toString (state));
        plugin.setStateInformation (edited.getData(), (int) edited.getSize());

        auto layout = plugin.getBusesLayout();
        auto probe = layout;
        probe.outputBuses.getReference (2) = juce::AudioChannelSet::mono();
        EXPECT_FALSE (plugin.checkBusesLayoutSupported (probe)) << "a mono lane output";
        for (int bus = 1; bus < layout.outputBuses.size(); ++bus)
            probe.outputBuses.getReference (bus) = juce::AudioChannelSet::stereo();
        probe.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        EXPECT_TRUE (plugin.checkBusesLayoutSupported (probe)) << "every lane apart, a mono main output";

        if (snareApart)
        {
            layout.outputBuses.getReference (2) = juce::AudioChannelSet::stereo();
            EXPECT_TRUE (plugin.setBusesLayout (layout));
        }
        plugin.setPlayHead (&host->head);
        plugin.prepareToPlay (HostedTindra::sampleRate, HostedTindra::blockSize);

        const int channels = plugin.getTotalNumOutputChannels();
        host->audio.setSize (channels, 0);
        juce::MidiBuffer live;
        for (const int note : notes)
            live.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
        for (int b = 0; b < 40; ++b)
        {
            juce::AudioBuffer<float> buffer (channels, HostedTindra::blockSize);
            juce::MidiBuffer midi;
            if (b == 0)
                midi = live;
            plugin.processBlock (buffer, midi);
            host->audio.setSize (channels, host->renderedSamples + HostedTindra::blockSize, true, false, true);
            for (int c = 0; c < channels; ++c)
                host->audio.copyFrom (c, host->renderedSamples, buffer, c, 0, HostedTindra::blockSize);
            host->renderedSamples += HostedTindra::blockSize;
        }
        return host;
    };

    const auto apart = hosted (true, false, { 36, 38 });
    ASSERT_NE (apart->instance, nullptr);
    ASSERT_EQ (apart->audio.getNumChannels(), 4) << "the main output and the snare's";
    EXPECT_EQ (apart->instance->getBus (false, 2)->getName(), "Snare");

    const auto kickAlone = hosted (false, false, { 36 });
    const auto snareUnmastered = hosted (false, true, { 38 });
    ASSERT_NE (kickAlone->instance, nullptr);
    ASSERT_NE (snareUnmastered->instance, nullptr);

    const int length = apart->renderedSamples;
    float mainWorst = 0.0f, snareWorst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
        {
            mainWorst = juce::jmax (mainWorst, std::abs (apart->audio.getSample (c, n) - kickAlone->audio.getSample (c, n)));
            snareWorst = juce::jmax (snareWorst, std::abs (apart->audio.getSample (2 + c, n) - snareUnmastered->audio.getSample (c, n)));
        }
    EXPECT_GT (apart->audio.getMagnitude (2, 0, length), 0.05f) << "the snare is heard on its output";
    EXPECT_EQ (mainWorst, 0.0f) << "the main output is the kick through the master bus";
    EXPECT_LT (snareWorst, 1.0e-5f) << "the snare's output is its strip, before the master bus";
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: tindra_host_test <path to Tindra.vst3>\n");
        return 2;
    }

    bundlePath = juce::File (juce::String (argv[1])).getFullPathName();

    // The hosted plug-in reads the user's presets from ~/.config: keep it away from the real one.
    const tindra::ScopedTempHome home ("tindra-host-test");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
