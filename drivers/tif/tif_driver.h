// The TIFF format driver: baseline bilevel, greyscale and palette pictures of 1, 2 and 4 bits.
#pragma once

#include "drivers/format_driver.h"

extern const TsyeFormatDriver kTifDriver;
