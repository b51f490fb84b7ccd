// libFuzzer entry point: arbitrary bytes read as a preset document (the user presets file),
// then the first presets applied as if the user had chosen them.

#include "tests/fuzz/FuzzSupport.h"
#include "presets/JsonGuard.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tindra::fuzzProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto entries = tindra::PresetStore::readPresetDocument (tindra::parseUntrustedJson (data, size), false);

    auto& processor = tindra::fuzzProcessor();
    int applied = 0;
    for (const auto& entry : entries)
    {
        if (entry.name.isEmpty() || entry.isSystem || entry.presetData.getDynamicObject() == nullptr)
        {
            std::fprintf (stderr, "a preset entry that should have been dropped was read\n");
            std::abort();
        }

        if (applied++ < 4)
        {
            processor.applyState (entry.presetData);
            tindra::abortIfOutOfRange (processor);
        }
    }
    return 0;
}
