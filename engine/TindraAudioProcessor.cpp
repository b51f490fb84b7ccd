/*
 * Runs the drum engine as a plugin processor. Each block reads the transport, gathers live MIDI
 * notes, and then alternates between running the step clock on the samples where something changes
 * and mixing the lanes in the spans between. Clock hits trigger voices and outgoing MIDI notes.
 * The mix goes to per-lane outputs where the host enabled them, then through the master bus, the
 * meters and the sample preview. Blocks with no transport, no MIDI and nothing sounding take a
 * short path that only keeps the playing scene current. State kept between blocks (wasPlaying,
 * clockReached, the MIDI-out notes) lets the next block go on where this one stopped.
 */
#include "engine/TindraAudioProcessor.h"
#include "engine/DspHelpers.h"
#include "engine/ParameterLayout.h"
#include "presets/JsonGuard.h"

#include <cstring>
#include <limits>

namespace tindra
{

namespace
{
    /** Root mean square of one channel, squares summed four at a time. */
    float blockRms (const float* data, int numSamples) noexcept
    {
        using Vec = float __attribute__ ((vector_size (16)));
        // Four running sums of squares; the samples left over after the last full group of four
        // are added one by one below.
        Vec squares {};
        int n = 0;
        for (; n + 4 <= numSamples; n += 4)
        {
            Vec x;
            // memcpy loads four floats without requiring data to have the vector's 16-byte
            // alignment.
            std::memcpy (&x, data + n, sizeof (x));
            squares += x * x;
        }

        // With 10 samples, the vector loop covers samples 0 to 7 and the scalar loop adds samples
        // 8 and 9.
        double sum = (double) squares[0] + (double) squares[1] + (double) squares[2] + (double) squares[3];
        for (; n < numSamples; ++n)
            sum += (double) data[n] * (double) data[n];
        // An empty block reads as silence instead of dividing by zero.
        return numSamples > 0 ? (float) std::sqrt (sum / numSamples) : 0.0f;
    }
} // namespace

TindraAudioProcessor::TindraAudioProcessor()
    : juce::AudioProcessor (outputBuses()),
      presetStore (*this),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      engine (&parameters)
{
    for (auto& meter : laneMeters)
        meter.store (0.0f);

    // Prepared with the rate held at construction, so mixer and master have a valid state before
    // the host calls prepareToPlay.
    laneMixer.prepare (sampleRate);
    masterBus.prepare (sampleRate);

    engine.loadDefaultSamples();
    parameters.addParameterListener (ParamIds::scene, this);
    presetStore.applyPresetById (PresetStore::DefaultPresetId);
    engine.replacedSoundListener = &undoHistory;
}

TindraAudioProcessor::~TindraAudioProcessor()
{
    // The engine keeps a plain pointer to undoHistory, so it is detached before the members are
    // destroyed.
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

// One program, named after the product: hosts list an unnamed program as blank.
int TindraAudioProcessor::getNumPrograms() { return 1; }
int TindraAudioProcessor::getCurrentProgram() { return 0; }
void TindraAudioProcessor::setCurrentProgram (int) {}
const juce::String TindraAudioProcessor::getProgramName (int) { return "Tindra"; }
void TindraAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessor::BusesProperties TindraAudioProcessor::outputBuses()
{
    // Only the stereo main output in the standalone app. In a plugin, each LaneTable entry adds a
    // stereo bus named after the lane, disabled until the host enables it.
    auto buses = BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    if (juce::PluginHostType::getPluginLoadedAs() != wrapperType_Standalone)
        for (const auto& lane : LaneTable)
            buses = buses.withOutput (lane.longName, juce::AudioChannelSet::stereo(), false);
    return buses;
}

bool TindraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Any enabled input bus is refused.
    for (const auto& input : layouts.inputBuses)
        if (! input.isDisabled())
            return false;

    // The main output is mono or stereo; a lane's own output is stereo or off. A mono lane
    // output is refused rather than folded: the lane's pan is part of what it sends.
    const auto main = layouts.getMainOutputChannelSet();
    if (main != juce::AudioChannelSet::mono() && main != juce::AudioChannelSet::stereo())
        return false;

    // More output buses than the processor declared are refused.
    if (layouts.outputBuses.size() > getBusCount (false))
        return false;

    // Bus 0 is the main output; every bus from 1 on is a lane's.
    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
    {
        const auto& set = layouts.outputBuses.getReference (bus);
        if (! set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

TindraAudioProcessor::LaneRouting TindraAudioProcessor::readLaneRouting() const
{
    LaneRouting routing;
    if (const auto* main = getBus (false, 0))
        routing.mainChannels = main->getNumberOfChannels();
    // Under LV2, a lane with its own output also stays in the main mix, which laneDestination
    // reports as "Main + Out n".
    routing.keepInMain = wrapperType == wrapperType_LV2;

    for (int l = 0; l < numLanes; ++l)
    {
        // Lane l's bus is 1 + l, in the order outputBuses added them. Only an enabled stereo bus
        // gets a first channel; any other lane keeps the LaneRouting default.
        const auto* bus = getBus (false, 1 + l);
        if (bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() == 2)
        {
            routing.firstChannel[l] = bus->getChannelIndexInProcessBlockBuffer (0);
            routing.any = true;
        }
    }
    return routing;
}

juce::String TindraAudioProcessor::laneDestination (int lane) const
{
    const auto* bus = getBus (false, 1 + lane);
    if (bus == nullptr || ! bus->isEnabled())
        return "Main";

    // Lane 0 shows as "Out 2", lane 3 as "Out 5".
    const auto own = "Out " + juce::String (2 + lane);
    return wrapperType == wrapperType_LV2 ? "Main + " + own : own;
}

//==============================================================================
void TindraAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    // A zero, negative or non-finite rate is ignored, and the last good rate is kept.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    // Playback restarts from nothing: the clock forgets how far it got, and the mixer and master
    // bus drop their filter state.
    engine.resetPlayback();
    engine.prepareRenderedSounds (sampleRate);
    clockReachedValid = false;
    laneMixer.prepare (sampleRate);
    laneMixer.reset();
    masterBus.prepare (sampleRate);
    masterBus.reset();
    // Routing is read once per prepare and then used by every block.
    laneRouting = readLaneRouting();
}

void TindraAudioProcessor::releaseResources() {}

void TindraAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Only the scene parameter is handled, and never while a state is being applied.
    if (parameterID != ParamIds::scene || isApplyingState.load())
        return;

    // The parameter counts scenes from 1: a value of 3 gives scene index 2, and 0 gives -1, which
    // is raised to 0. A non-finite value counts as scene 1, and the ±1000 cap keeps the int cast
    // in range.
    const float v = std::isfinite (newValue) ? juce::jlimit (-1000.0f, 1000.0f, newValue) : 1.0f;
    engine.hostSceneOverride.exchange (juce::jlimit (0, numScenes - 1, (int) v - 1));
}

void TindraAudioProcessor::setStandalonePlaying (bool shouldPlay)
{
    const bool was = standalonePlaying.exchange (shouldPlay);
    // Only a change from playing to stopped rewinds. The audio thread sees the pending flag and
    // resets playback itself at the start of its next block.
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
    // The standalone position and tempo are the defaults; a host's play head replaces them only
    // with finite values (and the tempo only with a positive one).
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
            // A loop counts only when the host is looping and both points are finite, with the end
            // after the start.
            if (const auto loop = info->getLoopPoints(); loop && info->getIsLooping()
                && std::isfinite (loop->ppqStart) && std::isfinite (loop->ppqEnd) && loop->ppqEnd > loop->ppqStart)
            {
                t.looping = true;
                t.loopStart = loop->ppqStart;
                t.loopEnd = loop->ppqEnd;
            }
        }
    }

