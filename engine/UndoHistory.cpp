/*
 * Keeps undo and redo of the engine's musical state as snapshots taken before each edit. beginEdit
 * pushes the state before a change, undo swaps a step with a capture of the present (pushed to the
 * redo stack) and writes it back through restore, and redo does the reverse. Finished steps are
 * cut to the scenes they changed, and steps that changed nothing are dropped or passed over.
 * Sounds leaving slots arrive through soundReplaced and are held with the stack top that target
 * names, so restore can put the same audio back; otherwise takeSound rebuilds them. trimSteps
 * bounds steps by count and snapshot bytes, trimHeldAudio bounds held audio, and every public
 * method but the constructor and worstCaseBytes takes lock.
 */
#include "engine/UndoHistory.h"
#include "engine/ParameterLayout.h"

#include <cstring>

namespace tindra
{

namespace
{

    // Raw sample bytes, e.g. 2 channels of 48000 samples give 2 * 48000 * 4 = 384000; the int64
    // cast before multiplying keeps large buffers from overflowing int.
    juce::int64 bufferBytes (const juce::AudioBuffer<float>& buffer) noexcept
    {
        return (juce::int64) buffer.getNumChannels() * buffer.getNumSamples() * (juce::int64) sizeof (float);
    }

    /** The sound and its octave copies (counted even when shared with a built-in sound). */
    juce::int64 audioBytes (const SampleSlot& content) noexcept
    {
        // The same sum is added when a sound is held and subtracted when it is taken or released,
        // so heldAudioBytes balances only while held content stays unchanged.
        juce::int64 bytes = bufferBytes (content.buffer);
        if (content.octaves != nullptr)
            for (const auto& octave : content.octaves->octave)
                bytes += bufferBytes (octave);
        return bytes;
    }

    /** Same bits: a not-a-number volume equals itself. */
    template <typename T, size_t N>
    bool sameBits (const T (&a)[N], const T (&b)[N]) noexcept
    {
        // sizeof (a) is the whole array, N * sizeof (T), since a binds by reference and does not
        // decay to a pointer.
        return std::memcmp (a, b, sizeof (a)) == 0;
    }
} // namespace

UndoHistory::UndoHistory (DrumEngine& e, juce::AudioProcessor& p)
    : engine (e),
      processor (p)
{
    // Routing and the host's Scene are never part of the musical state.
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged != nullptr ? ranged->getParameterID() : juce::String();
        // One flag per parameter index, in the order capture and restore walk getParameters(); a
        // parameter that is not ranged has no ID and is always skipped.
        skippedParameters.push_back (ranged == nullptr || isOutsideMusicalState (id));
    }
}

UndoHistory::~UndoHistory() = default;

//==============================================================================
std::unique_ptr<UndoHistory::Snapshot> UndoHistory::capture (bool withParameters) const
{
    auto s = std::make_unique<Snapshot>();

    // Every scene is copied here; beginEdit, undo and redo later free the ones the step did not
    // change.
    for (int sc = 0; sc < numScenes; ++sc)
        s->scenes[sc] = std::make_unique<ScenePattern> (engine.patterns.read (sc));

    for (int i = 0; i < maxChainSlots; ++i)
    {
        s->chainScenes[i] = engine.chain[i].getScene();
        s->chainBars[i] = engine.chain[i].getBars();
    }
    s->chainLength = engine.chainLength.load();

    for (int l = 0; l < numLanes; ++l)
        for (int j = 0; j < slotsPerLane; ++j)
        {
            const auto& slot = engine.sampleSlots[l][j];
            // Only identity is kept, no audio: the serial tells whether a slot changed, and path,
            // missing and fileCopy let takeSound rebuild the sound when nothing is held.
            s->slots[l][j] = { slot.serial, slot.path, slot.missing, slot.fileCopy };
        }

    s->switches = SwitchValues::read (engine);
    s->editedScene = engine.editedScene.load();

    if (withParameters)
    {
        const auto& parameters = processor.getParameters();
        // Skipped parameters stay 0 so indexes still match getParameters(); restore never writes
        // them and sameState sees equal zeros.
        s->parameters.resize ((size_t) parameters.size(), 0.0f);
        for (int i = 0; i < parameters.size(); ++i)
            if (! isSkippedParameter (i))
                s->parameters[(size_t) i] = parameters[i]->getValue();
    }

    return s;
}

