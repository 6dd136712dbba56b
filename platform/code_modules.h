// Code modules: a shared object handed over as bytes in memory (a format driver's unscrambled
// body) made callable without a file: the bytes go into an anonymous memory file that the
// dynamic loader maps, and the file's descriptor is closed at once, so nothing is left on disk or
// open once the load returns.
#pragma once

#include <cstddef>

namespace code_modules {

struct Module;  // opaque

// Loads the shared object `image` holds (all its dependencies must already be loadable by the
// program); null when it cannot be loaded.
Module* Load(const void* image, size_t size);
// The address of an exported symbol, or null.
void* FindSymbol(Module* module, const char* name);
// Unloads the module; null is ignored. Returns null for the caller's reference.
Module* Unload(Module* module);

}  // namespace code_modules
