// The benchmarks' smoke run, which CTest starts for every benchmark (label
// "bench"): with ZL_BENCH_SMOKE set, a benchmark runs at a small size and
// its exit status answers for its correctness checks alone (no double or
// lost row, the sink's count); its ratios and limits are still printed but
// never fail the run, since a loaded test machine says nothing about speed.
#pragma once

#include <QtGlobal>

namespace BenchSmoke {

inline bool On()
{
    static const bool on = !qEnvironmentVariableIsEmpty("ZL_BENCH_SMOKE");
    return on;
}

// full in a measuring run, smoke in the smoke run.
template <typename T>
inline T Size(T full, T smoke)
{
    return On() ? smoke : full;
}

// Whether a speed limit counts against the run: met, or the smoke run.
inline bool Limit(bool met) { return met || On(); }

}  // namespace BenchSmoke
