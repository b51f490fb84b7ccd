#include "engine/TindraAudioProcessor.h"
#include "engine/DspHelpers.h"
#include "engine/ParameterLayout.h"
#include "editor/TindraAudioProcessorEditor.h"
#include "presets/JsonGuard.h"

#include <cstring>

namespace tindra
{

namespace
{
    /** Root mean square of one channel, squares summed four at a time. */
    float blockRms (const float* data, int numSamples) noexcept
    {
        using Vec = float __attribute__ ((vector_size (16)));
        Vec squares {};
        int n = 0;
        for (; n + 4 <= numSamples; n += 4)
        {
            Vec x;
            std::memcpy (&x, data + n, sizeof (x));
            squares += x * x;
        }

        double sum = (double) squares[0] + (double) squares[1] + (double) squares[2] + (double) squares[3];
        for (; n < numSamples; ++n)
            sum += (double) data[n] * (double) data[n];
        return numSamples > 0 ? (float) std::sqrt (sum / numSamples) : 0.0f;
    }
}

TindraAudioProcessor::TindraAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      presetStore (*this),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      engine (&parameters)
{
    for (auto& meter : laneMeters)
        meter.store (0.0f);

    laneMixer.prepare (sampleRate);
    masterBus.prepare (sampleRate);

    engine.loadDefaultSamples();
    parameters.addParameterListener (ParamIds::scene, this);
    presetStore.applyPresetById (PresetStore::DefaultPresetId);
    engine.replacedSoundListener = &undoHistory;
}

TindraAudioProcessor::~TindraAudioProcessor()
{
    engine.replacedSoundListener = nullptr;
    parameters.removeParameterListener (ParamIds::scene, this);
}

//==============================================================================
const juce::String TindraAudioProcessor::getName() const { return "Tindra"; }
double TindraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TindraAudioProcessor::acceptsMidi() const { return true; }
bool TindraAudioProcessor::producesMidi() const { return true; }
bool TindraAudioProcessor::isMidiEffect() const { return false; }
bool TindraAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TindraAudioProcessor::createEditor()
{
    return new TindraAudioProcessorEditor (*this);
}

// One program, named after the product: hosts list an unnamed program as blank.
int TindraAudioProcessor::getNumPrograms() { return 1; }
int TindraAudioProcessor::getCurrentProgram() { return 0; }
void TindraAudioProcessor::setCurrentProgram (int) {}
const juce::String TindraAudioProcessor::getProgramName (int) { return "Tindra"; }
void TindraAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TindraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() > 0 && ! layouts.getMainInputChannelSet().isDisabled())
        return false;

    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void TindraAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    engine.resetPlayback();
    laneMixer.prepare (sampleRate);
    laneMixer.reset();
    masterBus.prepare (sampleRate);
    masterBus.reset();
}

void TindraAudioProcessor::releaseResources() {}

void TindraAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != ParamIds::scene || isApplyingState.load())
        return;

    const float v = std::isfinite (newValue) ? juce::jlimit (-1000.0f, 1000.0f, newValue) : 1.0f;
    engine.hostSceneOverride.exchange (juce::jlimit (0, numScenes - 1, (int) v - 1));
}

void TindraAudioProcessor::setStandalonePlaying (bool shouldPlay)
{
    const bool was = standalonePlaying.exchange (shouldPlay);
    if (was && ! shouldPlay)
    {
        standalonePosition.store (0.0);
        standaloneRewindPending.store (true);
    }
}

//==============================================================================
TindraAudioProcessor::Transport TindraAudioProcessor::readTransport() noexcept
{
    Transport t;
    t.position = standalonePosition.load();
    t.bpm = standaloneBpm.load();

    if (isStandalone())
    {
        t.playing = standalonePlaying.load();
        return t;
    }

    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            if (const auto ppq = info->getPpqPosition())
                if (std::isfinite (*ppq))
                    t.position = *ppq;
            if (const auto bpm = info->getBpm())
                if (std::isfinite (*bpm) && *bpm > 0.0)
                    t.bpm = *bpm;
            t.playing = info->getIsPlaying();
        }
    }

    return t;
}

