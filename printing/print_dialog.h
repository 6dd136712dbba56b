// The File menu's Print (Alt+P): the dialog that chooses the printer and the number of copies,
// and the printer-driver module it loads for the modes of the installed driver.
#pragma once

#include <cstdint>

#include "resources/printer_modules.h"

constexpr int kPrinterListSize = 16;

// The printer list: the eight built-in types, then the loaded driver's modes (each cut to 23
// characters) while there is room. The number of entries.
int BuildPrinterList(const PrinterModule* driver, char (*list)[kPrinterNameBytes]);

// The copies typed into the dialog, as the dialog keeps them: 0 (or nothing) is 1, more than
// 99 is 99.
uint16_t LimitCopies(const char* text);

// Prints the whole current picture on the printer chosen in the dialog (the settings block's
// printer field, changed for the rest of the run). False when no picture is open.
bool Print();
