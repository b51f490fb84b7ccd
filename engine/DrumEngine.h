#pragma once

#include "engine/LaneTable.h"
#include "engine/ParameterRefs.h"
#include "engine/PatternModel.h"
#include "engine/RenderedSound.h"
#include "engine/SampleSlot.h"
#include "engine/StepAttributes.h"
#include "engine/Voice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <vector>

namespace tindra
{

class BuiltInKit;

/** One entry of the arranger chain. Both fields are read by the audio thread. */
struct ChainSlot
{
    std::atomic<int> scene { 0 }; // 0..15
    std::atomic<int> bars { 1 };  // 1..8

    void set (int newScene, int newBars) noexcept
    {
        scene.store (newScene, std::memory_order_relaxed);
        bars.store (newBars, std::memory_order_relaxed);
    }
    int getScene() const noexcept { return scene.load (std::memory_order_relaxed); }
    int getBars() const noexcept { return bars.load (std::memory_order_relaxed); }
};

/** Quarter-note length of one grid step for each "drumrate" choice. */
constexpr double RateTable[3] = { 0.125, 0.25, 0.5 };

/** Which step of a lane's loop lies under offset c (in quarter notes) of the loop,
    for count steps of length d, with swing lengthening the first step of each pair. */
int stepIndexAt (double c, int count, double d, float swing) noexcept;

/** Offset of step k from the start of its loop: the inverse of stepIndexAt. */
double stepStartOffset (int k, int count, double d, float swing) noexcept;

/** What the clock reads from the parameters and switches, taken once per host block so that
    a change takes effect at a block's start however often the clock runs inside the block. */
struct ClockSettings
{
    float rate = 1.0f;  // "drumrate" raw value
    float swing = 0.0f; // "drumswing" raw value
    bool polyrhythm = false;
    bool phaseSync = true;
    int chokeFadeSamples = 0; // a closed-hat hit fades the open hat out over this many samples; 0: no choke
    bool arrangerOn = false;  // the chain picks the scene (early hits look into its next slot)
};

/** The pattern model, arranger chain, sample slots, voices and clock state. */
class DrumEngine
{
public:
    explicit DrumEngine (juce::AudioProcessorValueTreeState* parameterTree);
    ~DrumEngine();

    //==========================================================================
    // Pattern storage: the audio thread reads these; writers go through patterns.
    std::atomic<int> steps[numScenes][numLanes][maxSteps];
    std::atomic<int> laneStepCounts[numScenes][numLanes];
    std::atomic<int> laneLengths[numScenes][numLanes];
    std::atomic<float> stepVolumes[numScenes][numLanes][maxSteps];
    std::atomic<int> stepAttributes[numStepAttributes][numScenes][numLanes][maxSteps];
    ChainSlot chain[maxChainSlots];

    /** Reads and writes of the pattern, scene by scene or value by value (message thread). */
    PatternModel patterns { *this };

    SampleSlot sampleSlots[numLanes][slotsPerLane];

    /** A slot's sound as an untuned voice plays it at the host rate, kept apart from the slot's
        content. The audio thread reads it under the sample lock and only while serial names the
        slot's content and the copy plays the slot's sound at the mixer's rate; else it
        interpolates the sound itself. */
    struct RenderedSlot
    {
        juce::uint64 serial = 0;
        std::shared_ptr<const RenderedSound> sound;
    };
    RenderedSlot renderedSlots[numLanes][slotsPerLane];
    Voice voices[numLanes];
    bool stepFired[numLanes] {}; // lanes whose voice the clock started in this block
    AuditionVoice audition;
    juce::CriticalSection sampleLock;
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;

    std::atomic<int> playingScene { 0 };
    std::atomic<int> editedScene { 0 };
    std::atomic<int> hostSceneOverride { -1 };
    std::atomic<int> chainLength { 1 };
    std::atomic<int> playingSlot { -1 };
    std::atomic<float> slotProgress { 0.0f };
    std::atomic<bool> followPlayback { false };
    std::atomic<bool> polyrhythm { false };
    std::atomic<bool> phaseSync { true };
    std::atomic<bool> chokeHats { false }; // a closed hat cuts a sounding open hat
    int lastStep[numLanes];
    std::atomic<int> playPosition[numLanes];

    /** The seed that chances are drawn from (stepPlays); the render tool's --seed sets it. */
    std::atomic<std::uint64_t> chanceSeed { defaultChanceSeed };
    double sceneStart = 0.0;
    int lastScene = -1;
    double slotStart = 0.0;
    std::atomic<bool> slotStartValid { false };
    bool wasRunning = false;
    std::shared_ptr<const BuiltInKit> builtInKit; // the process's decoded built-in sounds, held while this engine lives
    std::array<std::vector<DefaultSample>, numLanes> defaultSamples; // refer to builtInKit's sounds
    std::atomic<int> laneSampleSlot[numLanes];
    std::atomic<bool> perStepMode[numLanes];
    juce::AudioFormatManager formatManager;