bool UndoHistory::sameState (const Snapshot& a, const Snapshot& b)
{
    // A scene the step left out is one it did not change (b, the present, holds them all).
    for (int sc = 0; sc < numScenes; ++sc)
        if (a.scenes[sc] != nullptr && b.scenes[sc] != nullptr && ! a.scenes[sc]->sameAs (*b.scenes[sc]))
            return false;

    // Parameter vectors are compared whole, so a snapshot with parameters never matches one
    // without; callers capture the present in the step's shape. editedScene is not compared, so a
    // step that only changed the shown scene counts as no change.
    if (! (sameBits (a.chainScenes, b.chainScenes) && sameBits (a.chainBars, b.chainBars)
           && a.chainLength == b.chainLength && a.switches == b.switches && a.parameters == b.parameters))
        return false;

    // Slots compare by serial alone; path and fileCopy do not matter once the serial says which
    // sound is there.
    for (int l = 0; l < numLanes; ++l)
        for (int j = 0; j < slotsPerLane; ++j)
            if (a.slots[l][j].serial != b.slots[l][j].serial)
                return false;

    return true;
}

void UndoHistory::dropUnchangedScenes (Snapshot& step, const Snapshot& now)
{
    // Freed scenes become null, which restore and sameState read as left alone.
    for (int sc = 0; sc < numScenes; ++sc)
        if (step.scenes[sc] != nullptr && now.scenes[sc] != nullptr && step.scenes[sc]->sameAs (*now.scenes[sc]))
            step.scenes[sc].reset();
}

void UndoHistory::keepScenesOf (Snapshot& step, const Snapshot& changed)
{
    // Gives a mirrored step the same scenes as the step it answers, so undo and redo of one step
    // write the same scenes.
    for (int sc = 0; sc < numScenes; ++sc)
        if (changed.scenes[sc] == nullptr)
            step.scenes[sc].reset();
}

bool UndoHistory::isSkippedParameter (int index) const
{
    // An index outside the constructor's list counts as skipped, so a vector of another length
    // never reads past the flags.
    return index < 0 || index >= (int) skippedParameters.size() || skippedParameters[(size_t) index];
}

//==============================================================================
void UndoHistory::beginEdit (const juce::String& name, const juce::String& mergeKey, bool withParameters)
{
    const juce::ScopedLock sl (lock);

    // The rest of a drag: the step taken at its start already holds the state before it.
    if (mergeKey.isNotEmpty() && mergeKey == openMergeKey && ! undoSteps.empty() && redoSteps.empty())
        return;

    // A new edit branches off the present, so the redo steps are dropped.
    redoSteps.clear();

    auto state = capture (withParameters);

    // The step before is over: it keeps only the scenes it changed, and goes altogether
    // when it changed nothing (a refused file, a preset equal to the state).
    if (! undoSteps.empty())
    {
        auto& top = undoSteps.back();
        // When the top step and this capture differ in recording parameters, the present is
        // captured again in the top step's shape, e.g. a preset step with parameters followed by a
        // pattern edit without them.
        auto now = top.state->parameters.empty() == state->parameters.empty() ? nullptr : capture (! top.state->parameters.empty());
        const auto& present = now != nullptr ? *now : *state;
        if (sameState (*top.state, present))
        {
            releaseHeld (top);
            undoSteps.pop_back();
        }
        else
        {
            // Changed: only its changed scenes remain, e.g. an edit of scene 2 alone keeps
            // scenes[2].
            dropUnchangedScenes (*top.state, present);
        }
    }

    Step step;
    step.name = name;
    step.mergeKey = mergeKey;
    step.state = std::move (state);
    undoSteps.push_back (std::move (step));
    // Trimmed after pushing, so the new step counts toward the budget and, as the newest, stays.
    trimSteps();

    // Sounds the coming edit takes out of the slots are held by this new step.
    target = Target::undoTop;
    openMergeKey = mergeKey;
    trimHeldAudio();
}

