#pragma once

#include "engine/LaneTable.h"
#include "engine/StepAttributes.h"

namespace tindra
{

/** One scene's pattern as a plain value: what the clipboard, the undo history and the saved
    state hold of a scene, and what the scene operations work on. The engine keeps the same
    four arrays as atomics for the audio thread (PatternModel reads and writes them). */
struct ScenePattern
{
    int steps[numLanes][maxSteps];                         // 0 off, 1 on; in per-step mode the slot number 1..4
    float volumes[numLanes][maxSteps];                     // 0..1 as edited; a state may bring others
    int stepCounts[numLanes];                              // steps of the lane's loop (2..2 x length, at most 32)
    int lengths[numLanes];                                 // loop length in grid columns (3..16)
    int attributes[numStepAttributes][numLanes][maxSteps]; // chance, repeats, nudge (StepAttributes.h)

    int& attribute (StepAttribute a, int lane, int step) noexcept { return attributes[static_cast<int> (a)][lane][step]; }
    int attribute (StepAttribute a, int lane, int step) const noexcept { return attributes[static_cast<int> (a)][lane][step]; }

    /** Puts a step's attributes back to their defaults. */
    void resetAttributes (int lane, int step) noexcept;

    /** An empty scene: no steps, full volumes, default attributes, 16 steps over 16 columns. */
    ScenePattern() noexcept;

    /** Same bits everywhere (a not-a-number volume equals itself). */
    bool sameAs (const ScenePattern& other) const noexcept;

    /** Rotates every lane's steps, with their attributes, by one (direction < 0: to the left)
        within the lane's step count under polyrhythm, within 16 otherwise; step volumes stay
        where they are. */
    void shift (int direction, bool polyrhythm) noexcept;

    /** Turns every step off; volumes, attributes, counts and lengths stay. */
    void clearSteps() noexcept;

    /** The scene as Paste writes it: volumes within 0..1 (not-a-number as full), attributes
        within their ranges, lengths within 3..16 and counts within 2..twice the length. */
    ScenePattern pasted() const noexcept;

    /** The most steps a lane can have over a loop length. */
    static int maxStepCount (int length) noexcept;

    /** A lane's step count after its loop length changes: a lane that had one step per column
        keeps it, a longer count is cut to what fits, any other count stays. */
    static int countForLength (int oldCount, int oldLength, int newLength) noexcept;

    /** What a step's value becomes when its cell is clicked: off and on, or in per-step mode
        off, slot 1 to 4, off (a value outside that range counts as the slot it plays). */
    static int nextStepValue (int value, bool perStepMode) noexcept;

    /** The slot a step value plays in per-step mode, 1..4, or 0 for off. */
    static int slotOfStep (int value) noexcept;

    /** A step volume as the editor shows and sets it: within 0..1, not-a-number as full. */
    static float cleanVolume (float volume) noexcept;
};

} // namespace tindra
