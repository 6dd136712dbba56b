// The help compiler: turns the help pages written in assets/help into "HELP" resources.
//
//   helpc OUTPUT_DIR PAGE_FILE...
//
// A page file is named NN_name.txt: NN is the page id (0 is the index), name is what links
// call the page. Its text is UTF-8, one row of the help window a line (at most 73 characters as
// shown, so that the viewer's word wrap never breaks it), blank lines empty rows;
// {visible text|name} is a link to the page called name.
// Characters become code page 437 codes. The build stops when a page links to a page that does
// not exist, has a character the code page lacks, or does not fit into the help window's text
// area (pages do not scroll), laid out exactly as the viewer lays it out.
//
// Each page becomes OUTPUT_DIR/NN.hlp: a 16-bit link count, one 14-byte record per link (four
// unused bytes, the target id, a zero rectangle the viewer fills in when it draws the link),
// and the text ended by a 0 byte. OUTPUT_DIR/manifest.txt lists them for the resource compiler.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "desk/help_layout.h"
#include "platform/code_page_437.h"

namespace {

// The text area of the help window, as the viewer has it.
constexpr int kColumns = (624 - 16) / 8;
constexpr int kAreaHeight = 308 - 40;

struct Page {
  int id = 0;
  std::string name;
  std::string path;
  std::string source;
};

struct Link {
  std::string target;
  int line;
};

bool Fail(const std::string& message) {
  std::fprintf(stderr, "helpc: %s\n", message.c_str());
  return false;
}
int Error(const std::string& message) {
  Fail(message);
  return 1;
}

// The page's text in code page 437 with its line ends and link marks, and its links in order.
bool Compile(const Page& page, std::vector<uint8_t>* text, std::vector<Link>* links) {
  std::istringstream in(page.source);
  std::string line;
  int number = 0;
  constexpr size_t kLongestRow = 73;
  const auto emit = [&](uint8_t c) { text->push_back(c); };
  while (std::getline(in, line)) {
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const std::string where = page.path + ":" + std::to_string(number) + ": ";
    if (number > 1) text->push_back(help_layout::kLineEnd);
    const size_t row_start = text->size();
    for (size_t at = 0; at < line.size();) {
      if (line[at] == '{') {
        const size_t bar = line.find('|', at), close = line.find('}', at);
        if (bar == std::string::npos || close == std::string::npos || bar > close) {
          return Fail(where + "a link is written {visible text|page}");
        }
        const std::string shown = line.substr(at + 1, bar - at - 1);
        if (shown.empty() || shown.size() > help_layout::kWordBytes) {
          return Fail(where + "a link's text has 1 to 48 characters");
        }
        emit(help_layout::kLinkMark);
        for (char c : shown) emit(static_cast<uint8_t>(c));
        emit(help_layout::kLinkMark);
        links->push_back({line.substr(bar + 1, close - bar - 1), number});
        at = close + 1;
        continue;
      }
      uint32_t character = 0;
      const size_t start = at;
      if (!cp437::NextUtf8Character(line, &at, &character)) {
        return Fail(where + "not UTF-8");
      }
      const int code = cp437::FromUnicode(character);
      if (code < 0) {
        return Fail(where + "\"" + line.substr(start, at - start) + "\" is not in code page 437");
      }
      emit(static_cast<uint8_t>(code));
    }
    size_t shown = 0;
    for (size_t i = row_start; i < text->size(); ++i) shown += (*text)[i] != help_layout::kLinkMark;
    if (shown > kLongestRow) {
      return Fail(where + "longer than the " + std::to_string(kLongestRow) +
                  " characters of a row");
    }
  }
  emit(0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: helpc OUTPUT_DIR PAGE_FILE...\n");
    return 2;
  }
  const fs::path output = argv[1];
  std::vector<Page> pages;
  std::map<std::string, int> ids;
  for (int i = 2; i < argc; ++i) {
    Page page;
    page.path = argv[i];
    const std::string stem = fs::path(page.path).stem().string();
    const size_t underscore = stem.find('_');
    char* end = nullptr;
    const long id = std::strtol(stem.c_str(), &end, 10);
    if (underscore == std::string::npos || end != stem.c_str() + underscore || id < 0 ||
        id > 0x7FFF) {
      return Error(page.path + ": a page file is named NN_name.txt");
    }
    page.id = static_cast<int>(id);
    page.name = stem.substr(underscore + 1);
    std::ifstream in(page.path, std::ios::binary);
    if (!in) return Error(page.path + ": cannot be read");
    page.source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (ids.count(page.name) ||
        std::any_of(pages.begin(), pages.end(), [&](const Page& p) { return p.id == page.id; })) {
      return Error(page.path + ": another page has this id or name");
    }
    ids[page.name] = page.id;
    pages.push_back(page);
  }
  if (!ids.count("index") || ids["index"] != 0) {
    return Error("the index is page 0, 00_index.txt");
  }
  std::string manifest = "# HELP entries made by helpc: TYPE ID SOURCE CONVERTER\n";
  for (const Page& page : pages) {
    std::vector<uint8_t> text;
    std::vector<Link> links;
    if (!Compile(page, &text, &links)) return 1;
    std::vector<uint8_t> data = {static_cast<uint8_t>(links.size()),
                                 static_cast<uint8_t>(links.size() >> 8)};
    for (const Link& link : links) {
      const auto target = ids.find(link.target);
      if (target == ids.end()) {
        return Error(page.path + ":" + std::to_string(link.line) + ": no page is called \"" +
                     link.target + "\"");
      }
      const uint8_t record[14] = {0,
                                  0,
                                  0,
                                  0,
                                  static_cast<uint8_t>(target->second),
                                  static_cast<uint8_t>(target->second >> 8)};
      data.insert(data.end(), record, record + 14);
    }
    int rows = 0;
    const bool fits = help_layout::Lay(
        text.data(), text.size(), kColumns, kAreaHeight,
        [&](const help_layout::Word& word) { rows = std::max(rows, word.row + 1); });
    if (!fits) {
      return Error(page.path + ": the page does not fit the help window (" +
                   std::to_string((kAreaHeight - 1) / help_layout::kRowHeight + 1) + " rows of " +
                   std::to_string(kColumns - 1) + " characters)");
    }
    data.insert(data.end(), text.begin(), text.end());
    if (data.size() > 0xFFFF) return Error(page.path + ": longer than a resource can be");
    char file[16];
    std::snprintf(file, sizeof file, "%02d.hlp", page.id);
    std::ofstream out(output / file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out) return Error((output / file).string() + ": cannot be written");
    manifest += "HELP " + std::to_string(page.id) + " " + file + " raw\n";
  }
  std::ofstream out(output / "manifest.txt", std::ios::trunc);
  out << manifest;
  return out ? 0 : 1;
}
