// The MacPaint format driver: 576 x 720 one-bit pictures, with or without a MacBinary header.
#pragma once

#include "drivers/format_driver.h"

extern const TsyeFormatDriver kMacDriver;
