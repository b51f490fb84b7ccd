#pragma once

#include "engine/DrumEngine.h"
#include "engine/LaneMixer.h"
#include "engine/MasterBus.h"
#include "engine/MidiOutput.h"
#include "engine/UndoHistory.h"
#include "presets/PresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <limits>

namespace tindra
{

/** The plug-in: owns the parameters, the engine and every piece of musical state. */
class TindraAudioProcessor : public juce::AudioProcessor,
                             public PresetTarget,
                             private juce::AudioProcessorValueTreeState::Listener
{
public:
    TindraAudioProcessor();
    ~TindraAudioProcessor() override;

    //==========================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==========================================================================
    /** The musical state as one JSON object (also the body of a preset). */
    juce::var captureState() const override;

    /** Writes a state or preset object into the parameters and the engine, in stages:
        parameters, patterns, switches, sample slots, chain. The routing is not part of it. */
    void applyState (const juce::var& state) override;

    /** Starts or stops the standalone transport; stopping rewinds it. */
    void setStandalonePlaying (bool shouldPlay);

    bool isStandalone() const noexcept { return wrapperType == wrapperType_Standalone; }

    /** True when the lanes have outputs of their own besides the main one (not in the
        standalone app). */
    bool hasLaneOutputs() const noexcept { return getBusCount (false) > 1; }

    /** Where a lane plays, as the bus layout stands now (message thread): "Main", or the host's
        number of the lane's own output, "Out 2" to "Out 9"; where the main output always keeps
        every lane (LV2) "Main + Out 2". */
    juce::String laneDestination (int lane) const;

    //==========================================================================
    /** Run after the host restored a state, on the host's thread; set and cleared
        by the editor under callbackLock. */
    std::function<void()> onStateRestored;
    juce::CriticalSection callbackLock;
    PresetStore presetStore;
    juce::StringArray missingSamples;

    /** File names of the sounds a restored project carried but whose copies could not be
        read back (damaged data, or not a sound); filled with missingSamples. */
    juce::StringArray damagedProjectSounds;

    /** The most compressed audio one host save carries; past it, the later user sounds (lane
        by lane, slot by slot) are saved as paths only. Tests lower it. */
    static constexpr juce::int64 defaultProjectSoundBudget = 32 * 1024 * 1024;
    juce::int64 projectSoundBudget = defaultProjectSoundBudget;

    /** How many user sounds the host's latest save kept as paths only (the budget was full).
        Written on the host's saving thread; the editor watches it to tell the user. */
    std::atomic<int> soundsLeftOutOfProject { 0 };
    juce::AudioProcessorValueTreeState parameters;
    DrumEngine engine;
    double sampleRate = 44100.0;
    LaneMixer laneMixer; // the 48 lane filters and the lane render
    MasterBus masterBus; // the 6 master filters, compressor and level
    std::atomic<double> standalonePosition { 0.0 };
    std::atomic<bool> standalonePlaying { false };
    std::atomic<double> standaloneBpm { 120.0 };
    bool wasPlaying = false;
    bool wasArrangerOn = true;
    std::atomic<float> laneMeters[numLanes];
    std::atomic<float> masterMeter { 0.0f };
    std::atomic<bool> isApplyingState { false };
    bool hostStateRestored = false;
    std::array<MidiOutNote, numLanes> midiOutNotes;

    /** The MIDI channel live notes are taken from: 0 takes every channel (Omni), 1..16 only
        that one. Not a host parameter: a host's saved state keeps it with the routing switches. */
    std::atomic<int> midiInChannel { 0 };
    static constexpr int omniChannel = 0;

    /** What the last restore could not use and the strip should say (a saved state that could
        not be read, or one from a newer version); emptied by every applyState. Message thread. */
    juce::StringArray restoreNotes;

    /** The "version" this build writes; a state with a higher one is not applied. */
    static constexpr int stateVersion = 1;

    /** The standalone header's tempo range, which its saved session is held to. */
    static constexpr double minStandaloneTempo = 40.0, maxStandaloneTempo = 300.0;

    /** Undo and redo of the edits made in the editor; kept while the editor closes and opens. */
    UndoHistory undoHistory { engine, *this };

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void notifyStateRestored();

    // The standalone app restores its last session first of all; later loads are the user's.
    bool standaloneSessionRestored = false;

    /** The buses a new instance offers: the main output, and one stereo output per lane
        (off until the host switches it on) except in the standalone app. */
    static BusesProperties outputBuses();

    /** Which channels of the host's buffer the lanes' own outputs are, read from the bus layout
        when playback is prepared: firstChannel -1 for a lane that plays in the main mix. */
    struct LaneRouting
    {
        int mainChannels = 2;
        int firstChannel[numLanes] { -1, -1, -1, -1, -1, -1, -1, -1 };
        bool any = false;
        bool keepInMain = false; // every lane stays in the main mix too, as LV2 wants
    };
    LaneRouting readLaneRouting() const;
    LaneRouting laneRouting;

    struct Transport
    {
        bool playing = false;
        double position = 0.0;
        double bpm = 120.0;
        bool looping = false; // the host plays a cycle
        double loopStart = 0.0, loopEnd = 0.0;
    };
    Transport readTransport() noexcept;

    // Stopping the standalone transport from the message thread asks the audio
    // thread to rewind and reset the clock, which only it writes.
    std::atomic<bool> standaloneRewindPending { false };

    /** What the clock works with during one host block, all taken at its start. */
    struct BlockClock
    {
        ClockSettings settings;
        bool playing = false;
        bool arrangerOn = false;
        int hostScene = -1;
        double start = 0.0; // quarter notes at the block's first sample
        double qnPerSample = 0.0;
        double lead = 0.0; // a step this close after a sample starts on it
        int numSamples = 0;
        int firstClockSample = 0; // where the clock first runs (later while the host catches up)

        // A host cycle whose end falls inside the block: from sample wrapAt on, the block plays
        // from the cycle's start (wrapTo), as a host that splits its blocks there would.
        int wrapAt = std::numeric_limits<int>::max();
        double wrapTo = 0.0;

        double positionAt (int n) const noexcept
        {
            return n < wrapAt ? start + n * qnPerSample : wrapTo + (n - wrapAt) * qnPerSample;
        }
    };

    /** Whether and where the block's steps go out as MIDI notes. */
    struct BlockMidiOut
    {
        bool send = false;
        int noteLength = 0;
        MidiOutLane routes[numLanes];
    };

    // The stages of processBlock, in order: live MIDI (collectLiveNotes), the transport
    // (readBlockClock), the clock with its MIDI out (readMidiOut, runClockAndMidi), and the
    // audio played in pieces between the clock's runs and the live notes (renderBlock). A block
    // at rest (isAtRest) takes none of them.
    BlockClock readBlockClock (const Transport& transport, int numSamples, int chokeFade) noexcept;

    /** Stopped with nothing sounding and nothing to end: no voice, no audition, no MIDI note
        out, and a clock that has already reset. A block then is silence (restBlock). */
    bool isAtRest() const noexcept;
    void restBlock() noexcept;
    BlockMidiOut readMidiOut (const BlockClock& clock, const bool* audible, juce::MidiBuffer& midi) noexcept;
    int runClockAndMidi (const BlockClock& clock, const BlockMidiOut& midiOut, int n, juce::MidiBuffer& midi) noexcept;
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const BlockClock& clock,
                      const BlockMidiOut& midiOut, const bool* audible, int nextClock, int nextLive) noexcept;

