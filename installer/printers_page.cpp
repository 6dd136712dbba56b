// The printers page: the drivers of the library TSYEPDR.RES, the one installed in TSYE.RES
// marked, and the chosen one installed as the "PDRV" entry of id 0. TSYE.RES is changed on a
// copy beside it that then takes its place, so a failure never loses the installed driver.
#include <cstdio>
#include <cstring>

#include "installer/installer.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/little_endian.h"

namespace installer {
namespace {

constexpr char kPrinterType[4] = {'P', 'D', 'R', 'V'};
constexpr char kPrinterMagic[8] = {'V', 'O', 'R', 'N', 'P', 'R', 'D', 'R'};
// The driver's name lies at offset 45 of the module image, after the 8-byte magic.
constexpr int kNameOffset = 8 + 45;
constexpr uint8_t kSelectedMark = 0xF0;
constexpr int kFirstRow = 3;
constexpr int kLastRow = console::kRows - 2;  // the list keeps clear of the status line
constexpr int kVisibleRows = kLastRow - kFirstRow + 1;

// The driver name in an entry's data, cut to the list's length and to the data.
void NameInData(const uint8_t* data, uint16_t length, char name[kPrinterNameLength + 1]) {
  int size = 0;
  for (int at = kNameOffset; at < length && size < kPrinterNameLength && data[at]; ++at)
    name[size++] = static_cast<char>(data[at]);
  name[size] = '\0';
}

int AddPrinter(const resources::ResourceEntry& entry, resources::ResourceHandle handle, uint16_t,
               void* context) {
  auto* state = static_cast<Installer*>(context);
  if (std::memcmp(entry.type, kPrinterType, 4) != 0 || entry.length < sizeof kPrinterMagic)
    return 1;
  uint8_t head[kNameOffset + kPrinterNameLength] = {};
  uint16_t wanted = entry.length < sizeof head ? entry.length : static_cast<uint16_t>(sizeof head);
  if (!resources::ReadExact(head, handle, wanted)) return 0;
  if (std::memcmp(head, kPrinterMagic, sizeof kPrinterMagic) != 0) return 1;
  PrinterRecord& record = state->printers[state->printer_count++];
  record.zero = 0;
  record.id = entry.id;
  NameInData(head, wanted, record.name);
  return 1;
}

bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

// The list record of the driver installed in TSYE.RES (its magic is not checked); 0, "None",
// when there is none or no record has its name.
int InstalledRecord(const Installer& state) {
  uint16_t length = 0;
  auto* data = static_cast<uint8_t*>(
      resources::LoadResource(kPrinterType, resources::kFirstOfType, state.resources, &length));
  if (!data) return 0;
  char name[kPrinterNameLength + 1];
  NameInData(data, length, name);
  farheap::Free(data);
  for (int i = 0; i < state.printer_count; ++i)
    if (SameNameIgnoringCase(state.printers[i].name, name)) return i;
  return 0;
}

void ShowRecord(const Installer& state, int index, int top, int selected, int cursor) {
  console::GotoXY(4, kFirstRow + index - top);
  console::SetAttribute(index == cursor ? kHighlight : kNormal);
  console::Printf("%c %-30.30s", index == selected ? kSelectedMark : ' ',
                  state.printers[index].name);
  console::SetAttribute(kNormal);
}

void ShowList(const Installer& state, int top, int selected, int cursor) {
  for (int row = 0; row < kVisibleRows; ++row) {
    int index = top + row;
    if (index < state.printer_count) {
      ShowRecord(state, index, top, selected, cursor);
    } else {
      console::GotoXY(1, kFirstRow + row);
      console::ClearToEndOfLine();
    }
  }
  ParkCursor();
}

// The entry of `id` in the library, read whole; the error text when it cannot be had.
uint8_t* ReadNewDriver(const Installer& state, uint32_t id, uint16_t* length, const char** error) {
  resources::ResourceEntry entry;
  if (!resources::FindResource(state.library, kPrinterType, id, &entry)) {
    *error = " Error finding new resource for %s";
    return nullptr;
  }
  auto* data = static_cast<uint8_t*>(farheap::Allocate(entry.length ? entry.length : 1));
  if (!data) {
    *error = " Memory allocation error";
    return nullptr;
  }
  if (!resources::ReadExact(data, state.library, entry.length)) {
    farheap::Free(data);
    *error = " Error getting new resource for %s";
    return nullptr;
  }
  *length = entry.length;
  return data;
}

// Builds the changed TSYE.RES beside it: the installed driver deleted, the chosen one added as
// id 0. Null on success, else the error text.
const char* ChangeCopy(const Installer& state, const char* copy_name, uint32_t id) {
  const char* kWriteError = " Error writing new resource to %s";
  resources::ResourceHandle copy = resources::OpenResourceFile(copy_name);
  if (!copy) return kWriteError;
  const char* error = nullptr;
  resources::ResourceEntry installed;
  if (resources::FindNthResource(copy, kPrinterType, 0, &installed) &&
      !resources::DeleteResource(copy, installed))
    error = kWriteError;
  if (!error && id != kNoPrinterId) {
    uint16_t length = 0;
    uint8_t* data = ReadNewDriver(state, id, &length, &error);
    if (data) {
      if (!resources::AddResource(copy, kPrinterType, 0, length, data)) error = kWriteError;
      farheap::Free(data);
    }
  }
  resources::CloseResourceFile(copy);
  return error;
}

void Apply(Installer* state, int selected) {
  ShowStatus(" Wait...");
  uint32_t id =
      selected > 0 && selected < state->printer_count ? state->printers[selected].id : kNoPrinterId;
  const char* error = " Error writing new resource to %s";
  char copy_name[kTemporaryNameSize];
  if (CopyBeside(state->resources, 0, nullptr, 0, copy_name)) {
    error = ChangeCopy(*state, copy_name, id);
    if (error) {
      dos::Delete(copy_name);
    } else {
      resources::CloseResourceFile(state->resources);
      state->resources = 0;
      if (!MoveIntoPlace(copy_name, kResourceFile)) error = " Error writing new resource to %s";
      state->resources = resources::OpenResourceFile(kResourceFile);
    }
  }
  if (error) {
    char text[96];
    std::snprintf(text, sizeof text, error, kResourceFile);
    ShowErrorAndWait(text);
  }
}

}  // namespace

void BuildPrinterList(Installer* state) {
  state->printers = nullptr;
  state->printer_count = 0;
  uint8_t header[resources::kHeaderSize];
  if (dos::Seek(state->library, 0, dos::kSeekSet) != 0 ||
      !resources::ReadExact(header, state->library, resources::kHeaderSize))
    return;
  uint16_t count = Get16(header + 73);
  if (count == 0) return;
  state->printers = static_cast<PrinterRecord*>(farheap::AllocateZeroed(
      static_cast<uint32_t>(count) + 1, static_cast<uint32_t>(sizeof(PrinterRecord))));
  if (!state->printers) {
    resources::CloseResourceFile(state->library);
    state->library = 0;
    return;
  }
  state->printers[0] = PrinterRecord{0, kNoPrinterId, "None"};
  state->printer_count = 1;
  // A walk cut short by a damaged file keeps the drivers found before the damage.
  resources::EnumerateResources(state->library, AddPrinter, state);
}

void FreePrinterList(Installer* state) {
  farheap::Free(state->printers);
  state->printers = nullptr;
  state->printer_count = 0;
}

void RunPrintersPage(Installer* state) {
  console::SetAttribute(kNormal);
  console::Clear();
  ShowTitle("TSY 16", nullptr);
  ShowStatus(" Wait...");
  int selected = InstalledRecord(*state);
  ShowStatus(
      "   \x17 to move, \x11\xC4\xD9 to select, "
      "F9 to abort, F10 to use this selection");
  int cursor = selected;
  int top = 0;
  for (;;) {
    if (cursor < top) top = cursor;
    if (cursor >= top + kVisibleRows) top = cursor - kVisibleRows + 1;
    ShowList(*state, top, selected, cursor);
    int key = ReadKey();
    int count = state->printer_count;
    switch (key) {
      case kKeyUp:
        if (count > 0) cursor = (cursor + count - 1) % count;
        break;
      case kKeyDown:
        if (count > 0) cursor = (cursor + 1) % count;
        break;
      case kKeyEnter:
        if (count > 0) selected = cursor;
        break;
      case kKeyF9:
        return;
      case kKeyF10:
        Apply(state, selected);
        return;
      default:
        break;
    }
  }
}

}  // namespace installer
