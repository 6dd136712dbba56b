// The Desk menu's help: a small hypertext browser over the "HELP" resources of TSYE.RES, one
// page a resource id, page 0 the index. A click on a link opens its page on top of the current
// one; Previous goes back one page, Index back to the index, Done closes help from any depth.
#pragma once

#include <cstdint>

// The menu command (Alt+H): opens the window, shows the index, closes the window.
bool ShowHelp();

// A HELP resource's data as the viewer reads it: the link count (bits 0..14, never more than
// the records the data holds), the 14-byte link records, and the text (up to its 0 byte or the
// data's end).
struct HelpPage {
  uint8_t* records;
  int link_count;
  const uint8_t* text;
  uint32_t text_bytes;
};
HelpPage ParseHelpPage(uint8_t* data, uint32_t length);
