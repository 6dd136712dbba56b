// Host services for fuzzing a format driver: the file the driver opens is the fuzzer's input
// in memory, writes go nowhere, and allocations are capped so that a size taken unchecked from a
// file shows up as a failed allocation the driver must handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/format_driver.h"

namespace fuzz {

constexpr uint32_t kAllocationCap = 64u << 20;

const TsyeHostServices* MemoryServices();
void SetInput(const uint8_t* data, size_t size);
// Runs entries 0 and 1 on the input as the program's load does, with a sink that checks the row
// numbers and touches every byte of every row.
void DecodeInput(const TsyeFormatDriver& driver, const uint8_t* data, size_t size);

}  // namespace fuzz
