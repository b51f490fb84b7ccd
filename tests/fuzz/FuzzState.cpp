// libFuzzer entry point: arbitrary bytes handed back by a host as the plug-in's saved state.

#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tindra::fuzzProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& processor = tindra::fuzzProcessor();
    processor.setStateInformation (data, (int) size);
    tindra::abortIfOutOfRange (processor);
    return 0;
}
