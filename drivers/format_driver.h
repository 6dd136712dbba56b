/* The interface between the paint program and its format-driver modules.
 *
 * A format driver reads and writes one picture file format. It is built as a module of its
 * own (a shared object packed into an "IFMT" entry of TSYE.RES) and reaches the machine only
 * through the host services it is given: DOS file access and far-heap memory. It never
 * depends on the program's internals, so the same driver also links straight into its tests
 * and fuzz targets.
 *
 * The information record (at least kTsyeInfoRecordSize bytes, little-endian) and the row data
 * are the program's own formats:
 *   offset 0   width in pixels          offset 2  height in rows
 *   offset 4   bytes per row the host hands out when writing
 *   offset 6   bits per pixel: the number of planes for 1 to 4, 24 for true colour
 *   offset 8   unpacked size in bytes (32-bit)
 *   offset 12  palette: red, green, blue bytes for colour 0, 1, 2, ... (up to 256 entries)
 *   offset 845 creator text, NUL-terminated (22 bytes)
 * A row is the picture's planes one after the other, plane 0 (colour bit 0) first, each
 * (width + 7) / 8 bytes, pixel 0 in bit 7 of each plane's first byte. */
#ifndef TSYE_DRIVERS_FORMAT_DRIVER_H
#define TSYE_DRIVERS_FORMAT_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kTsyeInfoRecordSize = 867,
  kTsyeInfoWidth = 0,
  kTsyeInfoHeight = 2,
  kTsyeInfoBytesPerRow = 4,
  kTsyeInfoBitsPerPixel = 6,
  kTsyeInfoUnpackedSize = 8,
  kTsyeInfoPalette = 12,
  kTsyeInfoCreator = 845,
  kTsyeInfoCreatorSize = 22,
  kTsyeMaxDimension = 32760
};

/* Result codes of the read and write entries; the last two are the program's own, shown by the
 * same error box. */
enum {
  kTsyeOk = 0,
  kTsyeErrorOpening = 1,
  kTsyeErrorCreating = 2,
  kTsyeErrorReading = 3,
  kTsyeErrorWriting = 4,
  kTsyeFormatResourceError = 5,
  kTsyeCancelled = 6,
  kTsyeNoMemory = 7,
  kTsyeBadMode = 8,
  kTsyeBadPreview = 9,
  kTsyeTooManyColours = 10,
  kTsyeBadDevice = 11,
  kTsyeBadDriver = 12,
  kTsyeBadData = 13,
  kTsyeImageTooLarge = 0x4000,
  kTsyeDamagedResourceFile = 0x4001,
  kTsyeAreaTooLarge = 0x4002
};

/* Capability bits: which settings field the host ORs into the option word of a write. */
enum {
  kTsyeCapMacBinary = 0x10, /* value 1 asks for a MacBinary header, 2 for none */
  kTsyeCapTiff = 0x20,      /* bit 10h: write uncompressed */
  kTsyeCapIff = 0x40,       /* bit 0: write uncompressed */
  kTsyeCapGif = 0x400,      /* bit 1000h: write GIF 87a */
  kTsyeOptionAlways = 0x200 /* always set in the option word */
};

/* DOS open modes and seek origins of the host services. */
enum { kTsyeOpenRead = 0, kTsyeOpenWrite = 1, kTsyeOpenReadWrite = 2 };
enum { kTsyeSeekSet = 0, kTsyeSeekCurrent = 1, kTsyeSeekEnd = 2 };

/* Reading: called once per decoded row; returns non-zero to go on, 0 to stop (Esc). */
typedef int (*TsyeRowSink)(const uint8_t* row, uint16_t row_number);
/* Writing: the row's data, valid until the next call. */
typedef const uint8_t* (*TsyeRowSource)(uint16_t row_number);

typedef struct TsyeHostServices {
  /* DOS file services on DOS paths; handles are small positive numbers, -1 on failure. */
  int (*open)(const char* path, uint8_t mode);
  int (*create)(const char* path);
  int (*close)(int handle);
  uint16_t (*read)(int handle, void* buffer, uint16_t count); /* bytes read, 0 on error */
  uint16_t (*write)(int handle, const void* buffer, uint16_t count);
  int32_t (*seek)(int handle, int32_t offset, uint8_t origin); /* new position or -1 */
  /* Far-heap memory, counted against the machine's conventional memory. */
  void* (*allocate)(uint32_t bytes);
  void (*release)(void* block);
} TsyeHostServices;

typedef struct TsyeFormatDriver {
  /* Entry 0: fills width, height, bits per pixel, unpacked size and palette; 0 on success. */
  uint16_t (*information)(uint8_t* info, const char* path);
  /* Entry 1: decodes the file, calling the sink for each row; a result code. */
  uint16_t (*read)(uint8_t* info, const char* path, TsyeRowSink sink, uint16_t flags);
  /* Entry 2: encodes the picture described by the record, asking the source for its rows. */
  uint16_t (*write)(uint8_t* info, const char* path, TsyeRowSource source, uint16_t options);
  /* Called once before any entry. */
  void (*bind)(const TsyeHostServices* host);
  /* The module header's fields. */
  const char* extension; /* 3 characters */
  const char* name;      /* at most 24 characters */
  uint16_t capabilities;
  uint16_t header_word;
} TsyeFormatDriver;

/* A driver built as a module exports its driver record under this name. */
#define TSYE_FORMAT_MODULE_SYMBOL "tsye_format_module"

#ifdef __cplusplus
}
#endif

#endif
