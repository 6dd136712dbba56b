// The GIF format driver: reads the first image of GIF 87a and 89a files with up to 16 colours
// and writes GIF 89a (or 87a, option bit 1000h) with a global colour table.
#pragma once

#include "drivers/format_driver.h"

extern const TsyeFormatDriver kGifDriver;
