/*
 * Decides whether a chance step plays by hashing seed, pass, lane and step into a draw from 0 to
 * 99; the step plays when the draw falls below the chance.
 */
#include "engine/StepAttributes.h"

namespace tindra
{

namespace
{
    std::uint64_t mix (std::uint64_t z) noexcept
    {
        z += 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
} // namespace

bool stepPlays (std::uint64_t seed, int entry, int lane, int step, int chance) noexcept
{
    if (chance >= 100)
        return true;
    if (chance <= 0)
        return false;

    const auto key = mix (seed ^ mix ((std::uint64_t) (std::uint32_t) entry ^ ((std::uint64_t) (std::uint32_t) lane << 32) ^ ((std::uint64_t) (std::uint32_t) step << 40)));
    // Dropping the low 11 bits leaves the draw; with chance 30 the step plays when the draw is 0
    // to 29.
    return (int) ((key >> 11) % 100) < chance;
}

} // namespace tindra