    /** Runs the arranger and step clock at sample n of the block and marks in fired the lanes
        whose step began there; returns the sample at which it must run next (the next step
        start or slot change), or the block's length. */
    int runClock (const BlockClock& clock, int n, bool* fired) noexcept;

    // Where the clock got to in the previous block, so that a host position a little
    // behind it (a rounded position, a tempo ramp) does not play the same steps again.
    double clockReached = 0.0;
    double lastBlockQN = 0.0;
    bool clockReachedValid = false;

    /** A live note-on of the block: where it sits, which note, how hard. */
    struct LiveNote
    {
        int sample = 0;
        int note = 0;
        float velocity = 0.0f;
    };

    /** Past this many note-ons in one block, the rest are not played. */
    static constexpr int maxLiveNotes = 1024;

    /** Takes the block's note-ons (when MIDI In is on) and empties the buffer for the MIDI out. */
    void collectLiveNotes (juce::MidiBuffer& midi, int numSamples) noexcept;
    /** Starts the live notes that sit on sample n, a closed hat among them choking the open hat
        first; returns the sample of the next live note, or a number past every block. */
    int playLiveNotesAt (int n, int chokeFade) noexcept;
    std::array<LiveNote, maxLiveNotes> liveNotes;
    int numLiveNotes = 0, nextLiveNote = 0;
    void computeAudibility (bool* audible) const noexcept;
    /** The choke fade a closed-hat hit gives the open hat now, in samples (0: no choke). */
    int chokeFadeSamples (const bool* audible) const noexcept;
    void readMixSettings (const bool* audible, LaneMixSettings& lanes, MasterSettings& master) noexcept;
    struct
    {
        float volume = -1.0f, gain = 0.0f;
    } laneGainCache[numLanes];
    void finishAudio (juce::AudioBuffer<float>& buffer, int mainChannels, const float (*laneSquares)[2], const MasterSettings& master) noexcept;
    void servePreview (juce::AudioBuffer<float>& buffer, int mainChannels) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TindraAudioProcessor)
};

} // namespace tindra
