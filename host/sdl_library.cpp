#include "host/sdl_library.h"

#include <dlfcn.h>

namespace front_ends {

SdlLibrary sdl;

namespace {

void* library = nullptr;
bool tried = false;
bool loaded = false;
std::string load_error;

}  // namespace

bool LoadSdl(std::string* error) {
  if (!tried) {
    tried = true;
    for (const char* name : {"libSDL2-2.0.so.0", "libSDL2.so"}) {
      library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library) break;
    }
    if (!library) {
      load_error = "the SDL2 library (libSDL2-2.0.so.0) cannot be loaded";
    } else {
      loaded = true;
#define TSYE_SDL_RESOLVE(name)                                                         \
  sdl.name = reinterpret_cast<decltype(sdl.name)>(dlsym(library, "SDL_" #name));       \
  if (!sdl.name && loaded) {                                                           \
    loaded = false;                                                                    \
    load_error = "the SDL2 library has no SDL_" #name " (a version older than 2.0.5)"; \
  }
      TSYE_SDL_FUNCTIONS(TSYE_SDL_RESOLVE)
#undef TSYE_SDL_RESOLVE
    }
  }
  if (!loaded && error) *error = load_error;
  return loaded;
}

bool SetX11ConnectionLossHandler(int (*handler)(void* display)) {
  // Only the copy SDL already loaded: a handle to it, never a second load.
  static void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!x11) return false;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"));
  if (!set) return false;
  set(handler);
  return true;
}

}  // namespace front_ends
