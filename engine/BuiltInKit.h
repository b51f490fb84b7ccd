#pragma once

#include "engine/LaneTable.h"
#include "engine/SampleSlot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>
#include <vector>

namespace tindra
{

/** The built-in sounds decoded from the embedded resources, with their octave copies: the
    same bytes in every instance, so one read-only copy serves the whole process. It is
    decoded when the first engine asks for it and freed when the last one lets it go. */
class BuiltInKit
{
public:
    /** The process's kit, decoded now (with formats) when no one holds it. Message thread,
        or any thread that may decode: the first caller decodes while later ones wait. */
    static std::shared_ptr<const BuiltInKit> get (juce::AudioFormatManager& formats);

    /** Each lane's sounds in file-name order (so its slots get files 1 to 4). */
    std::array<std::vector<DefaultSample>, numLanes> lanes;

private:
    explicit BuiltInKit (juce::AudioFormatManager& formats);
};

} // namespace tindra
