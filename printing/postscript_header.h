// The header of a PostScript job: the "PSHD" resource's text, a printf-style template, formatted
// with the job's six arguments. The template comes from a resource file, so its conversions are
// checked against the arguments before anything is formatted: the first three take whole numbers
// (d i u o x X c), the next two real numbers (f F e E g G a A, an 'l' before them allowed), the
// sixth a text (s); "%%" is a percent sign. Any other conversion, a '*' width or precision, a
// length modifier, more than six conversions, or a result that does not fit the buffer refuses
// the template.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kPostScriptHeaderBytes = 4096;

struct PostScriptArguments {
  int numbers[3];
  double sizes[2];
  const char* text;
};

// Formats `pattern` into `out` (`size` bytes with the NUL); false, with `out` empty, when the
// template is refused.
bool FormatPostScriptHeader(const char* pattern, const PostScriptArguments& arguments, char* out,
                            size_t size);
