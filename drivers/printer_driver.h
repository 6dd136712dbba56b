/* The interface between the paint program and its printer-driver modules.
 *
 * A printer driver turns the rows of a picture into the byte stream of one kind of printer. It
 * is built as a module of its own (a shared object packed into a "PDRV" entry) and reaches the
 * machine only through the host services it is given: the printer port and far-heap memory.
 *
 * The module image of a "PDRV" entry (after the 8-byte magic "VORNPRDR"), little-endian:
 *   0, 4, 8, 12  entries 0 to 3 (start, rows, finish, end of page): offset word i, segment word
 *                filled in at load time
 *   16           offset word of the mode-name list in the image (0: none), segment word
 *   32           maximum dots per row   36 rows per band (1: one row at a time)
 *   38           colour capability: above 1, rows of red, green, blue bytes for colour pictures
 *   45           the driver's name, NUL-terminated
 *   the mode-name list: entries of one non-zero byte, the name and a NUL; a zero byte ends it
 *   kTsyePrinterHeaderSize  the body: the driver's shared object
 *
 * Rows: one bit per dot, bit 7 of byte 0 leftmost, a set bit white (no dot); or, for colour
 * pictures to a driver with a colour capability above 1, red, green and blue bytes per pixel. */
#ifndef TSYE_DRIVERS_PRINTER_DRIVER_H
#define TSYE_DRIVERS_PRINTER_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kTsyePrinterHeaderSize = 512,
  kTsyePrinterModeList = 16,
  kTsyePrinterMaxDots = 32,
  kTsyePrinterRowsPerBand = 36,
  kTsyePrinterColour = 38,
  kTsyePrinterName = 45,
  kTsyePrinterMaxName = 41 /* characters of the driver's name */
};

typedef struct TsyePrinterHost {
  /* Sends bytes to the printer port. 1 when all went out; 0 once the port has given up or the
   * user abandoned the wait, after which the job is over and nothing more is sent. */
  int (*send)(const uint8_t* bytes, uint32_t count);
  /* Far-heap memory, counted against the machine's conventional memory. */
  void* (*allocate)(uint32_t bytes);
  void (*release)(void* block);
} TsyePrinterHost;

typedef struct TsyePrinterDriver {
  /* Entry 0, once before the first row: the picture's size in pixels, the bytes of each row the
   * host hands over (the width for red-green-blue rows), the 239-byte settings block, an empty
   * text, the picture's planes and the mode (an index into mode_names). */
  void (*start)(uint16_t width, uint16_t height, uint16_t bytes_per_row, const uint8_t* settings,
                const char* text, uint16_t planes, uint16_t mode);
  /* Entry 1: one row, or a band of rows_per_band rows of bytes_per_row bytes each. */
  void (*rows)(const uint8_t* data);
  /* Entry 2: after entry 3; the job is over. */
  void (*finish)(void);
  /* Entry 3: after the last row (or a cancel): a text of one space and 1. */
  void (*end_page)(const char* text, uint16_t count);
  /* Called once before any entry. */
  void (*bind)(const TsyePrinterHost* host);
  /* The fields of the module header. */
  const char* name;              /* at most kTsyePrinterMaxName characters */
  const char* const* mode_names; /* ends with a null; null for none */
  uint16_t max_dots;
  uint16_t rows_per_band;
  uint16_t colour;
} TsyePrinterDriver;

/* A driver built as a module exports its record under this name. */
#define TSYE_PRINTER_MODULE_SYMBOL "tsye_printer_module"

#ifdef __cplusplus
}
#endif

#endif
