#pragma once

#include <benchmark/benchmark.h>

namespace tindra
{

/** Google Benchmark's command line: runs the benchmarks it selects; 1 for an argument it
    does not know. The caller sets up the framework and the scratch home around it. */
inline int runGoogleBenchmarks (int& argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tindra
