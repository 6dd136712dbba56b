#include "shell/config_block.h"

// Kept in the initialised data of the program file with every byte as listed, so that the
// build can find it after linking and the configurator can edit it there.
__attribute__((used, aligned(16))) ConfigBlock g_config = {
    {'T', 'S', 'Y', 'e'},
    1,
    0,
    101,
    0,  // printer port
    9,  // reserved
    1,  // image memory
    5,  // default printer
    8,
    16,  // eraser sizes
    6,
    12,  // airbrush sizes
    640,
    480,
    0,
    0,
    0,
    0,    // MacBinary, IFF, TIFF, GIF options
    12,   // conventional-memory reserve
    0,    // full screen
    0,    // startup function
    2,    // menu type
    386,  // processor
    "PCX",
    "PCX",
    "CMP",
    "BRS",
    "ABCDEFGHIJ",
    "",
    {},
    0,
};
