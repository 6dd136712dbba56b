// The IFF/LBM format driver: reads FORM ILBM (and chunky FORM PBM) pictures of up to 4 planes
// and writes FORM ILBM, ByteRun1-compressed unless option bit 0 asks for no compression.
#pragma once

#include "drivers/format_driver.h"

extern const TsyeFormatDriver kLbmDriver;
