// The SDL2 library, loaded when the window opens rather than linked into the programs, so the
// headless host and the configurator start without it. Private to host/.
#pragma once

#include <SDL.h>

#include <string>

namespace front_ends {

// Every SDL function the window uses, by its name without the SDL_ prefix.
// clang-format off
#define TSYE_SDL_FUNCTIONS(X) \
  X(InitSubSystem) \
  X(QuitSubSystem) \
  X(Quit) \
  X(GetError) \
  X(SetHint) \
  X(PollEvent) \
  X(WaitEventTimeout) \
  X(GetCurrentVideoDriver) \
  X(GetDisplayUsableBounds) \
  X(CreateWindow) \
  X(DestroyWindow) \
  X(CreateRenderer) \
  X(DestroyRenderer) \
  X(GetRendererInfo) \
  X(GL_GetProcAddress) \
  X(CreateTexture) \
  X(DestroyTexture) \
  X(SetTextureBlendMode) \
  X(UpdateTexture) \
  X(RenderClear) \
  X(RenderCopy) \
  X(RenderPresent) \
  X(SetRenderDrawColor) \
  X(GetRendererOutputSize) \
  X(GetWindowSize) \
  X(SetWindowTitle) \
  X(SetWindowIcon) \
  X(SetWindowMinimumSize) \
  X(CreateRGBSurfaceWithFormatFrom) \
  X(FreeSurface) \
  X(CreateColorCursor) \
  X(CreateCursor) \
  X(SetCursor) \
  X(FreeCursor) \
  X(ShowCursor) \
  X(GetMouseFocus) \
  X(GetMouseState) \
  X(GetGlobalMouseState) \
  X(WarpMouseInWindow) \
  X(GetModState) \
  X(StartTextInput) \
  X(Delay) \
  X(OpenAudioDevice) \
  X(CloseAudioDevice) \
  X(PauseAudioDevice) \
  X(LockAudioDevice) \
  X(UnlockAudioDevice)
// clang-format on

struct SdlLibrary {
#define TSYE_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
  TSYE_SDL_FUNCTIONS(TSYE_SDL_POINTER)
#undef TSYE_SDL_POINTER
};

// The loaded library (valid after LoadSdl returned true).
extern SdlLibrary sdl;

// Loads the library once; false with `error` saying what is missing.
bool LoadSdl(std::string* error);

// Makes `handler` what the X library calls when the connection to the X server breaks, if the
// library is loaded (SDL's X11 driver loads it); false otherwise. The handler must not return.
bool SetX11ConnectionLossHandler(int (*handler)(void* display));

// Sends `window` the release of `button` (1 left, 2 middle, 3 right) as the X server sends it,
// so that SDL's own record of the buttons learns of a release the server delivered elsewhere;
// false when the window is not an X11 window.
bool SendX11ButtonRelease(SDL_Window* window, int button);

}  // namespace front_ends
