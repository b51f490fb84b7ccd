// libFuzzer entry point: arbitrary bytes read as a preset document (the user presets file),
// then the first presets applied as if the user had chosen them.

#include "tests/fuzz/FuzzSupport.h"
#include "presets/JsonGuard.h"

#include <cstdint>

static const char* const routingIds[] = { "drummidiin", "drummidiout", "drumsoundout" };

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Routing away from its defaults, so that a preset switching it back shows.
    auto& processor = tindra::fuzzProcessor();
    for (const auto* id : { routingIds[0], routingIds[2] })
        processor.parameters.getParameter (id)->setValueNotifyingHost (0.0f);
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
            // A preset never changes the routing switches, whatever it holds.
            float routing[3];
            for (int i = 0; i < 3; ++i)
                routing[i] = processor.parameters.getRawParameterValue (routingIds[i])->load();

            processor.applyState (entry.presetData);
            tindra::abortIfOutOfRange (processor);

            for (int i = 0; i < 3; ++i)
                if (processor.parameters.getRawParameterValue (routingIds[i])->load() != routing[i])
                {
                    std::fprintf (stderr, "a preset changed %s\n", routingIds[i]);
                    std::abort();
                }
        }
    }
    return 0;
}