    return t;
}

void TindraAudioProcessor::collectLiveNotes (juce::MidiBuffer& midi, int numSamples) noexcept
{
    // The count and the cursor reset every block, so no live note carries over to the next one.
    numLiveNotes = nextLiveNote = 0;

    // With MIDI in off or no events, nothing is collected, but the buffer is still cleared below.
    if (engine.params.get (engine.params.midiIn) >= 0.5f && ! midi.isEmpty())
    {
        // The buffer is in time order; a note beyond the block plays on its last sample.
        const int last = juce::jmax (0, numSamples - 1);
        const int channel = midiInChannel.load (std::memory_order_relaxed);
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            // Note-offs, note-ons with zero velocity and notes beyond maxLiveNotes are dropped.
            if (! message.isNoteOn() || message.getVelocity() == 0 || numLiveNotes >= maxLiveNotes)
                continue;
            if (channel != omniChannel && message.getChannel() != channel)
                continue;
            // Velocity 127 becomes 1.0, and 64 becomes about 0.5.
            liveNotes[(size_t) numLiveNotes++] = { juce::jlimit (0, last, metadata.samplePosition),
                                                   message.getNoteNumber(), message.getVelocity() / 127.0f };
        }
    }

    // The incoming events are cleared so that the buffer afterwards holds only the notes this
    // block sends.
    midi.clear();
}