    /** Raw parameter values, looked up once. */
    const ParameterRefs params;

    //==========================================================================
    // Pattern and chain operations (message thread)
    int getLaneSampleSlot (int lane) const noexcept;
    void setLaneSampleSlot (int lane, int slot) noexcept;
    void setPerStepMode (int lane, bool on) noexcept;
    void storePerStepMode (int lane, bool on) noexcept;
    void setEditedScene (int scene) noexcept;
    void resetChain() noexcept;
    void removeChainSlot (int index) noexcept;
    void insertChainSlot (int position, int scene, int bars) noexcept;
    void setChainSlot (int index, int scene, int bars) noexcept;

    //==========================================================================
    // Sample slots (message thread)
    juce::String getSlotName (int lane, int slot) const;
    juce::String getSlotPath (int lane, int slot) const;
    bool isSlotEmpty (int lane, int slot) const;
    bool isSlotMissing (int lane, int slot) const;
    /** The slot plays the copy of its sound that a project carried (its file is gone or changed). */
    bool isSlotInProject (int lane, int slot) const;
    void loadDefaultSamples();
    bool loadSampleFile (int lane, int slot, const juce::File& file);
    /** The same, telling in a few words why a file was refused (empty on success). */
    bool loadSampleFile (int lane, int slot, const juce::File& file, juce::String& problem);
    void markSlotMissing (int lane, int slot, const juce::String& path);
    void resetSlotToDefault (int lane, int slot);
    static juce::String sampleDisplayName (const juce::File& file);

    /** Decodes a user sound file into a slot's content (with a new serial) without touching
        any slot; false, with the reason in a few words, when the file cannot be a sound. */
    bool readSampleFile (const juce::File& file, SampleSlot& content, juce::String& problem);

    /** The same for a sound file's bytes held in memory, with the same checks and decoders;
        namedAs gives the slot its name and path. The content gets no file copy. */
    bool readSoundBytes (const void* data, size_t size, const juce::File& namedAs, SampleSlot& content,
                         juce::String& problem);

    /** Where readProjectSound found a sound. */
    enum class ProjectSound
    {
        fromFile,    // the file at the path still holds the very same bytes
        fromProject, // the file is gone or changed: the project's copy was decoded
        damaged      // neither: the copy is damaged or not a sound (problem says why)
    };

    /** A user sound that a saved project names by path and carries as a copy: read from the
        file when it holds the same bytes (size and hash), else from the copy. Either way only
        one of them is decoded, and the content keeps the copy for the next save. */
    ProjectSound readProjectSound (const juce::String& path, const std::shared_ptr<const SoundFileCopy>& copy,
                                   SampleSlot& content, juce::String& problem);

    /** A slot's built-in content (empty when the lane has no built-in sound there). */
    SampleSlot defaultSlotContent (int lane, int slot) const;

    /** The content of a slot that names a file that could not be read. */
    static SampleSlot missingSlotContent (const juce::String& path);

    /** Puts content into a slot under the sample lock, as every slot change does; the
        replaced content goes to replacedSoundListener, or is freed, after the lock. */
    void replaceSlot (int lane, int slot, SampleSlot&& content);

    juce::uint64 getSlotSerial (int lane, int slot) const noexcept;

    /** Renders every slot's sound for the host rate (prepareToPlay: the audio thread is not
        running), skipping slots whose copy is already right. From then on each sound that
        enters a slot gets its copy for this rate as it comes in. */
    void prepareRenderedSounds (double hostRate);
    /** Bytes held by the slots' rendered copies, each distinct copy counted once. */
    size_t renderedSoundBytes() const;

    /** Receives every sound that leaves a slot (the undo history keeps them). Message thread. */
    ReplacedSoundListener* replacedSoundListener = nullptr;

    /** What a user sound file may be: a drum sound, not a whole song. Only the first two
        channels are kept (a voice plays no more), so a slot holds at most maxSampleBytes. */
    static constexpr double maxSampleSeconds = 60.0;
    static constexpr juce::int64 maxSampleBytes = 64 * 1024 * 1024;
    static constexpr int maxSampleFileChannels = 8;
    static constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;

    //==========================================================================
    // Voices
    /** How long the open hat takes to fade out when the closed hat chokes it. */
    static constexpr double chokeFadeSeconds = 0.005;

