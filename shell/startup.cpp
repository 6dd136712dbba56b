/*
 * Brings the paint program up, runs it and takes it down again. TsyeMain opens the resource file
 * and checks for a mouse and a graphics driver while the screen is still in text mode, so that a
 * failure can be printed and ended with status 1. It then switches to graphics, adds the fixed
 * menus, scans the resources and builds the menus that depend on them. MainLoop polls keys, wheel
 * and mouse until g_running is zero, and DispatchPress routes a button press by what lies under
 * it. The steps share g_config, g_main_window and g_tool_icons.
 */
#include "shell/startup.h"

#include <cstring>

#include "brushes/brush_set.h"
#include "canvas/canvas.h"
#include "canvas/selection.h"
#include "canvas/tool_palette.h"
#include "colour/colour_menu.h"
#include "desk/about.h"
#include "desk/fixed_menus.h"
#include "documents/document.h"
#include "documents/save_screen.h"
#include "drivers/format_driver.h"
#include "edit/clipboard.h"
#include "imagestore/image_store.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/farheap.h"
#include "platform/graphics.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/processor.h"
#include "platform/timer.h"
#include "platform/video_bios.h"
#include "shell/config_block.h"
#include "shell/options.h"
#include "shell/program_state.h"
#include "shell/resource_scan.h"
#include "text/fonts.h"
#include "text/text_tool.h"
#include "ui/alerts.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/interface_colours.h"
#include "ui/menu.h"
#include "ui/scroll_bars.h"
#include "ui/window.h"

namespace {

constexpr char kResourceFileName[] = "TSYE.RES";

// Messages before graphics mode are plain text lines.
void PrintLine(uint16_t slot) {
  console::Puts(MessageText(slot));
  console::Puts("\n");
}

bool IgnoreCtrlBreak() { return true; }

// Alt+1 saves the screen wherever keys are read; every other key passes.
uint16_t ShellKeyFilter(uint16_t key) {
  if (key == 0x7800) {
    SaveScreen();
    return 0;
  }
  return key;
}

// Loads a grey ramp. The DAC takes 6-bit levels, so entry i gets 4 * i: entry 15 is 240 >> 2 = 60
// of 63. The palette registers are set one to one because the BIOS defaults send some colours to
// other DAC entries.
void LoadStartupPalette() {
  for (int i = 0; i < 16; ++i) {
    uint8_t grey = static_cast<uint8_t>(16 * i);
    video_bios::SetDacRegister(i, grey >> 2, grey >> 2, grey >> 2);
    video_bios::SetPaletteRegister(i, static_cast<uint8_t>(i));
  }
}

void SetDirectories() {
  char cwd[kDirectorySize] = "";
  if (!dos::GetCwd(cwd, kDirectorySize - 1)) cwd[0] = '\0';
  size_t length = std::strlen(cwd);
  if (length == 0 || cwd[length - 1] != '\\') {
    cwd[length] = '\\';
    cwd[length + 1] = '\0';
  }
  std::memcpy(g_picture_directory, cwd, kDirectorySize);
  std::memcpy(g_utility_directory, cwd, kDirectorySize);
}

void ReadAwayKeys() {
  while (keyboard::KeyWaiting()) keyboard::ReadBiosKey();
}

// A file name on the command line wins over the configured start-up function. Values other than 1
// to 3 start with no document.
void RunFirstAction(int argc, char** argv) {
  if (const char* name = CommandLineFileName(argc, argv)) {
    OpenNamedFile(name);
    return;
  }
  switch (g_config.startup_function) {
    case 1:
      NewDocument();
      break;
    case 2:
      OpenDocument();
      break;
    case 3:
      AboutBox();
      break;
    default:
      break;
  }
}

// One press on the main window, handed to exactly one owner.
void DispatchPress(Point point, uint16_t buttons) {
  uint16_t flags = HitTest(point, &g_main_window);
  if (flags & kHitMenuBar) {
    TrackMenu(point);
  } else if (flags & kHitIcon) {
    Control* icon = FindIcon(&g_main_window, point);
    ClickIcon(icon);
    int tool = PaletteIconIndex(icon);
    // An icon outside the tool palette gives a negative index and leaves the current tool alone.
    if (tool >= 0) SelectTool(tool);
  } else if (flags & (kHitVerticalScrollBar | kHitHorizontalScrollBar)) {
    // RedrawCanvas repaints from the picture and would lose drawing that exists only on the
    // screen. The text and the floating selection are settled before the pending test, so what
    // they leave pending is stored too.
    EndTextEntry();
    if (FloatingSelectionExists()) DropFloatingSelection();
    if (CanvasPendingDrawing()) StoreCanvas();
    Control* bar = FindScrollBar(&g_main_window, point);
    if (!bar) return;
    TrackScrollBar(bar, point);
    bool canvas_bar =
        (flags & kHitVerticalScrollBar) ? bar == CanvasVerticalBar() : bar == CanvasHorizontalBar();
    if (canvas_bar) RedrawCanvas();
  } else if (PointInRect(point, CanvasPressArea())) {
    RunTool(point, buttons);
    g_modified = -1;
    Point released;
    // Waits for the button to come up; otherwise the next turn of MainLoop would take the same
    // press as a new one.
    while (PollMouse(&released) != 0) {
    }
  } else {
    Beep();
  }
}

// The mouse wheel: the canvas scrolls one arrow step per notch, with Shift along the
// horizontal bar, after what any scrolling stores first.
void WheelOverCanvas(int notches) {
  if (!g_document_open || notches == 0) return;
  const bool horizontal = (keyboard::ShiftState() & 0x03) != 0;
  // With no step to scroll, the text entry and the floating selection stay as they are.
  if (CanvasWheelSteps(notches, horizontal) == 0) return;
  EndTextEntry();
  if (FloatingSelectionExists()) DropFloatingSelection();
  if (CanvasPendingDrawing()) StoreCanvas();
  ScrollCanvasByWheel(notches, horizontal);
}

// An ordinary key that neither the selection, the hot keys nor a text entry took would wait at
// the head of the buffer, in front of every hot key, until some dialog took it as its answer:
// it is read away. Extended keys the hot keys have already read.
void DropStrayKey() {
  if (KeyWaiting() && (PeekKey() & 0xFF) != 0) ReadKey();
}

void MainLoop() {
  while (g_running) {
    ShowDocumentTitle();
    // The window's close button: the program's own Quit. A request made while its question
    // was up has had its answer.
    if (TakeCloseRequest()) {
      QuitProgram();
      TakeCloseRequest();
      continue;
    }
    NudgeFloatingSelection();
    MenuHotKeys();
    if (!TextToolKey()) DropStrayKey();
    Point point;
    uint16_t buttons = PollMouse(&point);
    WheelOverCanvas(WheelNotches());
    if (buttons == 0) continue;
    DispatchPress(point, buttons);
  }
}

}  // namespace

