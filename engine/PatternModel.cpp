/*
 * Gives the message thread one place to read and change the pattern that the engine holds in
 * atomic arrays indexed by scene, lane and step. Single-value getters check their indices and
 * return a fixed fallback when they are out of range; setters ignore such indices. Whole-scene
 * operations copy a scene into a ScenePattern with read, change that copy, and store it back with
 * write, one relaxed store per value.
 */
#include "engine/PatternModel.h"
#include "engine/DrumEngine.h"

namespace tindra
{

namespace
{
    // Each value is atomic on its own, but no order between different values is promised to a
    // reader on another thread.
    constexpr auto relaxed = std::memory_order_relaxed;
}

ScenePattern PatternModel::read (int scene) const noexcept
{
    ScenePattern p;
    // Passing lane 0 makes this a check of the scene index alone. A bad scene yields a
    // default-constructed pattern.
    if (! valid (scene, 0))
        return p;

    for (int l = 0; l < numLanes; ++l)
    {
        for (int k = 0; k < maxSteps; ++k)
        {
            p.steps[l][k] = engine.steps[scene][l][k].load (relaxed);
            p.volumes[l][k] = engine.stepVolumes[scene][l][k].load (relaxed);
            for (int a = 0; a < numStepAttributes; ++a)
                p.attributes[a][l][k] = engine.stepAttributes[a][scene][l][k].load (relaxed);
        }
        p.stepCounts[l] = engine.laneStepCounts[scene][l].load (relaxed);
        p.lengths[l] = engine.laneLengths[scene][l].load (relaxed);
    }
    return p;
}

void PatternModel::write (int scene, const ScenePattern& p) noexcept
{
    // A bad scene leaves the engine untouched, which also makes shift, clear and paste do nothing
    // for it.
    if (! valid (scene, 0))
        return;

    for (int l = 0; l < numLanes; ++l)
    {
        for (int k = 0; k < maxSteps; ++k)
        {
            engine.steps[scene][l][k].store (p.steps[l][k], relaxed);
            engine.stepVolumes[scene][l][k].store (p.volumes[l][k], relaxed);
            for (int a = 0; a < numStepAttributes; ++a)
                engine.stepAttributes[a][scene][l][k].store (p.attributes[a][l][k], relaxed);
        }
        engine.laneLengths[scene][l].store (p.lengths[l], relaxed);
        engine.laneStepCounts[scene][l].store (p.stepCounts[l], relaxed);
    }
}

//==============================================================================
int PatternModel::getStep (int scene, int lane, int step) const noexcept
{
    return valid (scene, lane, step) ? engine.steps[scene][lane][step].load (relaxed) : 0;
}

float PatternModel::getStepVolume (int scene, int lane, int step) const noexcept
{
    return valid (scene, lane, step) ? engine.stepVolumes[scene][lane][step].load (relaxed) : 1.0f;
}

int PatternModel::getStepCount (int scene, int lane) const noexcept
{
    // An out-of-range scene or lane reports 16 here and in getLength, the same value setLength
    // returns on bad input.
    return valid (scene, lane) ? engine.laneStepCounts[scene][lane].load (relaxed) : 16;
}

int PatternModel::getLength (int scene, int lane) const noexcept
{
    return valid (scene, lane) ? engine.laneLengths[scene][lane].load (relaxed) : 16;
}

int PatternModel::getStepAttribute (int scene, int lane, int step, StepAttribute attribute) const noexcept
{
    const int a = static_cast<int> (attribute);
    return valid (scene, lane, step) ? engine.stepAttributes[a][scene][lane][step].load (relaxed)
                                     : stepAttributeInfo[a].defaultValue;
}

int PatternModel::setStepAttribute (int scene, int lane, int step, StepAttribute attribute, int value) noexcept
{
    const int a = static_cast<int> (attribute);
    // The value is clamped even when the indices are invalid, so the caller always gets back an
    // in-range value, whether or not it was stored.
    value = clampAttribute (a, value);
    if (valid (scene, lane, step))
        engine.stepAttributes[a][scene][lane][step].store (value, relaxed);
    return value;
}

void PatternModel::setStep (int scene, int lane, int step, int value) noexcept
{
    if (valid (scene, lane, step))
        engine.steps[scene][lane][step].store (value, relaxed);
}

void PatternModel::setStepVolume (int scene, int lane, int step, float volume) noexcept
{
    if (valid (scene, lane, step))
        engine.stepVolumes[scene][lane][step].store (volume, relaxed);
}

void PatternModel::setStepCount (int scene, int lane, int count) noexcept
{
    if (valid (scene, lane))
        engine.laneStepCounts[scene][lane].store (count, relaxed);
}

int PatternModel::setLength (int scene, int lane, int length) noexcept
{
    if (! valid (scene, lane))
        return 16;

    // The new count comes from the old count, the old length and the requested length. The count
    // is stored only when it changed, and always after the new length.
    const int oldCount = getStepCount (scene, lane);
    const int count = ScenePattern::countForLength (oldCount, getLength (scene, lane), length);
    engine.laneLengths[scene][lane].store (length, relaxed);
    if (count != oldCount)
        engine.laneStepCounts[scene][lane].store (count, relaxed);
    return count;
}

int PatternModel::clickStep (int scene, int lane, int step) noexcept
{
    if (! valid (scene, lane, step))
        return 0;

    const int old = getStep (scene, lane, step);
    // The next value depends on the lane's per-step mode, which is shared by all scenes.
    const int next = ScenePattern::nextStepValue (old, engine.perStepMode[lane].load (relaxed));
    setStep (scene, lane, step, next);
    // The volume and attributes are reset only on an off-to-on change, for example 0 to 1. Cycling
    // between non-zero slot values keeps them.
    if (old == 0 && next != 0)
    {
        setStepVolume (scene, lane, step, 1.0f);
        for (int a = 0; a < numStepAttributes; ++a)
            engine.stepAttributes[a][scene][lane][step].store (stepAttributeInfo[a].defaultValue, relaxed);
    }
    return next;
}

//==============================================================================
void PatternModel::shift (int scene, int direction) noexcept
{
    auto p = read (scene);
    // The whole scene is read, rotated as one pattern and written back. The engine's polyrhythm
    // flag decides whether each lane wraps at its own loop length.
    p.shift (direction, engine.polyrhythm.load (relaxed));
    write (scene, p);
}

void PatternModel::clear (int scene) noexcept
{
    auto p = read (scene);
    p.clearSteps();
    write (scene, p);
}

void PatternModel::paste (int scene, const ScenePattern& copied) noexcept
{
    // The copied pattern is brought into range by pasted() before it is stored; the caller's copy
    // is left unchanged.
    write (scene, copied.pasted());
}

} // namespace tindra
