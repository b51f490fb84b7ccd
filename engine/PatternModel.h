#pragma once

#include "engine/ScenePattern.h"

namespace tindra
{

class DrumEngine;

/** The one way in for everything that writes the pattern: the pages, the undo history, the
    saved state and the generators. The storage stays the engine's atomic arrays, which the
    audio thread reads without a lock; every write here is a relaxed store of one value, so a
    block may see a scene half written, as it always could. Message thread. */
class PatternModel
{
public:
    explicit PatternModel (DrumEngine& owner) noexcept : engine (owner) {}

    //==========================================================================
    // Whole scenes
    ScenePattern read (int scene) const noexcept;
    void write (int scene, const ScenePattern& pattern) noexcept;

    //==========================================================================
    // One value
    int getStep (int scene, int lane, int step) const noexcept;
    float getStepVolume (int scene, int lane, int step) const noexcept;
    int getStepCount (int scene, int lane) const noexcept;
    int getLength (int scene, int lane) const noexcept;
    int getStepAttribute (int scene, int lane, int step, StepAttribute attribute) const noexcept;

    void setStep (int scene, int lane, int step, int value) noexcept;
    void setStepVolume (int scene, int lane, int step, float volume) noexcept;
    void setStepCount (int scene, int lane, int count) noexcept;
    /** Sets a step's attribute, brought into its range; returns the value set. */
    int setStepAttribute (int scene, int lane, int step, StepAttribute attribute, int value) noexcept;

    /** Sets a lane's loop length, and its step count as the length asks
        (ScenePattern::countForLength); returns the count. */
    int setLength (int scene, int lane, int length) noexcept;

    /** A click on a step's cell: off and on, or a per-step lane's slot cycle; a step turned
        on plays at full volume with the default attributes. Returns the new value. */
    int clickStep (int scene, int lane, int step) noexcept;

    //==========================================================================
    // Scene operations
    /** Rotates the scene's steps by one, within each lane's loop under polyrhythm. */
    void shift (int scene, int direction) noexcept;
    void clear (int scene) noexcept;
    /** Writes a copied scene in, brought into range (ScenePattern::pasted). */
    void paste (int scene, const ScenePattern& copied) noexcept;

private:
    static bool valid (int scene, int lane) noexcept { return scene >= 0 && scene < numScenes && lane >= 0 && lane < numLanes; }
    static bool valid (int scene, int lane, int step) noexcept { return valid (scene, lane) && step >= 0 && step < maxSteps; }

    DrumEngine& engine;
};

} // namespace tindra