// Tests from the oldest class upwards, since the later tests rely on flags that older processors
// lack. An 8086 pushes SP already decremented, a 286 in real mode cannot set the nested task flag,
// and a 386 cannot toggle alignment check.
int DetectProcessor() {
  if (processor::PushStoresDecrementedStackPointer()) return 86;
  if (!processor::CanSetNestedTaskFlag()) return 286;
  if (!processor::CanToggleAlignmentCheckFlag()) return 386;
  return 486;
}

void ShutDown() {
  HidePointer();
  closegraph();
  ReadAwayKeys();
  console::Clear();
  ReleaseDocumentPicture();
  ReleaseFloatingSelection();
  ReleaseClipboard();
}

int TsyeMain(int argc, char** argv) {
  g_config.processor = static_cast<uint16_t>(DetectProcessor());
  console::Clear();
  std::memcpy(g_brush_set.shapes, kBuiltInBrushSet, kBrushSetBytes);
  // A pointer still null after the resource scan marks a missing icon.
  for (uint8_t*& icon : g_tool_icons) icon = nullptr;

  char resource_name[sizeof g_config.resource_path + sizeof kResourceFileName];
  // Bounded in case the path fills its field without a terminator. No separator is added, so a
  // directory stored here must end in its own.
  size_t path_length = strnlen(g_config.resource_path, sizeof g_config.resource_path - 1);
  std::memcpy(resource_name, g_config.resource_path, path_length);
  std::memcpy(resource_name + path_length, kResourceFileName, sizeof kResourceFileName);
  g_resource_file = resources::OpenResourceFileForReading(resource_name);
  if (!g_resource_file) {
    PrintLine(kMessageResourceFile);
    return 1;
  }

  ApplyOptions(argc, argv);
  ChooseBackend(g_config.image_memory, g_config.conventional_reserve_kb);

  if (ResetMouse() == 0) {
    PrintLine(kMessageNoMouse);
    return 1;
  }
  int driver = registerbgidriver(kEgaVgaDriver);
  int mode = 0;
  if (driver >= 0) detectgraph(&driver, &mode);
  // One test covers both failures: registerbgidriver returns a negative number, and detectgraph
  // sets the driver negative when it finds no usable hardware.
  if (driver < 0) {
    PrintLine(kMessageNoGraphics);
    return 1;
  }
  initgraph(&driver, &mode, "");
  if (graphresult() < 0) {
    PrintLine(kMessageNoGraphics);
    return 1;
  }

  LoadStartupPalette();
  SetInterfaceColours(15, 0, 7, 12, 3);
  setcolor(g_interface_colours[kPaper]);
  SetMouseRange(0, 1, static_cast<int16_t>(getmaxx() + 1 - 8),
                static_cast<int16_t>(getmaxy() + 1 - 8));
  timer::Delay(1);
  video_bios::SetCursorPosition(0, 31, 0);
  dos::SetCtrlBreakHandler(IgnoreCtrlBreak);

  ShowPointer();
  FillDesktop(g_interface_colours[kMidGrey]);
  InitMainWindow();
  SetArrowPointer();
  SetKeyFilter(nullptr);
  InitMenuBar();
  SetMenuStyle(g_config.menu_type);
  SetKeyFilter(ShellKeyFilter);
  for (Menu* menu : kFixedMenus) AddMenu(menu);

  ScanResources(g_resource_file);
  // These menus are built after the scan, which brings in the fonts and the menu texts.
  BuildFontsMenu();
  BuildTextMenu();
  BuildColourMenu();
  BuildToolsMenu();

  DrawMenuBar();
  FillDesktop(g_interface_colours[kMidGrey]);

  for (uint8_t* icon : g_tool_icons) {
    if (icon) continue;
    // The alert needs the graphics screen, so it comes before closegraph.
    ShowError(kTsyeDamagedResourceFile);
    HidePointer();
    closegraph();
    ReadAwayKeys();
    console::Clear();
    return 1;
  }

  SetDirectories();
  // Set before the first action, so that an action which clears it keeps MainLoop from running.
  g_running = 1;
  RunFirstAction(argc, argv);
  MainLoop();
  ShutDown();
  return 0;
}
