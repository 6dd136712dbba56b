/*
 * Binds SDL2 at run time and reaches past it into libX11. LoadSdl fills the shared table `sdl`
 * through dlsym and remembers the outcome. The X11 functions look up their symbols at each call
 * and return false when a library or symbol is absent, so LoadSdl and SDL's X11 video start have
 * to come first.
 */
#include "host/sdl_library.h"

#include <SDL_syswm.h>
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
    // Set before the attempt, so a failure is final too: later calls repeat the same answer and
    // message.
    tried = true;
    for (const char* name : {"libSDL2-2.0.so.0", "libSDL2.so"}) {
      library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library) break;
    }
    if (!library) {
      load_error = "the SDL2 library (libSDL2-2.0.so.0) cannot be loaded";
    } else {
      loaded = true;
// Clearing `loaded` at the first missing name keeps that name in the message; the names after it
// are still resolved.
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

namespace {

// Only the copy SDL already loaded: a handle to it, never a second load.
void* LoadedX11() {
  // The first call's result is kept, null included, so that call must come after SDL has loaded
  // libX11.
  static void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  return x11;
}

}  // namespace

bool SetX11ConnectionLossHandler(int (*handler)(void* display)) {
  void* x11 = LoadedX11();
  if (!x11) return false;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"));
  if (!set) return false;
  set(handler);
  return true;
}

bool SendX11ButtonRelease(SDL_Window* window, int button) {
  void* x11 = LoadedX11();
  if (!library || !x11) return false;
  using GetInfo = SDL_bool (*)(SDL_Window*, SDL_SysWMinfo*);
  using Send = Status (*)(Display*, ::Window, Bool, long, XEvent*);
  using Flush = int (*)(Display*);
  auto get_info = reinterpret_cast<GetInfo>(dlsym(library, "SDL_GetWindowWMInfo"));
  auto send = reinterpret_cast<Send>(dlsym(x11, "XSendEvent"));
  auto flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
  if (!get_info || !send || !flush) return false;
  SDL_SysWMinfo info;
  // SDL fills the structure only if the caller's version is in it.
  SDL_VERSION(&info.version);
  if (!get_info(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XEvent event{};
  event.xbutton.type = ButtonRelease;
  event.xbutton.display = info.info.x11.display;
  event.xbutton.window = info.info.x11.window;
  event.xbutton.button = static_cast<unsigned>(button);
  // The state holds the buttons as they were before the release: button 3 gives Button1Mask << 2,
  // which is Button3Mask.
  event.xbutton.state = static_cast<unsigned>(Button1Mask << (button - 1));
  event.xbutton.same_screen = True;
  if (!send(info.info.x11.display, info.info.x11.window, False, ButtonReleaseMask, &event))
    return false;
  // XSendEvent only buffers the request; the flush sends it now.
  flush(info.info.x11.display);
  return true;
}

}  // namespace front_ends
