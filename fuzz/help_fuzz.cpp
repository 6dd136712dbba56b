// A HELP resource as the fuzzer makes it: reading its links and text and laying the page out
// must never read outside the data, however its count, records and text lie.
#include <cstdint>
#include <vector>

#include "desk/help_layout.h"
#include "desk/help_viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65535) return 0;
  std::vector<uint8_t> page(data, data + size);  // exactly the resource's length
  const HelpPage parsed = ParseHelpPage(page.data(), static_cast<uint32_t>(page.size()));
  if (!parsed.text) return 0;
  int links = 0;
  help_layout::Lay(parsed.text, parsed.text_bytes, 76, 268, [&](const help_layout::Word& word) {
    if (word.link && parsed.link_count > 0) {
      uint8_t* record = parsed.records + 14 * links;
      record[6] = static_cast<uint8_t>(word.column);
      if (links < parsed.link_count - 1) ++links;
    }
  });
  return 0;
}
