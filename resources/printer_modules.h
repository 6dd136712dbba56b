// The printer-driver module: the first "PDRV" entry of the resource file (magic "VORNPRDR", the
// module image with the driver's header, then the driver's shared object; see
// drivers/printer_driver.h), loaded for the Print command and released when it ends.
#pragma once

#include <cstdint>

#include "drivers/printer_driver.h"
#include "resources/resource_file.h"

namespace code_modules {
struct Module;
}

constexpr int kPrinterNameBytes = 24;  // a printer-list entry: 23 characters and the NUL

// The fields of a module image's header, checked: the name ends inside the header, the
// mode-name list (if any) starts and ends inside it, and rows come at least one to a band.
struct PrinterHeader {
  uint16_t max_dots;
  uint16_t rows_per_band;
  uint16_t colour;
  uint16_t mode_list;  // image offset of the mode-name list, 0 for none
  const char* name;    // inside the image
};
bool ReadPrinterHeader(const uint8_t* image, uint32_t length, PrinterHeader* header);

// Copies the image's mode names into names[0..capacity - 1], each cut to 23 characters; the
// number copied. With no mode-name list, the driver's name is the one entry. 0 for an image
// whose header does not check.
int PrinterModeNames(const uint8_t* image, uint32_t length, char (*names)[kPrinterNameBytes],
                     int capacity);

struct PrinterModule {
  uint8_t* image;  // the far-heap block of the entry's length, the module image at its start
  uint32_t image_length;
  PrinterHeader header;
  code_modules::Module* code;
  const TsyePrinterDriver* driver;  // inside the shared object, bound to the host services
};

// Loads the first "PDRV" entry of `file`: finds it, checks the magic, reads the image into a
// block of the entry's length, fixes up the segment words of the entry pointers (and of the
// mode-name list's when its offset is not 0), checks the header, makes the body callable and
// binds the driver to `host`. Null on any failure, with nothing left allocated.
PrinterModule* LoadPrinterModule(resources::ResourceHandle file, const TsyePrinterHost* host);
// Frees everything of the module; null is accepted. Returns null.
PrinterModule* ReleasePrinterModule(PrinterModule* module);