int TindraAudioProcessor::playLiveNotesAt (int n, int chokeFade) noexcept
{
    // Returned when no live note is left; renderBlock's jmin then never stops for live notes again
    // this block.
    constexpr int none = std::numeric_limits<int>::max();
    int end = nextLiveNote;
    // liveNotes is in time order, so the notes due by sample n form one run from nextLiveNote.
    while (end < numLiveNotes && liveNotes[(size_t) end].sample <= n)
        ++end;

    if (end > nextLiveNote)
    {
        // Notes on one sample are struck together: a closed hat among them chokes the open hat
        // that was sounding before, and an open hat among them, whatever its place, sounds in full.
        if (chokeFade > 0)
        {
            const int closedHatNote = (int) engine.params.laneValue (closedHatLane, LaneParam::midiNote);
            for (int i = nextLiveNote; i < end; ++i)
                if (liveNotes[(size_t) i].note == closedHatNote)
                {
                    // One closed hat in the group is enough; the open hat is choked once.
                    engine.voices[openHatLane].choke (chokeFade);
                    break;
                }
        }

        // A note triggers every lane set to its number, so two lanes sharing a note both sound.
        for (int i = nextLiveNote; i < end; ++i)
            for (int l = 0; l < numLanes; ++l)
                if ((int) engine.params.laneValue (l, LaneParam::midiNote) == liveNotes[(size_t) i].note)
                    engine.triggerLane (l, liveNotes[(size_t) i].velocity);

        nextLiveNote = end;
    }

    return nextLiveNote < numLiveNotes ? liveNotes[(size_t) nextLiveNote].sample : none;
}

int TindraAudioProcessor::chokeFadeSamples (const bool* audible) const noexcept
{
    // A muted closed hat, or one silenced by another lane's solo, cuts nothing, as it sends no
    // MIDI note either. A closed-hat step at zero volume still cuts: a silent way to stop the hat.
    if (! engine.chokeHats.load (std::memory_order_relaxed) || ! audible[closedHatLane])
        return 0;
    // At least one sample, so callers can take 0 to mean that no choke happens.
    return juce::jmax (1, juce::roundToInt (sampleRate * DrumEngine::chokeFadeSeconds));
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

    // Any solo overrides the mutes: a soloed lane sounds even when muted, and every lane that is
    // not soloed is silent.
    for (int l = 0; l < numLanes; ++l)
        audible[l] = anySolo ? solo[l] : ! mute[l];
}

void TindraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    // Cleared first, so every path, including the early returns, leaves silence wherever nothing
    // is mixed.
    buffer.clear();

    // Stopping the standalone transport rewinds it before its position is read.
    if (standaloneRewindPending.load (std::memory_order_relaxed) && standaloneRewindPending.exchange (false))
    {
        standalonePosition.store (0.0);
        engine.resetPlayback();
        clockReachedValid = false;
    }

    const auto transport = readTransport();
    // The short path needs the transport stopped, no incoming MIDI and nothing sounding or held.
    // An empty block never takes it, so its live notes are still handled below.
    if (! transport.playing && numSamples > 0 && midi.isEmpty() && isAtRest())
    {
        restBlock();
        return;
    }

    // Mute and solo as the block starts: they decide the hat choke of live notes and of
    // steps alike, and what sounds and sends MIDI.
    bool audible[numLanes];
    computeAudibility (audible);
    // Worked out before live notes are collected, because both live notes and steps use the same
    // fade.
    const int chokeFade = chokeFadeSamples (audible);

    collectLiveNotes (midi, numSamples);

    // Live notes arriving in an empty block still start their voices (heard from the next block).
    if (numSamples <= 0)
    {
        playLiveNotesAt (0, chokeFade);
        return;
    }

    auto clock = readBlockClock (transport, numSamples, chokeFade);
    const auto midiOut = readMidiOut (clock, audible, midi);

    // Live notes and the clock at the block's start; inside the block the clock runs again on
    // every sample where a lane's step, a hit or the arranger's slot comes, live notes start
    // on their own samples, and the audio is played in pieces between.
    for (auto& fired : engine.stepFired)
        fired = false;

    const int nextLive = playLiveNotesAt (0, chokeFade);
    // When the clock is waiting for the host to catch up, its first run is at firstClockSample or
    // at the loop wrap, whichever comes first.
    const int nextClock = clock.firstClockSample == 0 ? runClockAndMidi (clock, midiOut, 0, midi)
                                                      : juce::jmin (clock.firstClockSample, clock.wrapAt);
    renderBlock (buffer, midi, clock, midiOut, audible, nextClock, nextLive);
}