void TindraAudioProcessor::handleMidiInput (juce::MidiBuffer& midi) noexcept
{
    if (engine.params.get (engine.params.midiIn) >= 0.5f)
    {
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            if (! message.isNoteOn() || message.getVelocity() == 0)
                continue;

            for (int l = 0; l < numLanes; ++l)
                if ((int) engine.params.laneValue (l, LaneParam::midiNote) == message.getNoteNumber())
                    engine.triggerLane (l, message.getVelocity() / 127.0f);
        }
    }

    midi.clear();
}

void TindraAudioProcessor::computeAudibility (bool* audible) const noexcept
{
    bool mute[numLanes], solo[numLanes], anySolo = false;
    for (int l = 0; l < numLanes; ++l)
    {
        mute[l] = engine.params.laneValue (l, LaneParam::mute) >= 0.5f;
        solo[l] = engine.params.laneValue (l, LaneParam::solo) >= 0.5f;
        anySolo = anySolo || solo[l];
    }

    for (int l = 0; l < numLanes; ++l)
        audible[l] = anySolo ? solo[l] : ! mute[l];
}

void TindraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    buffer.clear();

    // Live notes arriving in an empty block still start their voices (heard from the next block).
    handleMidiInput (midi);

    if (numSamples <= 0)
        return;

    // Transport, arranger and step clock.
    if (standaloneRewindPending.load (std::memory_order_relaxed) && standaloneRewindPending.exchange (false))
    {
        standalonePosition.store (0.0);
        engine.resetPlayback();
    }

    const auto transport = readTransport();
    const bool arrangerOn = engine.params.get (engine.params.arrangerOn) >= 0.5f;

    if ((transport.playing && ! wasPlaying) || (arrangerOn && ! wasArrangerOn))
        engine.hostSceneOverride.store (-1);

    wasPlaying = transport.playing;
    wasArrangerOn = arrangerOn;

    if (arrangerOn)
        engine.followChain (transport.position, transport.playing);
    else
        engine.followEditedScene();

    const int hostScene = engine.hostSceneOverride.load();
    if (hostScene >= 0)
    {
        engine.playingScene.store (juce::jmin (hostScene, numScenes - 1));
        engine.slotStartValid.store (false);
    }

    engine.advanceSteps (transport.playing, transport.position);

    if (transport.playing && isStandalone())
    {
        const double bpm = juce::jlimit (1.0, 1000.0, transport.bpm);
        standalonePosition.store (standalonePosition.load() + bpm / (sampleRate * 60.0) * numSamples);
    }

    // Audibility and MIDI output.
    bool audible[numLanes];
    computeAudibility (audible);

    MidiOutLane lanes[numLanes];
    for (int l = 0; l < numLanes; ++l)
    {
        auto& lane = lanes[l];
        lane.fired = engine.stepFired[l];
        lane.audible = audible[l];
        lane.channel = (int) juce::jlimit (-1.0f, 100.0f, engine.params.laneValue (l, LaneParam::midiCh));
        lane.note = (int) juce::jlimit (-1.0f, 1000.0f, engine.params.laneValue (l, LaneParam::midiNote));
        lane.laneGain = lane.fired ? laneVolumeGain (engine.params.laneValue (l, LaneParam::vol)) : 0.0f;   // only a hit's velocity needs it
        lane.voiceGain = engine.voices[l].gain;
    }

    const bool midiOutEnabled = ! isStandalone() && engine.params.get (engine.params.midiOut) >= 0.5f;
    writeMidiOutput (midiOutNotes, lanes, transport.playing, midiOutEnabled, numSamples, sampleRate, midi);

    // Audio.
    bool anyVoice = false;
    for (const auto& voice : engine.voices)
        anyVoice = anyVoice || voice.isActive();

    if (transport.playing || anyVoice)
        renderAudio (buffer, audible);
    else if (engine.sampleLock.tryEnter())
    {
        servePreview (buffer);
        engine.sampleLock.exit();
    }
}

