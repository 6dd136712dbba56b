/*
 * Checks a printer driver's module image, lists the paper or print modes it names and turns the
 * image into a callable driver. LoadPrinterModule reads the entry into one block, and
 * ReadPrinterHeader must accept that block before a header field is used or the code behind it is
 * checked and loaded. PrinterModeNames needs just the raw image, so it works without loading code.
 * Names are handed about as pointers into the image, which therefore has to outlive each header
 * read from it.
 */
#include "resources/printer_modules.h"

#include <cstring>
#include <new>

#include "platform/code_modules.h"
#include "platform/farheap.h"
#include "platform/little_endian.h"
#include "resources/module_digest.h"

namespace {

constexpr char kPrinterMagic[8] = {'V', 'O', 'R', 'N', 'P', 'R', 'D', 'R'};
constexpr int kEntryPointers = 4;

// The length of the NUL-terminated text at `at`, or -1 when it does not end before `end`.
int TextLength(const uint8_t* image, uint32_t at, uint32_t end) {
  // The scan stops at `end`, so an unterminated text never leads to a read outside the range.
  for (uint32_t i = at; i < end; ++i)
    if (image[i] == 0) return static_cast<int>(i - at);
  return -1;
}

// Walks the mode-name list; calls `visit` with each name until it returns false. False when
// the list runs past the header.
template <typename Visit>
bool WalkModes(const uint8_t* image, uint32_t at, Visit visit) {
  // A list item is one non-zero byte, then a name and its NUL; a zero byte in the lead position
  // ends the list.
  while (at < kTsyePrinterHeaderSize && image[at] != 0) {
    const int length = TextLength(image, at + 1, kTsyePrinterHeaderSize);
    if (length < 0) return false;
    if (!visit(reinterpret_cast<const char*>(image + at + 1))) return true;
    // Steps over the lead byte, the name and the NUL: an item at 100 with a two-letter name puts
    // the next at 104.
    at += static_cast<uint32_t>(length) + 2;
  }
  return at < kTsyePrinterHeaderSize;
}

void CopyName(char* destination, const char* source) {
  const size_t length = strnlen(source, kPrinterNameBytes - 1);
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

}  // namespace

bool ReadPrinterHeader(const uint8_t* image, uint32_t length, PrinterHeader* header) {
  if (!image || length < kTsyePrinterHeaderSize) return false;
  const int name_length = TextLength(image, kTsyePrinterName, kTsyePrinterHeaderSize);
  if (name_length < 0) return false;
  // Filled locally, so the caller's header stays untouched when a check fails.
  PrinterHeader read = {};
  read.max_dots = Get16(image + kTsyePrinterMaxDots);
  read.rows_per_band = Get16(image + kTsyePrinterRowsPerBand);
  read.colour = Get16(image + kTsyePrinterColour);
  read.mode_list = Get16(image + kTsyePrinterModeList);
  read.name = reinterpret_cast<const char*>(image + kTsyePrinterName);
  if (read.rows_per_band == 0) return false;
  // Walking the list once here with a visitor that accepts everything proves its bounds, so later
  // walks need no error handling.
  if (read.mode_list != 0 && (read.mode_list >= kTsyePrinterHeaderSize ||
                              !WalkModes(image, read.mode_list, [](const char*) { return true; })))
    return false;
  *header = read;
  return true;
}

int PrinterModeNames(const uint8_t* image, uint32_t length, char (*names)[kPrinterNameBytes],
                     int capacity) {
  PrinterHeader header;
  // The visitor below copies before it compares with the capacity, so room for at least one name
  // must be certain here.
  if (capacity <= 0 || !ReadPrinterHeader(image, length, &header)) return 0;
  if (header.mode_list == 0) {
    CopyName(names[0], header.name);
    return 1;
  }
  int count = 0;
  WalkModes(image, header.mode_list, [&](const char* name) {
    CopyName(names[count++], name);
    return count < capacity;
  });
  return count;
}

PrinterModule* LoadPrinterModule(resources::ResourceHandle file, const TsyePrinterHost* host) {
  resources::ResourceEntry entry;
  if (!resources::FindNthResource(file, "PDRV", 0, &entry)) return nullptr;
  uint8_t magic[sizeof kPrinterMagic];
  if (entry.length < sizeof magic || !resources::ReadExact(magic, file, sizeof magic) ||
      std::memcmp(magic, kPrinterMagic, sizeof magic) != 0)
    return nullptr;
  auto* block = static_cast<uint8_t*>(farheap::Allocate(entry.length));
  if (!block) return nullptr;
  // The length is a 16-bit value of at least 8, so this neither wraps nor loses bits when narrowed
  // for the read.
  const uint32_t image_length = static_cast<uint32_t>(entry.length - sizeof magic);
  PrinterHeader header;
  if (!resources::ReadExact(block, file, static_cast<uint16_t>(image_length)) ||
      !ReadPrinterHeader(block, image_length, &header)) {
    farheap::Free(block);
    return nullptr;
  }
  // The segment words get the block's paragraph, as a far address would; the entries
  // themselves are reached through the record the shared object exports.
  const auto segment = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(block) >> 4);
  // Each pointer is four bytes, offset word first; only the word at +2 changes.
  for (int i = 0; i < kEntryPointers; ++i) Put16(block + 4 * i + 2, segment);
  if (header.mode_list != 0) Put16(block + kTsyePrinterModeList + 2, segment);

  uint32_t code_length = 0;
  // The accepted header guarantees that this subtraction cannot go below zero.
  const uint8_t* checked = CheckedModuleCode(block + kTsyePrinterHeaderSize,
                                             image_length - kTsyePrinterHeaderSize, &code_length);
  code_modules::Module* code = checked ? code_modules::Load(checked, code_length) : nullptr;
  // The exported symbol is a pointer variable, so the lookup gives its address and one more load
  // reaches the driver record.
  auto* exported = static_cast<const TsyePrinterDriver* const*>(
      code_modules::FindSymbol(code, TSYE_PRINTER_MODULE_SYMBOL));
  const TsyePrinterDriver* driver = exported ? *exported : nullptr;
  // A driver lacking one of the five entries is refused here, and a failed allocation gives null
  // too, so both share the cleanup below.
  auto* module =
      driver && driver->start && driver->rows && driver->finish && driver->end_page && driver->bind
          ? new (std::nothrow) PrinterModule{block, image_length, header, code, driver}
          : nullptr;
  if (!module) {
    code_modules::Unload(code);
    farheap::Free(block);
    return nullptr;
  }
  // Binding comes last, when nothing can fail any more, so a refused driver never receives the
  // host.
  driver->bind(host);
  return module;
}

PrinterModule* ReleasePrinterModule(PrinterModule* module) {
  if (!module) return nullptr;
  // From here on `driver` and `header.name` are dead, as they point into the code and the image.
  code_modules::Unload(module->code);
  farheap::Free(module->image);
  delete module;
  return nullptr;
}
