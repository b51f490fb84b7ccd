// What each instance of the plug-in costs in one host process: N processors constructed one
// after another (and prepared, as a host would), with the resident memory and malloc's in-use
// bytes after each, then the same after they are all gone.
//
//   tindra_bench_instances [N]        (N defaults to 20)
//
// Resident memory counts every page touched, the code's own included, and keeps pages that
// malloc has freed but not returned; the in-use bytes count only what is allocated.

#include "tests/support/ScopedTempHome.h"
#include "engine/TindraAudioProcessor.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace
{

struct Usage
{
    double residentMiB = 0.0;
    double inUseMiB = 0.0;
};

Usage usageNow()
{
    Usage u;
    long pages = 0, resident = 0;
    std::ifstream statm ("/proc/self/statm");
    statm >> pages >> resident;
    u.residentMiB = (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);

    const auto info = mallinfo2();
    u.inUseMiB = (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    return u;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main (int argc, char** argv)
{
    const int count = argc > 1 ? std::max (2, std::atoi (argv[1])) : 20;

    // Keep the user's own presets out of the measurement.
    const tindra::ScopedTempHome home ("tindra-bench-instances");
    juce::ScopedJuceInitialiser_GUI juce;

    std::vector<std::unique_ptr<tindra::TindraAudioProcessor>> instances;
    std::vector<Usage> after;
    std::vector<double> constructMs;

    const auto start = usageNow();
    std::printf ("before any      resident %8.2f MiB   in use %8.2f MiB\n", start.residentMiB, start.inUseMiB);

    for (int i = 0; i < count; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        auto processor = std::make_unique<tindra::TindraAudioProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        constructMs.push_back (millisecondsSince (t0));
        instances.push_back (std::move (processor));

        after.push_back (usageNow());
        std::printf ("instance %3d    resident %8.2f MiB   in use %8.2f MiB   constructed in %7.1f ms\n", i + 1,
                     after.back().residentMiB, after.back().inUseMiB, constructMs.back());
    }

    const auto further = (double) (count - 1);
    double furtherMs = 0.0;
    for (int i = 1; i < count; ++i)
        furtherMs += constructMs[(size_t) i];

    std::printf ("\nfirst instance:          resident %+8.2f MiB   in use %+8.2f MiB   %7.1f ms\n",
                 after[0].residentMiB - start.residentMiB, after[0].inUseMiB - start.inUseMiB, constructMs[0]);
    std::printf ("each further (mean of %d): resident %+8.3f MiB   in use %+8.3f MiB   %7.1f ms\n", count - 1,
                 (after.back().residentMiB - after[0].residentMiB) / further,
                 (after.back().inUseMiB - after[0].inUseMiB) / further, furtherMs / further);

    instances.clear();
    const auto gone = usageNow();
    std::printf ("all gone:                resident %8.2f MiB   in use %8.2f MiB\n", gone.residentMiB, gone.inUseMiB);
    return 0;
}