bool TindraAudioProcessor::isAtRest() const noexcept
{
    // A running clock, a preview, a sounding voice or a MIDI note still held keeps the full path,
    // so tails and note-offs finish.
    if (engine.wasRunning || engine.audition.active || engine.audition.pending.load (std::memory_order_relaxed))
        return false;
    for (int l = 0; l < numLanes; ++l)
        if (engine.voices[l].isActive() || midiOutNotes[(size_t) l].active)
            return false;
    return true;
}

void TindraAudioProcessor::restBlock() noexcept
{
    // What the clock of a stopped block does when nothing sounds: the transport is forgotten,
    // and the scene shown as playing follows the edited scene, the arranger or the host's choice.
    const bool arrangerOn = engine.params.get (engine.params.arrangerOn) >= 0.5f;
    // Switching the arranger on clears the host's scene choice, as readBlockClock does for a
    // playing transport.
    if (arrangerOn && ! wasArrangerOn)
        engine.hostSceneOverride.store (-1);
    wasPlaying = false;
    wasArrangerOn = arrangerOn;
    // After a rest, the next playing block is never treated as lying behind the clock.
    clockReachedValid = false;

    if (arrangerOn)
        engine.followChain ({}, 0.0, false);
    else
        engine.followEditedScene();

    if (const int hostScene = engine.hostSceneOverride.load(); hostScene >= 0)
    {
        engine.playingScene.store (juce::jmin (hostScene, numScenes - 1));
        engine.slotStartValid.store (false);
    }

    for (auto& fired : engine.stepFired)
        fired = false;
}

forcedinline TindraAudioProcessor::BlockClock TindraAudioProcessor::readBlockClock (const Transport& transport, int numSamples,
                                                                                    int chokeFade) noexcept
{
    // Transport and arranger switches, as the block starts.
    const bool arrangerOn = engine.params.get (engine.params.arrangerOn) >= 0.5f;

    // The host's scene choice is cleared (-1) when playback starts or the arranger comes on.
    if ((transport.playing && ! wasPlaying) || (arrangerOn && ! wasArrangerOn))
        engine.hostSceneOverride.store (-1);

    wasPlaying = transport.playing;
    wasArrangerOn = arrangerOn;

    // Everything the clock reads is taken now.
    BlockClock clock;
    clock.settings = engine.readClockSettings();
    clock.settings.chokeFadeSamples = chokeFade;
    clock.settings.arrangerOn = arrangerOn;
    clock.playing = transport.playing;
    clock.arrangerOn = arrangerOn;
    clock.hostScene = engine.hostSceneOverride.load();
    clock.start = transport.position;
    // At 120 bpm and 48000 Hz this gives 120 / 2880000 = 1/24000 quarter note per sample.
    clock.qnPerSample = juce::jlimit (1.0, 1000.0, transport.bpm) / (sampleRate * 60.0); // the standalone tempo's range
    clock.lead = clock.qnPerSample * (0.5 - 1.0e-6);                                     // a step exactly between two samples goes to the later
    clock.numSamples = numSamples;

    if (! arrangerOn)
        engine.followEditedScene();

    // A cycle that ends inside this block: the rest of the block plays from the cycle's start.
    if (transport.playing && transport.looping && clock.qnPerSample > 0.0 && transport.position < transport.loopEnd)
    {
        // A loop end 0.01 quarter note ahead at 1/24000 per sample gives 240, so sample 240
        // onwards plays from loopStart. The small subtraction keeps an exact integer from rounding
        // up one sample.
        const double wrap = std::ceil ((transport.loopEnd - transport.position) / clock.qnPerSample - 1.0e-9);
        if (wrap > 0.0 && wrap < (double) numSamples)
        {
            clock.wrapAt = (int) wrap;
            clock.wrapTo = transport.loopStart;
        }
    }

    // A host position behind where the clock already got to, by less than the last block,
    // is no jump: the clock waits for it instead of stepping back into played steps.
    if (transport.playing && engine.wasRunning && clockReachedValid && clock.qnPerSample > 0.0)
    {
        const double behind = clockReached - transport.position;
        // When the host repeats the previous block's position, behind equals lastBlockQN,
        // firstClockSample becomes the whole block, and the clock does not run in this block.
        if (behind > 0.0 && behind <= lastBlockQN)
            clock.firstClockSample = (int) juce::jmin ((double) numSamples, std::floor (behind / clock.qnPerSample));
    }

    if (transport.playing)
    {
        // clockReached moves on only when the clock runs in this block; a block spent waiting
        // leaves it where it was.
        if (clock.firstClockSample < numSamples)
        {
            clockReached = clock.positionAt (numSamples);
            lastBlockQN = numSamples * clock.qnPerSample;
            clockReachedValid = std::isfinite (clockReached);
        }

        if (isStandalone())
            standalonePosition.store (standalonePosition.load() + clock.qnPerSample * numSamples);
    }
    else
    {
        clockReachedValid = false;
    }

    return clock;
}