void TindraAudioProcessor::renderAudio (juce::AudioBuffer<float>& buffer, const bool* audible) noexcept
{
    const auto& p = engine.params;
    const bool soundOn = p.get (p.soundOut) >= 0.5f;

    LaneMixSettings lanes;
    for (int l = 0; l < numLanes; ++l)
    {
        lanes.gain[l] = laneVolumeGain (sanitise (p.laneValue (l, LaneParam::vol), 0.0f, 1.0f, 0.0f));
        lanes.pan[l] = sanitise (p.laneValue (l, LaneParam::pan), -1.0f, 1.0f, 0.0f);
        lanes.eqDb[l][0] = sanitise (p.laneValue (l, LaneParam::eqLow), -12.0f, 12.0f, 0.0f);
        lanes.eqDb[l][1] = sanitise (p.laneValue (l, LaneParam::eqMid), -12.0f, 12.0f, 0.0f);
        lanes.eqDb[l][2] = sanitise (p.laneValue (l, LaneParam::eqHigh), -12.0f, 12.0f, 0.0f);
        lanes.audible[l] = soundOn && audible[l];
    }

    MasterSettings master;
    for (int b = 0; b < 3; ++b)
        master.eqDb[b] = sanitise (p.get (p.masterEq[b]), -12.0f, 12.0f, 0.0f);
    master.compAmount = sanitise (p.get (p.masterComp), 0.0f, 1.0f, 0.0f);
    master.level = masterVolumeGain (sanitise (p.get (p.masterVol), 0.0f, 2.0f, 1.0f));

    if (! engine.sampleLock.tryEnter())
        return;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    auto* const* out = buffer.getArrayOfWritePointers();

    float laneRms[numLanes];
    laneMixer.render (engine, lanes, out, numChannels, numSamples, laneRms);
    for (int l = 0; l < numLanes; ++l)
        atomicMax (laneMeters[l], laneRms[l]);

    masterBus.process (out, numChannels, numSamples, master);

    float masterRms = 0.0f;
    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
        masterRms = juce::jmax (masterRms, blockRms (buffer.getReadPointer (c), numSamples));
    atomicMax (masterMeter, masterRms);

    servePreview (buffer);
    engine.sampleLock.exit();
}

void TindraAudioProcessor::servePreview (juce::AudioBuffer<float>& buffer) noexcept
{
    auto& a = engine.audition;

    if (a.pending.exchange (false))
    {
        a.playingLane = a.requestedLane.load();
        a.playingSlot = a.requestedSlot.load();
        a.position = 0.0;
        a.active = true;
    }

    if (! a.active)
        return;

    a.active = false;
    if (a.playingLane < 0 || a.playingLane >= numLanes || a.playingSlot < 0 || a.playingSlot >= slotsPerLane)
        return;

    const auto& slot = engine.sampleSlots[a.playingLane][a.playingSlot];
    const int length = slot.buffer.getNumSamples();
    if (length == 0 || slot.buffer.getNumChannels() == 0 || a.position >= length)
        return;

    const double increment = slot.sourceRate / sampleRate;
    if (! (increment > 0.0))
        return;

    const int n = (int) juce::jmin ((double) buffer.getNumSamples(), std::ceil ((length - a.position) / increment));

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* source = slot.buffer.getReadPointer (c == 0 ? 0 : juce::jmin (1, slot.buffer.getNumChannels() - 1));
        float* dest = buffer.getWritePointer (c);
        for (int j = 0; j < n; ++j)
        {
            const double x = a.position + j * increment;
            if (x < length)
                dest[j] += catmullRom (source, length, x);
        }
    }

    a.position += n * increment;
    a.active = a.position < length;
}

} // namespace tindra

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tindra::TindraAudioProcessor();
}
