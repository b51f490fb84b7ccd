/*
 * Implements the plain-value scene pattern: defaults, bitwise comparison, rotation, clearing, the
 * clamping Paste applies and the rules for step counts and step values.
 */
#include "engine/ScenePattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tindra
{

ScenePattern::ScenePattern() noexcept
{
    for (int l = 0; l < numLanes; ++l)
    {
        std::fill (std::begin (steps[l]), std::end (steps[l]), 0);
        std::fill (std::begin (volumes[l]), std::end (volumes[l]), 1.0f);
        stepCounts[l] = 16;
        lengths[l] = 16;
        for (int a = 0; a < numStepAttributes; ++a)
            std::fill (std::begin (attributes[a][l]), std::end (attributes[a][l]), stepAttributeInfo[a].defaultValue);
    }
}

void ScenePattern::resetAttributes (int lane, int step) noexcept
{
    for (int a = 0; a < numStepAttributes; ++a)
        attributes[a][lane][step] = stepAttributeInfo[a].defaultValue;
}

bool ScenePattern::sameAs (const ScenePattern& other) const noexcept
{
    // Compares raw bytes, so values that are equal as numbers but differ in bits, such as 0.0 and
    // -0.0 volumes, count as different.
    return std::memcmp (this, &other, sizeof (ScenePattern)) == 0;
}

void ScenePattern::shift (int direction, bool polyrhythm) noexcept
{
    for (int l = 0; l < numLanes; ++l)
    {
        const int n = polyrhythm ? std::clamp (stepCounts[l], 1, maxSteps) : 16;
        auto rotate = [n, direction] (int* lane) {
            // With n = 4, [a b c d] becomes [b c d a] to the left and [d a b c] otherwise; a
            // direction of 0 also rotates right. Entries at n and beyond stay where they are.
            if (direction < 0)
                std::rotate (lane, lane + 1, lane + n);
            else
                std::rotate (lane, lane + n - 1, lane + n);
        };
        rotate (steps[l]);
        for (auto& attribute : attributes)
            rotate (attribute[l]);
    }
}

void ScenePattern::clearSteps() noexcept
{
    for (auto& lane : steps)
        std::fill (std::begin (lane), std::end (lane), 0);
}

ScenePattern ScenePattern::pasted() const noexcept
{
    ScenePattern p = *this;
    for (int l = 0; l < numLanes; ++l)
    {
        for (auto& v : p.volumes[l])
            v = cleanVolume (v);
        for (int a = 0; a < numStepAttributes; ++a)
            for (auto& v : p.attributes[a][l])
                v = clampAttribute (a, v);
        // Lengths are clamped first because the count's bound depends on them: length 3 with count
        // 10 gives max (2, min (10, 6)) = 6.
        p.lengths[l] = std::clamp (lengths[l], 3, 16);
        p.stepCounts[l] = std::max (2, std::min (stepCounts[l], maxStepCount (p.lengths[l])));
    }
    return p;
}

int ScenePattern::maxStepCount (int length) noexcept
{
    return std::min (2 * length, maxSteps);
}

int ScenePattern::countForLength (int oldCount, int oldLength, int newLength) noexcept
{
    // Example: 16 over 16 going to length 8 gives 8; 12 over 16 going to 4 gives min (12, 8) = 8;
    // 5 over 16 going to 8 stays 5.
    return oldCount == oldLength ? newLength : std::min (oldCount, maxStepCount (newLength));
}

int ScenePattern::nextStepValue (int value, bool perStepMode) noexcept
{
    return perStepMode ? (slotOfStep (value) + 1) % (slotsPerLane + 1) : (value == 0 ? 1 : 0);
}

int ScenePattern::slotOfStep (int value) noexcept
{
    // Any nonzero value maps into 1..slotsPerLane, so a negative value plays slot 1.
    return value == 0 ? 0 : std::clamp (value, 1, slotsPerLane);
}

float ScenePattern::cleanVolume (float v) noexcept
{
    // NaN is checked first because std::clamp returns a NaN unchanged.
    return std::isnan (v) ? 1.0f : std::clamp (v, 0.0f, 1.0f);
}

} // namespace tindra