forcedinline TindraAudioProcessor::BlockMidiOut TindraAudioProcessor::readMidiOut (const BlockClock& clock, const bool* audible,
                                                                                   juce::MidiBuffer& midi) noexcept
{
    BlockMidiOut out;
    // The standalone app never sends MIDI.
    out.send = clock.playing && ! isStandalone() && engine.params.get (engine.params.midiOut) >= 0.5f;
    out.noteLength = midiNoteLength (sampleRate);

    if (! out.send)
    {
        // Notes still held when sending stops are ended at sample 0.
        endMidiNotes (midiOutNotes, 0, midi);
        return out;
    }

    for (int l = 0; l < numLanes; ++l)
    {
        out.routes[l].audible = audible[l];
        // Both values are limited before the int cast, so the cast stays in range.
        out.routes[l].channel = (int) juce::jlimit (-1.0f, 100.0f, engine.params.laneValue (l, LaneParam::midiCh));
        out.routes[l].note = (int) juce::jlimit (-1.0f, 1000.0f, engine.params.laneValue (l, LaneParam::midiNote));
        out.routes[l].volume = engine.params.laneValue (l, LaneParam::vol);
    }
    return out;
}

forcedinline int TindraAudioProcessor::runClockAndMidi (const BlockClock& clock, const BlockMidiOut& midiOut, int n,
                                                        juce::MidiBuffer& midi) noexcept
{
    bool fired[numLanes];
    const int next = runClock (clock, n, fired);
    if (midiOut.send)
    {
        // Notes due by this sample are ended before the new hits start.
        endDueMidiNotes (midiOutNotes, n + 1, midi);
        for (int l = 0; l < numLanes; ++l)
            if (fired[l])
                sendMidiHit (midiOutNotes[(size_t) l], midiOut.routes[l], engine.voices[l].gain, n, midiOut.noteLength, midi);
    }
    return next;
}