void UndoHistory::breakMerge()
{
    const juce::ScopedLock sl (lock);
    openMergeKey = {};
}

juce::String UndoHistory::undo()
{
    const juce::ScopedLock sl (lock);
    openMergeKey = {};

    // Steps equal to the present are discarded on the way, so one call undoes the newest step that
    // still differs, or returns empty when none does.
    while (! undoSteps.empty())
    {
        Step step = std::move (undoSteps.back());
        undoSteps.pop_back();
        target = Target::undoTop;

        // Captured in the step's shape: with parameters only if the step recorded them.
        auto now = capture (! step.state->parameters.empty());
        if (sameState (*step.state, *now))
        {
            releaseHeld (step);
            continue; // nothing to undo in this one: on to the one before
        }

        dropUnchangedScenes (*step.state, *now);

        Step after;
        after.name = step.name;
        after.state = std::move (now);
        // The redo step holds the present cut to the scenes this undo will write, so redoing
        // writes back exactly those.
        keepScenesOf (*after.state, *step.state);
        after.state->editedScene = step.state->editedScene; // redo shows the same scene
        redoSteps.push_back (std::move (after));
        target = Target::redoTop; // what the undo takes out of the slots goes with the redo

        // Sounds restore takes out of the slots reach soundReplaced and go with the redo step; the
        // undone step's own held sounds are then released.
        restore (step);
        releaseHeld (step);
        trimHeldAudio();
        return step.name;
    }

    return {};
}

juce::String UndoHistory::redo()
{
    const juce::ScopedLock sl (lock);
    openMergeKey = {};

    if (redoSteps.empty())
        return {};

    Step step = std::move (redoSteps.back());
    redoSteps.pop_back();

    Step before;
    before.name = step.name;
    // The mirrored undo step is the present in the redo step's shape and scenes, so undoing again
    // restores what this redo overwrites.
    before.state = capture (! step.state->parameters.empty());
    keepScenesOf (*before.state, *step.state);
    before.state->editedScene = step.state->editedScene;
    undoSteps.push_back (std::move (before));
    // Sounds this redo replaces are held by that new undo step.
    target = Target::undoTop;

    restore (step);
    releaseHeld (step);
    trimHeldAudio();
    return step.name;
}

void UndoHistory::clear()
{
    const juce::ScopedLock sl (lock);
    undoSteps.clear();
    redoSteps.clear();
    // Held sounds went with their steps, so the count restarts at zero.
    heldAudioBytes = 0;
    target = Target::none;
    openMergeKey = {};
}

//==============================================================================
void UndoHistory::restore (Step& step)
{
    const auto& s = *step.state;

    // Only scenes the step holds are written.
    for (int sc = 0; sc < numScenes; ++sc)
        if (s.scenes[sc] != nullptr)
            engine.patterns.write (sc, *s.scenes[sc]);

    // The chain is written whole, but hostSceneOverride is reset only when the length or some slot
    // really differs.
    bool chainChanged = engine.chainLength.load() != s.chainLength;
    for (int i = 0; i < maxChainSlots; ++i)
    {
        if (engine.chain[i].getScene() != s.chainScenes[i] || engine.chain[i].getBars() != s.chainBars[i])
            chainChanged = true;
        engine.chain[i].set (s.chainScenes[i], s.chainBars[i]);
    }
    engine.chainLength.store (s.chainLength);
    if (chainChanged)
        engine.hostSceneOverride.store (-1); // as every chain edit does

    s.switches.write (engine);
    engine.setEditedScene (s.editedScene);

    // A slot is replaced only when its serial differs, so an unchanged sound is neither rebuilt
    // nor replaced.
    for (int l = 0; l < numLanes; ++l)
        for (int j = 0; j < slotsPerLane; ++j)
            if (engine.getSlotSerial (l, j) != s.slots[l][j].serial)
                engine.replaceSlot (l, j, takeSound (step, l, j, s.slots[l][j]));

    // Written last and only where the value differs, through setValueNotifyingHost so the host
    // sees each change; the loop stops at the shorter list.
    if (! s.parameters.empty())
    {
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < juce::jmin (parameters.size(), (int) s.parameters.size()); ++i)
            if (! isSkippedParameter (i) && parameters[i]->getValue() != s.parameters[(size_t) i])
                parameters[i]->setValueNotifyingHost (s.parameters[(size_t) i]);
    }
}

