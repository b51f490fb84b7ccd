/*
 * Decodes the embedded WAV resources once for the whole process and shares the result. get keeps
 * only a weak pointer under a mutex: the first caller decodes while later callers wait, and the
 * kit is freed when the last holder lets go. The constructor gathers the .wav resources, sorts
 * them by file name and gives each to the first lane whose sample prefix it starts with. It then
 * decodes each one and stores its octave copies under a name taken from the file name.
 */
#include "engine/BuiltInKit.h"
#include "engine/SoundFileFormats.h"

#include <BinaryData.h>

#include <algorithm>
#include <mutex>

namespace tindra
{

std::shared_ptr<const BuiltInKit> BuiltInKit::get (juce::AudioFormatManager& formats)
{
    static std::mutex mutex;
    // A weak pointer does not keep the kit alive, so once every holder releases it lock() gives
    // null and the next call decodes again.
    static std::weak_ptr<const BuiltInKit> current;

    // The lock is held through the whole decode, so callers who arrive at the same time wait
    // instead of decoding twice.
    const std::lock_guard<std::mutex> lock (mutex);
    auto kit = current.lock();
    if (kit == nullptr)
    {
        // Built with new because the constructor is private, which make_shared could not reach.
        kit = std::shared_ptr<const BuiltInKit> (new BuiltInKit (formats));
        current = kit;
    }
    return kit;
}

BuiltInKit::BuiltInKit (juce::AudioFormatManager& formats)
{
    struct Resource
    {
        juce::String fileName;
        const char* data;
        int size;
    };
    std::vector<Resource> resources;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (fileName.endsWithIgnoreCase (".wav") && data != nullptr && size > 0)
            resources.push_back ({ fileName, data, size });
    }

    // The order of the resource list does not matter: sorting by name here is what gives each lane
    // its sounds in file-name order.
    std::sort (resources.begin(), resources.end(),
               [] (const Resource& a, const Resource& b) { return a.fileName.compare (b.fileName) < 0; });

    for (const auto& res : resources)
    {
        int lane = -1;
        // The first lane whose prefix matches takes the file; a file that matches no lane is
        // skipped.
        for (int l = 0; l < numLanes && lane < 0; ++l)
            if (res.fileName.startsWith (LaneTable[(size_t) l].samplePrefix))
                lane = l;
        if (lane < 0)
            continue;

        // With false the stream reads the embedded bytes in place rather than keeping its own
        // copy.
        auto stream = std::make_unique<juce::MemoryInputStream> (res.data, (size_t) res.size, false);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
        if (reader == nullptr)
            continue;

        // The decoded sound is needed only until its octave copies are made: copy 0 holds it.
        juce::AudioBuffer<float> decoded;
        if (! SoundFileFormats::readWhole (*reader, decoded))
            continue;

        // For example "Kick_Deep.WAV" finds ".wav" at index 9, keeps "Kick_Deep" and becomes "Kick
        // Deep".
        const auto name = res.fileName.substring (0, res.fileName.toLowerCase().lastIndexOf (".wav")).replaceCharacter ('_', ' ');
        lanes[(size_t) lane].emplace_back (name, reader->sampleRate, std::make_shared<const OctaveCopies> (makeOctaveCopies (decoded)));
    }
}

} // namespace tindra
