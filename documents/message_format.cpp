/*
 * Copies a pattern into a bounded buffer in one pass, measuring each conversion only to step over
 * it and put the next text there.
 */
#include "documents/message_format.h"

#include <cstring>

namespace {

// strchr also finds the terminator, so without the first test a pattern ending in "%4" would be
// read past its end.
bool ConversionLetter(char c) { return c != '\0' && std::strchr("sudixXc", c) != nullptr; }

// The length of the conversion starting at pattern[0] == '%', or 0 when it is not one.
size_t ConversionLength(const char* pattern) {
  size_t n = 1;
  while (pattern[n] && std::strchr("-+ #0", pattern[n])) ++n;
  while (pattern[n] >= '0' && pattern[n] <= '9') ++n;
  if (pattern[n] == '.') {
    ++n;
    while (pattern[n] >= '0' && pattern[n] <= '9') ++n;
  }
  while (pattern[n] == 'l' || pattern[n] == 'h') ++n;
  return ConversionLetter(pattern[n]) ? n + 1 : 0;
}

}  // namespace

void FormatMessage(char* out, size_t size, const char* pattern, const char* const* texts,
                   int count) {
  if (size == 0) return;
  size_t n = 0;
  int next = 0;
  auto put = [&](char c) {
    // Drops what does not fit, keeping one byte for the terminator.
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = pattern ? pattern : ""; *p;) {
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      p += 2;
      continue;
    }
    size_t length = p[0] == '%' ? ConversionLength(p) : 0;
    if (length == 0) {
      put(*p++);
      continue;
    }
    if (next < count && texts[next])
      for (const char* t = texts[next]; *t; ++t) put(*t);
    // A null text still uses up its turn, so later conversions keep theirs.
    ++next;
    p += length;
  }
  out[n] = '\0';
}