    /** Starts a lane's voice; a closed-hat start fades a sounding open hat out over
        chokeFadeSamples samples first (none when 0). Audio thread. */
    void startVoice (int lane, int slot, float gain, int chokeFadeSamples) noexcept;
    void triggerLane (int lane, float velocity) noexcept; // audio thread (MIDI input; the processor chokes)
    void requestAudition (int lane, int slot) noexcept;   // message thread

    //==========================================================================
    // Clock (audio thread)

    /** The parameters and switches the clock reads, as they are now. */
    ClockSettings readClockSettings() const noexcept;

    /** The step clock at one position: starts the voices of the lanes with a hit there (a
        step's start, one of its repeats, a nudged hit) and marks them in stepFired (which the
        processor clears as each block starts) and, when given, in firedHere (cleared first).
        A hit less than lead quarter notes after position counts as reached (the processor
        passes half a sample, so that every hit lands on its nearest sample). Returns the
        distance in quarter notes from position + lead to the next step start or hit of any
        lane, or infinity while stopped.

        A step's hits: repeat j of n at s + j * d / n + nudge * d, with s the step's start
        (swing included) and d the lane's unswung step length. Early hits of the step that
        comes next (a negative nudge) are worked out when the step before it begins, across
        the loop's end and into the arranger's next slot; after a jump of the host (back, or
        at the start) a step's early hits play where the clock enters it. */
    double advanceSteps (const ClockSettings& settings, bool playing, double position, double lead = 0.0,
                         bool* firedHere = nullptr) noexcept;

    /** The clock once, at the start of a block: stepFired is cleared first. */
    void advanceSteps (bool playing, double position) noexcept;

    /** The arranger clock at one position. Returns the distance in quarter notes from
        position to the end of the playing chain slot, or infinity when no slot plays. */
    double followChain (const ClockSettings& settings, double position, bool playing) noexcept;
    void followChain (double position, bool playing) noexcept;

    void followEditedScene() noexcept;
    void resetPlayback() noexcept;

    /** Quarter-note length of chain slot i as the arranger counts it. */
    double chainSlotLength (int index, double stepQN) const noexcept;

    /** Current grid step length in quarter notes from "drumrate". */
    double gridStepQN() const noexcept;

private:
    /** A hit the clock has worked out but not yet reached: a repeat, a late nudge, or an early
        nudge of the step that comes next. Positions in quarter notes on the host's timeline. */
    struct PendingHit
    {
        double at = 0.0;
        int slot = 0;
        float gain = 1.0f;
        bool early = false; // belongs to the step after the lane's current one
    };

    static constexpr int maxPendingHits = 16;

    /** What the clock keeps for each lane between its runs (audio thread). */
    struct LaneClock
    {
        PendingHit hits[maxPendingHits];
        int numHits = 0;
        int entries = -1;                                     // steps entered since playback started: names the pass a chance is drawn for
        int earlyScene = -1, earlyStep = -1, earlyEntry = -1; // the next step whose early hits wait
    };

    /** The geometry of one lane in one scene: its loop, step count and unswung step length. */
    struct LaneGeometry
    {
        int count = 16;
        double loop = 4.0, d = 0.25;
    };

    LaneGeometry geometryOf (int scene, int lane, bool poly, double stepQN) const noexcept;
    void enterStep (int lane, int scene, int step, double stepStart, double into, double d, const ClockSettings& settings,
                    bool* firedHere) noexcept;
    void lookAhead (int lane, int scene, int step, double stepEnd, const LaneGeometry& geometry, double stepQN,
                    const ClockSettings& settings) noexcept;
    void addHit (int lane, double at, int slot, float gain, bool early) noexcept;
    void fireDueHits (int lane, double x, const ClockSettings& settings, bool* firedHere) noexcept;
    void clearPendingHits() noexcept;
    int slotForStep (int lane, int value) const noexcept;

    LaneClock laneClocks[numLanes];
    double lastClockPosition = 0.0;
    bool lastClockPositionValid = false;

    static bool validLane (int lane) noexcept { return lane >= 0 && lane < numLanes; }
    static bool validSlot (int lane, int slot) noexcept { return validLane (lane) && slot >= 0 && slot < slotsPerLane; }
    void stopAllVoices() noexcept;
    juce::uint64 nextSlotSerial() noexcept { return ++lastSlotSerial; }

    std::atomic<juce::uint64> lastSlotSerial { 0 };
    std::atomic<double> renderedRate { 0.0 }; // the rate of the last prepareToPlay; 0 before the first
    RenderedSlot renderSlot (const SampleSlot& content) const;

    JUCE_DECLARE_NON_COPYABLE (DrumEngine)
};

} // namespace tindra
