// The settings block: 239 bytes of the program's initialised data, stored inside TSYE.EXE
// where the configurator edits them. The program reads the fields directly; command-line
// options change only the copy in memory, and nothing writes it back.
//
// The record is the file's own bytes, so it is packed, little-endian and checked field by
// field against its offsets below.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ConfigBlock {
  char magic[4];                     //   0 "TSYe"
  uint16_t version_major;            //   4 1
  uint16_t version_minor;            //   6 0
  uint16_t revision;                 //   8 101; the low byte is used as a character ('e')
  uint16_t printer_port;             //  10 0 LPT1, 1 LPT2, 2 LPT3
  uint16_t reserved_12;              //  12 9, not used
  uint16_t image_memory;             //  14 an ImageMemoryKind: 1 conventional, 2 XMS, 3 EMS
  uint16_t default_printer;          //  16 index into the printer list
  uint16_t eraser_size_left;         //  18
  uint16_t eraser_size_right;        //  20
  uint16_t airbrush_small;           //  22
  uint16_t airbrush_large;           //  24
  uint16_t new_width;                //  26 preset of the New dialog
  uint16_t new_depth;                //  28
  uint16_t macbinary_option;         //  30 1 header, 2 none
  uint16_t iff_option;               //  32 bit 0: uncompressed
  uint16_t tiff_option;              //  34 bit 4: uncompressed
  uint16_t gif_option;               //  36 bit 12: GIF 87a
  uint16_t conventional_reserve_kb;  // 38
  uint16_t full_screen;              //  40 0 windowed, FFFFh full screen
  uint16_t startup_function;         //  42 0 none, 1 New, 2 Open, 3 About
  uint16_t menu_type;                //  44 1 pull-down, 2 drop-down
  uint16_t processor;                //  46 86, 286, 386 or 486, set at every start
  char screen_save_type[4];          //  48 "PCX"
  char file_type[4];                 //  52 "PCX"
  char palette_extension[4];         //  56 "CMP"
  char brush_extension[4];           //  60 "BRS"
  char drive_map[27];                //  64 "ABCDEFGHIJ"
  char resource_path[81];            //  91 empty: the current directory
  uint8_t reserved_172[65];          // 172
  uint16_t reserved_237;             // 237
};
#pragma pack(pop)

static_assert(sizeof(ConfigBlock) == 239);
static_assert(offsetof(ConfigBlock, image_memory) == 14);
static_assert(offsetof(ConfigBlock, macbinary_option) == 30);
static_assert(offsetof(ConfigBlock, conventional_reserve_kb) == 38);
static_assert(offsetof(ConfigBlock, processor) == 46);
static_assert(offsetof(ConfigBlock, screen_save_type) == 48);
static_assert(offsetof(ConfigBlock, drive_map) == 64);
static_assert(offsetof(ConfigBlock, resource_path) == 91);
static_assert(offsetof(ConfigBlock, reserved_172) == 172);
static_assert(offsetof(ConfigBlock, reserved_237) == 237);

constexpr int kConfigBlockSize = 239;
// The first ten bytes, which the configurator checks: the magic and the three version words.
constexpr uint8_t kConfigSignature[10] = {'T', 'S', 'Y', 'e', 1, 0, 0, 0, 101, 0};

// The program's block, as stored in TSYE.EXE (the build finds it there by this symbol).
extern ConfigBlock g_config;
