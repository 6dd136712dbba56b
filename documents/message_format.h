// Message-table texts with conversions ("%s", "%u", "%lu", "%4.4u", ...) filled in from texts
// the caller has formatted already. A slot may be replaced by a resource, so its conversions
// are never handed to printf: each one, whatever its letter, width or precision, takes the
// next of the given texts (or nothing once they run out); "%%" gives "%".
#pragma once

#include <cstddef>

void FormatMessage(char* out, size_t size, const char* pattern, const char* const* texts,
                   int count);
