#pragma once

#include <cstdint>

namespace tindra
{

/** What a step holds besides on/off and its volume: one entry per attribute. The pattern,
    its storage, the saved state, Paste and the generators all loop over this table. */
enum class StepAttribute
{
    chance,
    repeats,
    nudge
};

constexpr int numStepAttributes = 3;

struct StepAttributeInfo
{
    const char* key;  // the saved state's key: per scene, per lane, 32 comma-joined integers
    const char* name; // as the Grid's messages name it
    int minimum, maximum, defaultValue;
};

inline constexpr StepAttributeInfo stepAttributeInfo[numStepAttributes] = {
    { "chances", "chance", 0, 100, 100 }, // per cent: whether a lit step plays on a pass
    { "repeats", "repeats", 1, 4, 1 },    // hits spread evenly inside the step
    { "nudges", "nudge", -50, 50, 0 },    // per cent of a step, early or late
};

constexpr const StepAttributeInfo& infoOf (StepAttribute a) noexcept { return stepAttributeInfo[static_cast<int> (a)]; }

constexpr int clampAttribute (int index, int value) noexcept
{
    const auto& info = stepAttributeInfo[index];
    return value < info.minimum ? info.minimum : (value > info.maximum ? info.maximum : value);
}

/** Whether a lit step with this chance plays on the pass that the lane's entry counter
    names. A counter-based draw: the same seed, pass, lane and step always decide the same,
    whatever the block size, so the clock, its lookahead and the MIDI export agree. */
bool stepPlays (std::uint64_t seed, int entry, int lane, int step, int chance) noexcept;

/** The seed an instance draws its chances from until told otherwise. */
constexpr std::uint64_t defaultChanceSeed = 0x7469'6e64'7261'0001ull;

/** Offset of repeat j of n from the step's start, with d the lane's unswung step length. */
inline double hitOffset (int j, int repeats, int nudge, double d) noexcept
{
    return j * d / repeats + nudge / 100.0 * d;
}

} // namespace tindra