SampleSlot UndoHistory::takeSound (Step& step, int lane, int slot, const SlotIdentity& identity)
{
    // A held sound for this slot with the matching serial is moved out, its bytes taken off the
    // count, and the entry left empty.
    for (auto& held : step.held)
        if (held.lane == lane && held.slot == slot && held.content.serial == identity.serial)
        {
            heldAudioBytes -= audioBytes (held.content);
            SampleSlot content = std::move (held.content);
            held.content = {};
            return content;
        }

    // Not kept: a built-in sound is copied back, a user sound read again from its file or,
    // when the file is gone or changed, from the copy of the file made when it was loaded.
    SampleSlot content;
    juce::String problem;
    // Order: missing first, then built-in (empty path), then the kept file copy, last the file on
    // disk; a damaged copy, a relative path or a failed read all give missing content for the same
    // path.
    if (identity.missing)
        content = DrumEngine::missingSlotContent (identity.path);
    else if (identity.path.isEmpty())
        content = engine.defaultSlotContent (lane, slot);
    else if (identity.fileCopy != nullptr)
    {
        if (engine.readProjectSound (identity.path, identity.fileCopy, content, problem) == DrumEngine::ProjectSound::damaged)
            content = DrumEngine::missingSlotContent (identity.path);
    }
    else if (! (juce::File::isAbsolutePath (identity.path)
                && engine.readSampleFile (juce::File (identity.path), content, problem)))
        content = DrumEngine::missingSlotContent (identity.path);

    // The rebuilt content takes the snapshot's serial so the slot matches the step and a later
    // sameState sees no change.
    content.serial = identity.serial;
    return content;
}

//==============================================================================
UndoHistory::Step* UndoHistory::targetStep()
{
    // Null when target names an empty stack, or none after clear; soundReplaced then keeps
    // nothing.
    if (target == Target::undoTop && ! undoSteps.empty())
        return &undoSteps.back();
    if (target == Target::redoTop && ! redoSteps.empty())
        return &redoSteps.back();
    return nullptr;
}

void UndoHistory::soundReplaced (int lane, int slot, SampleSlot&& previous)
{
    const juce::ScopedLock sl (lock);

    // Kept only for the step whose state names this very sound, and only when it cannot be
    // had again cheaply: built-in sounds are copied from the engine's own, and a missing
    // file holds no audio.
    auto* step = targetStep();
    if (step == nullptr || lane < 0 || lane >= numLanes || slot < 0 || slot >= slotsPerLane
        || step->state->slots[lane][slot].serial != previous.serial
        || previous.path.isEmpty() || previous.missing || previous.buffer.getNumSamples() == 0)
        return; // the sound is freed here

    // A slot holds at most one sound per step.
    for (const auto& held : step->held)
        if (held.lane == lane && held.slot == slot)
            return;

    heldAudioBytes += audioBytes (previous);
    step->held.push_back ({ lane, slot, std::move (previous) });
    // Adding may pass maxHeldAudioBytes; the trim may then release this very sound when its step
    // is the oldest.
    trimHeldAudio();
}

