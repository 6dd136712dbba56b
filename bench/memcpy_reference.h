// The reference the transfer benchmarks are read against: memcpy of the same number of bytes,
// measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace bench_reference {

using Clock = std::chrono::steady_clock;

// Nanoseconds one memcpy of `bytes` takes, averaged over `copies` copies.
double MemcpyNanoseconds(size_t bytes, int64_t copies);
// Reports the time per iteration since `start` as a multiple of memcpy ("x_memcpy") and the
// bytes moved.
void ReportAgainstMemcpy(benchmark::State& state, Clock::time_point start, size_t bytes);

}  // namespace bench_reference
