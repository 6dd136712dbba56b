// The configurator's run: the start checks, the page selector, and the final save or abort.
#include "installer/installer.h"

#include <cstring>

#include "generated/config_offset.h"
#include "platform/console.h"
#include "platform/dos_files.h"

namespace installer {
namespace {

enum class Ending { kSave, kAbort };

// With the library open, which is opened only after TSYE.RES (and TSYE.RES stays open but for
// a failure to open it again after it was replaced).
bool PrintersPageOffered(const Installer& state) { return state.library && state.resources; }

// Draws the whole screen afresh on each pass, so the F2 line disappears if the printers page ended
// without TSYE.RES open.
void ShowPageSelector(const Installer& state) {
  console::SetAttribute(kNormal);
  console::Clear();
  ShowTitle("TSY 16", nullptr);
  struct Choice {
    int row;
    const char* key;
    const char* page;
    bool shown;
  };
  const Choice choices[] = {
      {10, " F1: ", "RUN TIME DEFAULTS ", true},
      {11, " F2: ", "EDIT PRINTERS", PrintersPageOffered(state)},
      {13, " F9: ", "ABORT", true},
      {14, "F10: ", "SAVE CONFIGURATION", true},
  };
  for (const Choice& choice : choices) {
    if (!choice.shown) continue;
    console::GotoXY(4, choice.row);
    console::SetAttribute(kKeyLabel);
    console::Puts(choice.key);
    console::SetAttribute(kNormal);
    console::Puts(choice.page);
  }
  ShowStatus("   Select an installation page");
}

// Only the settings block waits for F10 here. A driver chosen on the printers page has already
// been written to TSYE.RES by the time that page returns, so F9 drops the edited settings but not
// the driver.
Ending RunPageSelector(Installer* state) {
  for (;;) {
    ShowPageSelector(*state);
    switch (ReadKey()) {
      case kKeyF1:
        RunSettingsPage(state);
        break;
      case kKeyF2:
        // Repeats the test that hides the F2 line, since the key can be pressed even when its line
        // is not shown.
        if (PrintersPageOffered(*state)) RunPrintersPage(state);
        break;
      case kKeyF9:
        return Ending::kAbort;
      case kKeyF10:
        return Ending::kSave;
      default:
        break;
    }
  }
}

// The program file with the edited block, written beside it and moved over it when whole.
bool SaveBlock(const Installer& state) {
  // Filled in by CopyBeside; 13 bytes fit a name such as INSTAL00.$$$ with its terminating NUL.
  char copy_name[kTemporaryNameSize];
  if (!CopyBeside(state.program, static_cast<int32_t>(kConfigBlockOffset), state.block,
                  kConfigBlockSize, copy_name))
    return false;
  return MoveIntoPlace(copy_name, kProgramFile);
}

// Copes with a partly opened state: a resource handle of 0 means not open, and the printer list
// may be null. The reset at the end clears the closed handles.
void CloseFiles(Installer* state) {
  FreePrinterList(state);
  if (state->library) resources::CloseResourceFile(state->library);
  if (state->resources) resources::CloseResourceFile(state->resources);
  if (state->program > 0) dos::Close(state->program);
  *state = Installer();
}

}  // namespace

// Returns 1 when a start check or the save fails, and 0 after a good save or an abort.
int RunInstaller() {
  Installer state;
  console::SetAttribute(kNormal);
  state.program = dos::Open(kProgramFile, dos::kOpenReadWrite);
  if (state.program < 0) {
    console::Printf("Error locating %s.\r\n", kProgramFile);
    return 1;
  }
  bool read = dos::Seek(state.program, static_cast<int32_t>(kConfigBlockOffset), dos::kSeekSet) ==
                  kConfigBlockOffset &&
              dos::Read(state.program, state.block, kConfigBlockSize) == kConfigBlockSize;
  // The signature is checked in two steps to give different messages: the first 4 bytes tell
  // whether a settings block is there at all, the next 6 whether it is the version this
  // configurator edits.
  if (!read || std::memcmp(state.block, kConfigSignature, 4) != 0) {
    console::Printf("Error locating configuration block.\r\n");
    CloseFiles(&state);
    return 1;
  }
  if (std::memcmp(state.block + 4, kConfigSignature + 4, 6) != 0) {
    console::Printf("Incorrect installer version.\r\n");
    CloseFiles(&state);
    return 1;
  }

  // Neither resource file is required. Without them the settings page still works and only the
  // printers page is withheld. BuildPrinterList may also close the library and zero its handle
  // when it has no memory for the list.
  state.resources = resources::OpenResourceFile(kResourceFile);
  if (state.resources) {
    state.library = resources::OpenResourceFile(kLibraryFile);
    if (state.library) BuildPrinterList(&state);
  }
  ParkCursor();

  Ending ending = RunPageSelector(&state);
  // The short circuit keeps an abort from touching the program file.
  bool saved = ending == Ending::kSave && SaveBlock(state);
  console::SetAttribute(kNormal);
  console::Clear();
  console::GotoXY(1, 23);
  if (ending == Ending::kAbort) {
    console::Puts("Aborted");
  } else if (saved) {
    console::Printf("%s updated.\r\n", kProgramFile);
  } else {
    console::Printf("Update error - %s is corrupted.\r\n", kProgramFile);
  }
  CloseFiles(&state);
  return ending == Ending::kSave && !saved ? 1 : 0;
}

}  // namespace installer
