// The print job: the whole picture, one pixel to one printer dot, as a PCL raster job for the
// four LaserJet types, a PostScript image job for the four PostScript types, or rows handed to
// the printer-driver module for its modes. Colours become grey through the palette and the grey
// map ("RMAP" 2); grey becomes black and white through the 8 x 8 dither where the output has one
// bit a dot. Bytes go to the settings block's printer port; Esc, tested once a row, cancels.
//
// A printer that does not report ready is waited for at most kPrinterWaitMs, and Esc abandons
// the wait; either ends the job as cancelled with nothing more sent.
#pragma once

#include <cstdint>

#include "colour/palette.h"
#include "drivers/printer_driver.h"

struct ImageBuffer;
struct PrinterModule;

constexpr int kBuiltInPrinters = 8;
constexpr uint32_t kPrinterWaitMs = 20000;
constexpr int kGreyMapBytes = 256;

// The printer index's kind: 0..3 LaserJet, 4..7 PostScript, 8 and up driver mode index - 8.
constexpr bool IsLaserJet(int printer) { return printer >= 0 && printer < 4; }
constexpr bool IsPostScript(int printer) { return printer >= 4 && printer < 8; }

// The luminance of palette entry `index` (R 30 / 100 + G 59 / 100 + B 11 / 100, each quotient
// truncated) looked up in the grey map: 0 black, 255 white.
uint8_t GreyLevel(const uint8_t palette[kPaletteBytes], int index, const uint8_t* grey_map);

// Prints `picture` with `palette` on printer `printer` (the printer list's index), `copies`
// times where the printer counts copies itself. `driver` is the loaded printer-driver module or
// null. The result: kTsyeOk printed, kTsyeCancelled (Esc, or the port gave up), kTsyeNoMemory
// (no memory, a missing resource or a header template that does not fit its arguments),
// kTsyeBadDriver (no driver for the selection). Nothing is sent for the last two.
uint16_t PrintPicture(ImageBuffer* picture, const uint8_t palette[kPaletteBytes], int printer,
                      PrinterModule* driver, uint16_t copies);

// The services a printer-driver module is bound to: its bytes go to the running job's port.
const TsyePrinterHost* PrinterHostServices();
