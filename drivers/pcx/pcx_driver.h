// The PCX format driver: reads 1 to 4 planes of 1 bit and the packed forms of 1 plane of 2 or
// 4 bits, reports 8-bit and 24-bit files by their depth, writes 1 to 4 planes of 1 bit.
#pragma once

#include "drivers/format_driver.h"

extern const TsyeFormatDriver kPcxDriver;
