#pragma once

#include "engine/DrumEngine.h"
#include "engine/SwitchTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <memory>
#include <vector>

namespace tindra
{

/** Undo and redo of the musical state the host does not keep an undo of: steps and step
    volumes, lane step counts and lengths, the chain, the song switches and lane settings of
    the switch table (slot choices, per-step modes, polyrhythm, hat choke) and the sounds in
    the slots. Parameters are the host's to undo, except
    where one edit sets them together with the rest (applying a preset).

    Every edit calls beginEdit just before it changes anything; that takes a snapshot of the
    state. A sound that leaves a slot is handed back by the engine and kept with the step whose
    snapshot names it, so that undoing a load puts the very same audio back without reading
    any file. The history belongs to the processor and is used on the message thread (and on
    the host's thread when it restores a state, which clears it). */
class UndoHistory : public ReplacedSoundListener
{
public:
    /** At most this many steps, undo and redo together. */
    static constexpr int maxEdits = 1000;

    /** At most this much in snapshots: the oldest steps go first. A step keeps only the scenes
        it changed (about 5 KB each with the step attributes, plus about 1.5 KB for the rest of the
        state), so a thousand edits of one scene fit; a thousand preset changes keep the newest few hundred. */
    static constexpr juce::int64 maxSnapshotBytes = 16 * 1024 * 1024;

    /** At most this much replaced audio is kept; past it the oldest steps let their sounds go
        and, if undone, read the sound's file again (a built-in sound is always copied back). */
    static constexpr juce::int64 maxHeldAudioBytes = 128 * 1024 * 1024;

    /** The most the history ever holds: its two budgets plus the newest step's full snapshot,
        taken before its edit and cut down to the scenes it changed once the edit is over. */
    static juce::int64 worstCaseBytes (int parameterCount) noexcept;

    UndoHistory (DrumEngine& engine, juce::AudioProcessor& processor);
    ~UndoHistory() override;

    /** Records the state before an edit named name (the strip shows "Undo: name").
        Repeated calls with the same non-empty mergeKey make one step until breakMerge:
        a drag over one control undoes at once. withParameters also records the parameters
        (for edits that set them along with the pattern). */
    void beginEdit (const juce::String& name, const juce::String& mergeKey = {}, bool withParameters = false);

    /** Ends the current run of merged edits (the editor calls it on every mouse press). */
    void breakMerge();

    /** Undoes the last step that changed anything; returns its name, or empty when there is none. */
    juce::String undo();

    /** Redoes the last undone step; returns its name, or empty when there is none. */
    juce::String redo();

    /** Forgets every step (a restored state starts a new history). */
    void clear();

    bool canUndo() const;
    bool canRedo() const;
    int getNumUndoSteps() const;
    int getNumRedoSteps() const;

    /** Bytes held: the snapshots plus the replaced audio kept for them. */
    juce::int64 getMemoryBytes() const;
    juce::int64 getHeldAudioBytes() const;

    /** The bytes the snapshots hold. */
    juce::int64 getSnapshotBytes() const;

    void soundReplaced (int lane, int slot, SampleSlot&& previous) override;

private:
    struct SlotIdentity
    {
        juce::uint64 serial = 0;
        juce::String path;
        bool missing = false;
        std::shared_ptr<const SoundFileCopy> fileCopy; // a user sound's file as it was read
    };

    struct Snapshot
    {
        std::unique_ptr<ScenePattern> scenes[numScenes]; // none: the step leaves that scene alone
        int chainScenes[maxChainSlots], chainBars[maxChainSlots];
        int chainLength;
        SwitchValues switches;
        int editedScene;
        SlotIdentity slots[numLanes][slotsPerLane];
        std::vector<float> parameters; // empty unless the step records them
    };

    struct HeldSound
    {
        int lane = 0, slot = 0;
        SampleSlot content;
    };

    struct Step
    {
        juce::String name, mergeKey;
        std::unique_ptr<Snapshot> state;
        std::vector<HeldSound> held;
    };

    enum class Target
    {
        none,
        undoTop,
        redoTop
    };

    std::unique_ptr<Snapshot> capture (bool withParameters) const;
    static bool sameState (const Snapshot& step, const Snapshot& now);
    static void keepScenesOf (Snapshot& step, const Snapshot& changed);
    static void dropUnchangedScenes (Snapshot& step, const Snapshot& now);
    static juce::int64 bytesOf (const Step& step);
    void trimSteps();
    void restore (Step& step);
    SampleSlot takeSound (Step& step, int lane, int slot, const SlotIdentity& identity);
    void trimHeldAudio();
    void releaseHeld (Step& step);
    bool isSkippedParameter (int index) const;
    Step* targetStep();

    DrumEngine& engine;
    juce::AudioProcessor& processor;
    std::deque<Step> undoSteps, redoSteps; // the backs are the next to undo and redo
    Target target = Target::none;
    juce::String openMergeKey;
    juce::int64 heldAudioBytes = 0;
    std::vector<bool> skippedParameters;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (UndoHistory)
};

} // namespace tindra