forcedinline void TindraAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const BlockClock& clock,
                                                     const BlockMidiOut& midiOut, const bool* audible, int nextClock, int nextLive) noexcept
{
    const int numSamples = clock.numSamples;

    bool anyVoice = false;
    for (const auto& voice : engine.voices)
        anyVoice = anyVoice || voice.isActive();

    // With every lane in the main mix, the main mix is the whole buffer, as it always was.
    // Otherwise the main output is the buffer's first channels and a lane whose own channels
    // the buffer lacks stays in the main mix.
    auto* const* out = buffer.getArrayOfWritePointers();
    const int numChannels = buffer.getNumChannels();
    int mainChannels = numChannels;
    LaneMixer::LaneOutputs laneOutputs;
    const LaneMixer::LaneOutputs* ownOutputs = nullptr;
    if (laneRouting.any)
    {
        mainChannels = juce::jmin (numChannels, laneRouting.mainChannels);
        laneOutputs.keepInMain = laneRouting.keepInMain;
        for (int l = 0; l < numLanes; ++l)
            if (const int first = laneRouting.firstChannel[l]; first >= 0 && first + 1 < numChannels)
            {
                laneOutputs.channels[l][0] = out[first];
                laneOutputs.channels[l][1] = out[first + 1];
                ownOutputs = &laneOutputs;
            }
    }

    // When nothing is playing, sounding or due, only the preview can add sound, and even that is
    // skipped if the sample lock is taken.
    if (! clock.playing && ! anyVoice && nextLive >= numSamples)
    {
        if (engine.sampleLock.tryEnter())
        {
            servePreview (buffer, mainChannels);
            engine.sampleLock.exit();
        }
        return;
    }

    LaneMixSettings lanes;
    MasterSettings master;
    readMixSettings (audible, lanes, master);

    // tryEnter never blocks the audio thread. If the lock is held, the block stays silent, but the
    // clock, live notes and MIDI still run, so timing does not slip.
    const bool locked = engine.sampleLock.tryEnter();
    float laneSquares[numLanes][2] {};

    for (int done = 0; done < numSamples;)
    {
        // With nextClock 100, nextLive 300 and 512 samples: render 0 to 99, run the clock at 100,
        // then render up to its next sample or 300, and so on until 512.
        const int end = juce::jmin (nextClock, nextLive, numSamples);
        if (locked)
            laneMixer.render (engine, lanes, out, mainChannels, done, end - done, laneSquares, ownOutputs);
        done = end;
        if (done >= numSamples)
            break;
        // When both fall on the same sample, live notes start before the clock runs.
        if (done >= nextLive)
            nextLive = playLiveNotesAt (done, clock.settings.chokeFadeSamples);
        if (done >= nextClock)
            nextClock = runClockAndMidi (clock, midiOut, done, midi);
    }

    if (midiOut.send)
        finishMidiBlock (midiOutNotes, numSamples, midi);

    if (locked)
    {
        finishAudio (buffer, mainChannels, laneSquares, master);
        engine.sampleLock.exit();
    }
}

int TindraAudioProcessor::runClock (const BlockClock& clock, int n, bool* fired) noexcept
{
    // x is the position at sample n, in quarter notes.
    const double x = clock.positionAt (n);
    double next = std::numeric_limits<double>::infinity();

    // The chain is followed at the position plus the lead. Like advanceSteps, it returns the
    // quarter notes to its next change; without the arranger that distance stays infinite.
    if (clock.arrangerOn)
        next = engine.followChain (clock.settings, x + clock.lead, clock.playing);

    if (clock.hostScene >= 0)
    {
        engine.playingScene.store (juce::jmin (clock.hostScene, numScenes - 1));
        engine.slotStartValid.store (false);
    }

    next = juce::jmin (next, engine.advanceSteps (clock.settings, clock.playing, x, clock.lead, fired));

    // The first sample whose position, plus the lead, reaches the change. Rounding may put
    // that a sample early, never late: the clock then simply finds nothing new there.
    // A cycle's end is where the clock must run next at the latest.
    const int limit = n < clock.wrapAt ? juce::jmin (clock.wrapAt, clock.numSamples) : clock.numSamples;
    const double samples = next / clock.qnPerSample;
    // The negated test also catches infinity and NaN: with no change ahead, the clock runs next at
    // the limit.
    if (! (samples < (double) (limit - n)))
        return limit;
    // A change 0.001 quarter note ahead at 1/24000 per sample is sample n + 24. A distance of 0
    // still moves at least one sample, so the render loop always moves on.
    return n + juce::jmax (1, (int) std::ceil (samples - 1.0e-6));
}

