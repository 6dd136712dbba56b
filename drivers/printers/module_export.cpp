// The one symbol a printer-driver module exports: its driver record. Compiled into each module
// with TSYE_DRIVER_RECORD naming the driver's record.
#include "drivers/printer_driver.h"

extern const TsyePrinterDriver TSYE_DRIVER_RECORD;

extern "C" __attribute__((visibility("default")))
const TsyePrinterDriver* const tsye_printer_module = &TSYE_DRIVER_RECORD;
