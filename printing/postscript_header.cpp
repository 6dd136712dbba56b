/*
 * Expands a printf-style template one conversion at a time, so that no unchecked conversion
 * reaches snprintf. Literal characters are copied directly; each conversion is cut out into a
 * small string of its own, matched against the kind its position demands, and formatted at the end
 * of the output so far. A template may use fewer than six conversions, and the remaining arguments
 * are then ignored. Any refusal empties the output, even after part of it was written.
 */
#include "printing/postscript_header.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kArguments = 6;
constexpr size_t kPieceBytes = 32;

enum class Kind { kNumber, kSize, kText };

Kind KindOf(int index) {
  if (index < 3) return Kind::kNumber;
  return index < 5 ? Kind::kSize : Kind::kText;
}

bool Accepts(Kind kind, char conversion, bool long_modifier) {
  switch (kind) {
    case Kind::kNumber:
      return !long_modifier && std::strchr("diuoxXc", conversion);
    case Kind::kSize:
      return std::strchr("fFeEgGaA", conversion);
    case Kind::kText:
      return !long_modifier && conversion == 's';
  }
  return false;
}

}  // namespace

bool FormatPostScriptHeader(const char* pattern, const PostScriptArguments& arguments, char* out,
                            size_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  size_t at = 0;
  int used = 0;
  auto refuse = [&] {
    out[0] = '\0';
    return false;
  };
  for (const char* p = pattern; *p;) {
    if (*p != '%') {
      // Keeps one byte for the final NUL, so at stays below size throughout.
      if (at + 1 >= size) return refuse();
      out[at++] = *p++;
      continue;
    }
    if (p[1] == '%') {
      if (at + 1 >= size) return refuse();
      out[at++] = '%';
      p += 2;
      continue;
    }
    // One conversion: flags, width, precision, an optional 'l', the conversion character.
    const char* start = p++;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    const bool long_modifier = *p == 'l';
    if (long_modifier) ++p;
    const char conversion = *p;
    // The NUL test has to come before Accepts, because strchr also finds the terminator of its
    // string and would accept a template that ends after '%'.
    if (conversion == '\0' || used >= kArguments ||
        !Accepts(KindOf(used), conversion, long_modifier))
      return refuse();
    ++p;
    const size_t piece_length = static_cast<size_t>(p - start);
    if (piece_length >= kPieceBytes) return refuse();
    char piece[kPieceBytes];
    std::memcpy(piece, start, piece_length);
    piece[piece_length] = '\0';
    const size_t room = size - at;
    int written = 0;
    switch (KindOf(used)) {
      case Kind::kNumber:
        written = std::snprintf(out + at, room, piece, arguments.numbers[used]);
        break;
      case Kind::kSize:
        written = std::snprintf(out + at, room, piece, arguments.sizes[used - 3]);
        break;
      case Kind::kText:
        written = std::snprintf(out + at, room, piece, arguments.text ? arguments.text : "");
        break;
    }
    // snprintf returns the length it needed without the NUL: "12345" in a room of 5 returns 5 and
    // has lost its last character, so equality is a refusal too.
    if (written < 0 || static_cast<size_t>(written) >= room) return refuse();
    at += static_cast<size_t>(written);
    ++used;
  }
  out[at] = '\0';
  return true;
}