void TindraAudioProcessor::readMixSettings (const bool* audible, LaneMixSettings& lanes, MasterSettings& master) noexcept
{
    const auto& p = engine.params;
    const bool soundOn = p.get (p.soundOut) >= 0.5f;

    for (int l = 0; l < numLanes; ++l)
    {
        // The fader curve is worked out again only when the fader moves.
        const float volume = sanitise (p.laneValue (l, LaneParam::vol), 0.0f, 1.0f, 0.0f);
        // A fader that has not moved reuses the cached gain.
        if (volume != laneGainCache[l].volume)
            laneGainCache[l] = { volume, laneVolumeGain (volume) };

        lanes.gain[l] = laneGainCache[l].gain;
        lanes.pan[l] = sanitise (p.laneValue (l, LaneParam::pan), -1.0f, 1.0f, 0.0f);
        lanes.eqDb[l][0] = sanitise (p.laneValue (l, LaneParam::eqLow), -12.0f, 12.0f, 0.0f);
        lanes.eqDb[l][1] = sanitise (p.laneValue (l, LaneParam::eqMid), -12.0f, 12.0f, 0.0f);
        lanes.eqDb[l][2] = sanitise (p.laneValue (l, LaneParam::eqHigh), -12.0f, 12.0f, 0.0f);
        lanes.audible[l] = soundOn && audible[l];

        // A lane whose sound is not shaped keeps the settings' neutral values.
        const float tune = p.laneValue (l, LaneParam::tune), decay = p.laneValue (l, LaneParam::decay);
        const float filter = p.laneValue (l, LaneParam::filter), drive = p.laneValue (l, LaneParam::drive);
        // The raw values are checked, so any one of the four away from its neutral value marks the
        // lane as shaped.
        if (tune != 0.0f || decay != 1.0f || filter != 0.0f || drive != 0.0f)
        {
            lanes.tune[l] = sanitise (tune, -24.0f, 24.0f, 0.0f);
            lanes.decay[l] = sanitise (decay, 0.0f, 1.0f, 1.0f);
            lanes.filter[l] = sanitise (filter, -1.0f, 1.0f, 0.0f);
            lanes.drive[l] = sanitise (drive, 0.0f, 1.0f, 0.0f);
            lanes.shaped[l] = true;
        }
    }

    for (int b = 0; b < 3; ++b)
        master.eqDb[b] = sanitise (p.get (p.masterEq[b]), -12.0f, 12.0f, 0.0f);
    master.compAmount = sanitise (p.get (p.masterComp), 0.0f, 1.0f, 0.0f);
    // The master volume runs from 0 to 2; 1 is its fallback.
    master.level = masterVolumeGain (sanitise (p.get (p.masterVol), 0.0f, 2.0f, 1.0f));
}

void TindraAudioProcessor::finishAudio (juce::AudioBuffer<float>& buffer, int numChannels, const float (*laneSquares)[2],
                                        const MasterSettings& master) noexcept
{
    const int numSamples = buffer.getNumSamples();

    float laneRms[numLanes];
    LaneMixer::squaresToRms (laneSquares, numSamples, laneRms);
    // atomicMax only raises a meter, so a quieter block never overwrites a louder one not yet
    // read.
    for (int l = 0; l < numLanes; ++l)
        atomicMax (laneMeters[l], laneRms[l]);

    // Lane meters are taken before the master bus; the master meter after it.
    masterBus.process (buffer.getArrayOfWritePointers(), numChannels, numSamples, master);

    float masterRms = 0.0f;
    // The louder of the first two channels.
    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
        masterRms = juce::jmax (masterRms, blockRms (buffer.getReadPointer (c), numSamples));
    atomicMax (masterMeter, masterRms);

    // The preview is added after the master bus and the meters, so it passes through neither.
    servePreview (buffer, numChannels);
}

void TindraAudioProcessor::servePreview (juce::AudioBuffer<float>& buffer, int mainChannels) noexcept
{
    auto& a = engine.audition;

    // A new request restarts from the slot's start, even while another preview plays.
    if (a.pending.exchange (false))
    {
        a.playingLane = a.requestedLane.load();
        a.playingSlot = a.requestedSlot.load();
        a.position = 0.0;
        a.active = true;
    }

    if (! a.active)
        return;

    // Cleared first, so every early return below ends the preview; only the last line can keep it
    // going.
    a.active = false;
    if (a.playingLane < 0 || a.playingLane >= numLanes || a.playingSlot < 0 || a.playingSlot >= slotsPerLane)
        return;

    const auto& slot = engine.sampleSlots[a.playingLane][a.playingSlot];
    const int length = slot.buffer.getNumSamples();
    if (length == 0 || slot.buffer.getNumChannels() == 0 || a.position >= length)
        return;

    // A 44100 Hz slot played at 48000 Hz moves 0.91875 source samples per output sample.
    const double increment = slot.sourceRate / sampleRate;
    // A zero, negative or NaN ratio ends the preview.
    if (! (increment > 0.0))
        return;

    // The number of output samples left in the slot, capped at the block's length.
    const int n = (int) juce::jmin ((double) buffer.getNumSamples(), std::ceil ((length - a.position) / increment));

    for (int c = 0; c < mainChannels; ++c)
    {
        // Output channel 0 reads the slot's first channel; every other channel reads its second,
        // or the first again for a mono slot.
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
    // The entry point through which the plugin wrapper makes each instance.
    return new tindra::TindraAudioProcessor();
}
