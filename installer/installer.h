// The configurator: edits the settings block inside TSYE.EXE and installs a printer driver
// from the driver library TSYEPDR.RES as the "PDRV" entry of TSYE.RES, all in the current
// directory, on the 80 x 25 text screen.
//
// Files are never changed in place: the changed program or resource file is written to a new
// file in the same folder and moved over the old one only once it is complete, so a failure at
// any point leaves the old file as it was.
#pragma once

#include <cstdint>

#include "resources/resource_file.h"
#include "shell/config_block.h"

namespace installer {

constexpr char kProgramFile[] = "TSYE.EXE";
constexpr char kResourceFile[] = "TSYE.RES";
constexpr char kLibraryFile[] = "TSYEPDR.RES";

constexpr int kPrinterNameLength = 41;
constexpr uint32_t kNoPrinterId = 0xFFFFFFFFu;

// One printer of the driver library; record 0 is always "None".
struct PrinterRecord {
  uint16_t zero;
  uint32_t id;
  char name[kPrinterNameLength + 1];
};

struct Installer {
  uint8_t block[kConfigBlockSize];          // the settings as read, edited in memory until saved
  int program = 0;                          // TSYE.EXE, open for reading and updating
  resources::ResourceHandle resources = 0;  // TSYE.RES, 0 when not open
  resources::ResourceHandle library = 0;    // TSYEPDR.RES, 0 when not open
  PrinterRecord* printers = nullptr;        // far-heap list; null when the library is empty
  uint16_t printer_count = 0;
};

// The whole run: start checks, pages, the final save or abort. The exit status.
int RunInstaller();

// Screen pieces shared by the pages (screen.cpp).
constexpr uint8_t kNormal = 0x07;
constexpr uint8_t kHighlight = 0x70;
constexpr uint8_t kKeyLabel = 0x0F;
constexpr int kKeyF1 = 0x3B00, kKeyF2 = 0x3C00, kKeyF9 = 0x4300, kKeyF10 = 0x4400;
constexpr int kKeyUp = 0x4800, kKeyDown = 0x5000, kKeyLeft = 0x4B00, kKeyRight = 0x4D00;
constexpr int kKeyHome = 0x4700, kKeyEnd = 0x4F00, kKeyInsert = 0x5200, kKeyDelete = 0x5300;
constexpr int kKeyEnter = 13, kKeyEsc = 27, kKeyBackspace = 8;

int ReadKey();  // an extended key as its scan code times 256
void ShowTitle(const char* program_name, const char* page_name);
void ShowStatus(const char* text);
void ParkCursor();
// An error on the status line, the bell, and a wait for any key.
void ShowErrorAndWait(const char* text);

// The settings page (settings_page.cpp) and its line editor (line_editor.cpp).
void RunSettingsPage(Installer* state);
// Edits at the cursor; the result (at most `maximum` characters) goes to `text`, which holds
// `maximum` + 1 bytes and starts the editor as if typed.
void EditLine(char* text, int maximum);

// The printers page (printers_page.cpp).
void BuildPrinterList(Installer* state);
void FreePrinterList(Installer* state);
void RunPrintersPage(Installer* state);

// Writing files beside their old selves, in the current directory (file_replace.cpp).
// CopyBeside creates a new file under a free name holding the bytes of the open file `source`,
// with `patch_length` bytes of `patch` over those at `patch_offset` (which must lie inside the
// file); the name goes to `temporary`. False on any failure, with nothing left behind.
constexpr int kTemporaryNameSize = 13;
bool CopyBeside(int source, int32_t patch_offset, const uint8_t* patch, uint16_t patch_length,
                char temporary[kTemporaryNameSize]);
// Moves the finished file over the target in one step; on failure the temporary is removed
// and the target stays as it was.
bool MoveIntoPlace(const char* temporary, const char* target);

}  // namespace installer
