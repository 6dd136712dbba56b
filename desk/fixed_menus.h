// The four menus that are static data of the program: Desk, File, Edit and Extra. Their marks
// are switched at run time by the commands' owners (a picture being opened enables the picture
// commands, a selection enables Cut and Copy, ...).
#pragma once

#include "ui/menu.h"

extern Menu g_desk_menu;
extern Menu g_file_menu;
extern Menu g_edit_menu;
extern Menu g_extra_menu;

constexpr int kFixedMenuCount = 4;
// In bar order; MENU resources 0..3 replace their texts in this order.
extern Menu* const kFixedMenus[kFixedMenuCount];

// Item indices.
enum DeskItem { kDeskClipboard = 0, kDeskSaveScreen = 1, kDeskHelp = 2, kDeskAbout = 4 };
enum FileItem {
  kFileNew = 0,
  kFileOpen = 1,
  kFileClose = 2,
  kFileSave = 3,
  kFileSaveAs = 4,
  kFilePrint = 6,
  kFileGetInfo = 7,
  kFileType = 8,
  kFileQuit = 10,
};
enum EditItem {
  kEditCut = 0,
  kEditCopy = 1,
  kEditPaste = 2,
  kEditClear = 3,
  kEditInvert = 5,
  kEditFlipVertical = 6,
  kEditFlipHorizontal = 7,
  kEditRotate90 = 8,
  kEditRotate180 = 9,
  kEditRotate270 = 10,
  kEditScale = 12,
  kEditSmudge = 13,
};
enum ExtraItem {
  kExtraGradient = 0,
  kExtraSetPalette = 1,
  kExtraGrid = 2,
  kExtraGridSetup = 3,
  kExtraNoLine = 5,  // 5..11: no line, 1, 3, 5, 7, 9 and 11 pt lines
  kExtraLastLine = 11,
  kExtraFullScreen = 13,
  kExtraSetBrush = 14,
};
