// The one symbol a format-driver module exports: its driver record. Compiled into each module
// with TSYE_DRIVER_RECORD naming the driver's record.
#include "drivers/format_driver.h"

extern const TsyeFormatDriver TSYE_DRIVER_RECORD;

extern "C" __attribute__((visibility("default"))) const TsyeFormatDriver* const tsye_format_module =
    &TSYE_DRIVER_RECORD;
