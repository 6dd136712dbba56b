/*
 * Times plain memory copies and expresses a benchmark's elapsed time as a multiple of them. The
 * report stops its own clock first, then runs as many copies as there were iterations, so the
 * copies never count towards the benchmark.
 */
#include "bench/memcpy_reference.h"

#include <cstring>
#include <vector>

namespace bench_reference {

double MemcpyNanoseconds(size_t bytes, int64_t copies) {
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  // Keeps the average below from dividing by zero.
  if (copies < 1) copies = 1;
  const auto start = Clock::now();
  for (int64_t i = 0; i < copies; ++i) {
    // Together with ClobberMemory, keeps the compiler from dropping copies whose result is never
    // read.
    benchmark::DoNotOptimize(from.data());
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
  return elapsed.count() / static_cast<double>(copies);
}

void ReportAgainstMemcpy(benchmark::State& state, Clock::time_point start, size_t bytes) {
  const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
  const int64_t iterations = static_cast<int64_t>(state.iterations());
  const double per_operation = elapsed.count() / static_cast<double>(iterations);
  state.counters["x_memcpy"] = per_operation / MemcpyNanoseconds(bytes, iterations);
  state.SetBytesProcessed(iterations * static_cast<int64_t>(bytes));
}

}  // namespace bench_reference