void UndoHistory::releaseHeld (Step& step)
{
    for (auto& held : step.held)
        heldAudioBytes -= audioBytes (held.content);
    step.held.clear();
}

void UndoHistory::trimHeldAudio()
{
    // The sounds of the steps furthest from now go first: the oldest undo steps, then the
    // deepest redo steps.
    for (auto& step : undoSteps)
    {
        // Steps are released whole, oldest first, until the total fits, e.g. 150 MB held frees
        // steps from the front until at most 128 MB remain.
        if (heldAudioBytes <= maxHeldAudioBytes)
            return;
        releaseHeld (step);
    }
    for (auto& step : redoSteps)
    {
        if (heldAudioBytes <= maxHeldAudioBytes)
            return;
        releaseHeld (step);
    }
}

//==============================================================================
bool UndoHistory::canUndo() const
{
    const juce::ScopedLock sl (lock);
    return ! undoSteps.empty();
}

bool UndoHistory::canRedo() const
{
    const juce::ScopedLock sl (lock);
    return ! redoSteps.empty();
}

int UndoHistory::getNumUndoSteps() const
{
    const juce::ScopedLock sl (lock);
    return (int) undoSteps.size();
}

int UndoHistory::getNumRedoSteps() const
{
    const juce::ScopedLock sl (lock);
    return (int) redoSteps.size();
}

juce::int64 UndoHistory::bytesOf (const Step& step)
{
    // An estimate from fixed sizes and vector capacities; strings and slot paths are not counted,
    // and held audio is tracked apart in heldAudioBytes.
    juce::int64 total = (juce::int64) sizeof (Step) + (juce::int64) sizeof (Snapshot)
        + (juce::int64) (step.state->parameters.capacity() * sizeof (float))
        + (juce::int64) (step.held.capacity() * sizeof (HeldSound));
    for (const auto& scene : step.state->scenes)
        if (scene != nullptr)
            total += (juce::int64) sizeof (ScenePattern);
    return total;
}

juce::int64 UndoHistory::worstCaseBytes (int parameterCount) noexcept
{
    // Every scene, every parameter and a held entry per slot: the most one snapshot weighs before
    // dropUnchangedScenes cuts it.
    const juce::int64 fullStep = (juce::int64) sizeof (Step) + (juce::int64) sizeof (Snapshot)
        + numScenes * (juce::int64) sizeof (ScenePattern)
        + parameterCount * (juce::int64) sizeof (float)
        + numLanes * slotsPerLane * (juce::int64) sizeof (HeldSound);
    return maxSnapshotBytes + maxHeldAudioBytes + fullStep;
}

void UndoHistory::trimSteps()
{
    // The newest step always stays, whatever it holds.
    auto total = getSnapshotBytes();
    // Only undo steps are dropped, from the front, while both stacks together exceed maxEdits or
    // the bytes exceed maxSnapshotBytes, e.g. 999 undo plus 2 redo steps make 1001, so the oldest
    // undo step goes.
    while (undoSteps.size() > 1 && ((int) (undoSteps.size() + redoSteps.size()) > maxEdits || total > maxSnapshotBytes))
    {
        total -= bytesOf (undoSteps.front());
        releaseHeld (undoSteps.front());
        undoSteps.pop_front();
    }
}

juce::int64 UndoHistory::getSnapshotBytes() const
{
    const juce::ScopedLock sl (lock);
    juce::int64 total = 0;
    for (const auto* steps : { &undoSteps, &redoSteps })
        for (const auto& step : *steps)
            total += bytesOf (step);
    return total;
}

juce::int64 UndoHistory::getMemoryBytes() const
{
    const juce::ScopedLock sl (lock);
    // juce::CriticalSection can be entered again by the same thread, so the lock inside
    // getSnapshotBytes does not block here.
    return getSnapshotBytes() + heldAudioBytes;
}

juce::int64 UndoHistory::getHeldAudioBytes() const
{
    const juce::ScopedLock sl (lock);
    return heldAudioBytes;
}

} // namespace tindra
