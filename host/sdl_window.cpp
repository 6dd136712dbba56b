// The SDL2 window front end of the paint program.
//
// The window opens when the program sets the graphics mode (open_screen) and shows the
// 640 x 480 screen scaled by a whole factor: the largest that fits the desktop, or
// TSYE_SCALE. Every poll pumps SDL's events into the mouse and the keyboard and, when the
// screen or the pointer changed, presents a new frame, at most 60 a second. A program that
// keeps polling with nothing happening is idle: after a run of quick empty polls each poll
// sleeps 2 ms, and after a quarter of a second of that it waits up to 10 ms for the next
// event, so waiting for input costs almost no processor time and no latency.
//
// The speaker is a square wave on SDL audio, opened at the first tone; without audio the
// speaker is silent. Closing the window switches the machine off.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/front_ends.h"
#include "host/keys.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/presenter.h"
#include "platform/vga.h"

namespace front_ends {
namespace {

constexpr int kWidth = presenter::kFrameWidth;
constexpr int kHeight = presenter::kFrameHeight;
constexpr uint64_t kFrameUs = 1000000 / 60;
// Polls closer together than this, finding nothing, mean the program is waiting for input.
constexpr uint64_t kQuickPollUs = 1000;
constexpr int kEmptyPollsBeforeNap = 16;
constexpr uint32_t kNapMs = 2;
// After this long with nothing happening the naps get longer, but end at the first event.
constexpr uint64_t kLongIdleUs = 250000;
constexpr int kLongNapMs = 10;

struct Speaker {
  SDL_AudioDeviceID device = 0;
  bool unavailable = false;
  int rate = 44100;
  // Shared with the audio callback; changed only under SDL_LockAudioDevice.
  uint32_t frequency = 0;
  int64_t samples_left = 0;  // -1 while the tone is on
  uint64_t samples_played = 0;
  uint64_t phase = 0;
  bool high = false;
  uint64_t started_us = 0;
};

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int scale = 1;
  std::vector<uint32_t> frame;
  bool redraw = true;  // the window needs a frame whatever changed
  uint64_t shown_changes = 0;
  bool shown_visible = false;
  int16_t shown_x = -1, shown_y = -1;
  uint64_t last_present_us = 0;
  int empty_polls = 0;
  uint64_t last_poll_us = 0;
  uint64_t idle_since_us = 0;
  uint16_t buttons = 0;
  Speaker speaker;
};

Window win;

uint64_t NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// --- the speaker -------------------------------------------------------------------------

void FillAudio(void*, Uint8* stream, int length) {
  Speaker& speaker = win.speaker;
  int16_t* samples = reinterpret_cast<int16_t*>(stream);
  int count = length / static_cast<int>(sizeof(int16_t));
  for (int i = 0; i < count; ++i) {
    if (speaker.samples_left == 0 || speaker.frequency == 0) {
      samples[i] = 0;
      continue;
    }
    // Two level changes per period.
    speaker.phase += 2ull * speaker.frequency;
    while (speaker.phase >= static_cast<uint64_t>(speaker.rate)) {
      speaker.phase -= static_cast<uint64_t>(speaker.rate);
      speaker.high = !speaker.high;
    }
    samples[i] = speaker.high ? 2500 : -2500;
    ++speaker.samples_played;
    if (speaker.samples_left > 0) --speaker.samples_left;
  }
}

bool OpenSpeaker() {
  Speaker& speaker = win.speaker;
  if (speaker.device) return true;
  if (speaker.unavailable) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    speaker.unavailable = true;
    return false;
  }
  SDL_AudioSpec wanted{}, got{};
  wanted.freq = speaker.rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  wanted.callback = FillAudio;
  speaker.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (!speaker.device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    speaker.unavailable = true;
    return false;
  }
  SDL_PauseAudioDevice(speaker.device, 0);
  return true;
}

// A tone lasts as long as the program kept the speaker on, even when that is shorter than
// one audio buffer (the error beep is 5 ms): switching it off leaves the samples still owed.
void Tone(uint32_t frequency_hz) {
  Speaker& speaker = win.speaker;
  if (frequency_hz == 0) {
    if (!speaker.device) return;
    SDL_LockAudioDevice(speaker.device);
    if (speaker.samples_left < 0) {
      uint64_t owed =
          (NowUs() - speaker.started_us) * static_cast<uint64_t>(speaker.rate) / 1000000;
      speaker.samples_left =
          owed > speaker.samples_played ? static_cast<int64_t>(owed - speaker.samples_played) : 0;
    }
    SDL_UnlockAudioDevice(speaker.device);
    return;
  }
  if (!OpenSpeaker()) return;
  SDL_LockAudioDevice(speaker.device);
  speaker.frequency = frequency_hz;
  speaker.samples_left = -1;
  speaker.samples_played = 0;
  speaker.started_us = NowUs();
  SDL_UnlockAudioDevice(speaker.device);
}

void CloseSpeaker() {
  if (!win.speaker.device) return;
  SDL_CloseAudioDevice(win.speaker.device);
  win.speaker.device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// --- the keyboard ------------------------------------------------------------------------

uint8_t ShiftStateOf(SDL_Keymod modifiers) {
  uint8_t state = 0;
  if (modifiers & KMOD_RSHIFT) state |= 0x01;
  if (modifiers & KMOD_LSHIFT) state |= 0x02;
  if (modifiers & KMOD_CTRL) state |= 0x04;
  if (modifiers & KMOD_ALT) state |= 0x08;
  return state;
}

// The US-layout character of a key of the typing area, by its position.
char CharacterAt(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
  switch (scancode) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_MINUS:
      return '-';
    case SDL_SCANCODE_EQUALS:
      return '=';
    case SDL_SCANCODE_LEFTBRACKET:
      return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
      return ']';
    case SDL_SCANCODE_BACKSLASH:
      return '\\';
    case SDL_SCANCODE_SEMICOLON:
      return ';';
    case SDL_SCANCODE_APOSTROPHE:
      return '\'';
    case SDL_SCANCODE_GRAVE:
      return '`';
    case SDL_SCANCODE_COMMA:
      return ',';
    case SDL_SCANCODE_PERIOD:
      return '.';
    case SDL_SCANCODE_SLASH:
      return '/';
    default:
      return 0;
  }
}

// An SDL key in the host-neutral terms of host_keys. Letters follow the host's layout (Alt+F
// is where the F is printed); every other character key is the US key at that position.
bool HostKeyOf(const SDL_Keysym& keysym, host_keys::Key* key, char* character) {
  using host_keys::Key;
  *character = 0;
  bool num_lock = (keysym.mod & KMOD_NUM) != 0;
  SDL_Keycode code = keysym.sym;
  if (code >= SDLK_F1 && code <= SDLK_F10) {
    *key = static_cast<Key>(static_cast<int>(Key::kF1) + (code - SDLK_F1));
    return true;
  }
  struct Named {
    SDL_Keycode sdl;
    Key key;
    char numlock_character;  // what the keypad key types with Num Lock on
  };
  static constexpr Named kNamed[] = {
      {SDLK_RETURN, Key::kEnter, 0},
      {SDLK_KP_ENTER, Key::kEnter, 0},
      {SDLK_ESCAPE, Key::kEsc, 0},
      {SDLK_BACKSPACE, Key::kBackspace, 0},
      {SDLK_TAB, Key::kTab, 0},
      {SDLK_SPACE, Key::kSpace, 0},
      {SDLK_UP, Key::kUp, 0},
      {SDLK_DOWN, Key::kDown, 0},
      {SDLK_LEFT, Key::kLeft, 0},
      {SDLK_RIGHT, Key::kRight, 0},
      {SDLK_HOME, Key::kHome, 0},
      {SDLK_END, Key::kEnd, 0},
      {SDLK_PAGEUP, Key::kPgUp, 0},
      {SDLK_PAGEDOWN, Key::kPgDn, 0},
      {SDLK_INSERT, Key::kIns, 0},
      {SDLK_DELETE, Key::kDel, 0},
      {SDLK_KP_8, Key::kUp, '8'},
      {SDLK_KP_2, Key::kDown, '2'},
      {SDLK_KP_4, Key::kLeft, '4'},
      {SDLK_KP_6, Key::kRight, '6'},
      {SDLK_KP_7, Key::kHome, '7'},
      {SDLK_KP_1, Key::kEnd, '1'},
      {SDLK_KP_9, Key::kPgUp, '9'},
      {SDLK_KP_3, Key::kPgDn, '3'},
      {SDLK_KP_0, Key::kIns, '0'},
      {SDLK_KP_PERIOD, Key::kDel, '.'},
      {SDLK_KP_5, Key::kNone, '5'},
      {SDLK_KP_PLUS, Key::kNone, '+'},
      {SDLK_KP_MINUS, Key::kNone, '-'},
      {SDLK_KP_MULTIPLY, Key::kNone, '*'},
      {SDLK_KP_DIVIDE, Key::kNone, '/'},
  };
  for (const Named& named : kNamed) {
    if (named.sdl != code) continue;
    if (named.numlock_character && (num_lock || named.key == Key::kNone)) {
      *key = Key::kCharacter;
      *character = named.numlock_character;
      return true;
    }
    *key = named.key;
    return named.key != Key::kNone;
  }
  if (code >= 'a' && code <= 'z') {
    *key = Key::kCharacter;
    *character = static_cast<char>(code);
    return true;
  }
  char us = CharacterAt(keysym.scancode);
  if (!us) return false;
  *key = Key::kCharacter;
  *character = us;
  return true;
}

void KeyDown(const SDL_Keysym& keysym) {
  keyboard::HostSetShiftState(ShiftStateOf(static_cast<SDL_Keymod>(keysym.mod)));
  host_keys::Key key;
  char character;
  if (!HostKeyOf(keysym, &key, &character)) return;
  host_keys::Modifiers modifiers;
  modifiers.shift = (keysym.mod & KMOD_SHIFT) != 0;
  modifiers.ctrl = (keysym.mod & KMOD_CTRL) != 0;
  modifiers.alt = (keysym.mod & KMOD_ALT) != 0;
  if ((keysym.mod & KMOD_CAPS) && character >= 'a' && character <= 'z')
    modifiers.shift = !modifiers.shift;
  uint16_t code = host_keys::Translate(key, character, modifiers);
  if (code != 0) keyboard::HostPushKey(code);  // a full buffer loses the key, as on the PC
}

// --- the screen ----------------------------------------------------------------------------

bool Present() {
  if (!win.window) return false;
  int16_t x = 0, y = 0;
  mouse::CurrentPosition(&x, &y);
  bool visible = mouse::PointerVisible();
  uint64_t changes = vga::ChangeCount();
  bool changed = win.redraw || changes != win.shown_changes || visible != win.shown_visible ||
                 (visible && (x != win.shown_x || y != win.shown_y));
  if (!changed) return false;
  uint64_t now = NowUs();
  if (!win.redraw && now - win.last_present_us < kFrameUs) return false;
  presenter::RenderFrame(win.frame.data(), true);
  SDL_UpdateTexture(win.texture, nullptr, win.frame.data(), kWidth * 4);
  SDL_RenderClear(win.renderer);
  SDL_RenderCopy(win.renderer, win.texture, nullptr, nullptr);
  SDL_RenderPresent(win.renderer);
  win.redraw = false;
  win.shown_changes = changes;
  win.shown_visible = visible;
  win.shown_x = x;
  win.shown_y = y;
  win.last_present_us = now;
  return true;
}

void MouseAt(int window_x, int window_y) {
  mouse::HostMouseInput(window_x / win.scale, window_y / win.scale, win.buttons);
}

uint16_t ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

// Takes in every waiting event; true when there was any input.
bool PumpEvents() {
  if (!win.window) return false;
  bool input = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        SwitchOff(0);
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            SwitchOff(0);
          case SDL_WINDOWEVENT_FOCUS_LOST:
            keyboard::HostSetShiftState(0);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            keyboard::HostSetShiftState(ShiftStateOf(SDL_GetModState()));
            break;
          default:
            win.redraw = true;
            break;
        }
        break;
      case SDL_MOUSEMOTION:
        MouseAt(event.motion.x, event.motion.y);
        input = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        uint16_t bit = ButtonBit(event.button.button);
        if (event.type == SDL_MOUSEBUTTONDOWN) {
          win.buttons |= bit;
        } else {
          win.buttons &= static_cast<uint16_t>(~bit);
        }
        MouseAt(event.button.x, event.button.y);
        input = true;
        break;
      }
      case SDL_KEYDOWN:
        KeyDown(event.key.keysym);
        input = true;
        break;
      case SDL_KEYUP:
        keyboard::HostSetShiftState(ShiftStateOf(static_cast<SDL_Keymod>(event.key.keysym.mod)));
        input = true;
        break;
      default:
        break;
    }
  }
  return input;
}

void Poll() {
  bool busy = PumpEvents();
  busy = Present() || busy;
  uint64_t now = NowUs();
  if (busy || now - win.last_poll_us > kQuickPollUs) {
    win.empty_polls = 0;
  } else if (++win.empty_polls == kEmptyPollsBeforeNap) {
    win.idle_since_us = now;
  }
  if (win.empty_polls >= kEmptyPollsBeforeNap) {
    if (win.window && now - win.idle_since_us > kLongIdleUs) {
      SDL_WaitEventTimeout(nullptr, kLongNapMs);
    } else {
      SDL_Delay(kNapMs);
    }
    now = NowUs();
  }
  win.last_poll_us = now;
}

void Wait(uint32_t milliseconds) {
  uint64_t until = NowUs() + static_cast<uint64_t>(milliseconds) * 1000;
  for (;;) {
    PumpEvents();
    Present();
    uint64_t now = NowUs();
    if (now >= until) break;
    uint64_t left_ms = (until - now + 999) / 1000;
    SDL_Delay(static_cast<uint32_t>(left_ms < 4 ? left_ms : 4));
  }
  win.empty_polls = 0;
  win.last_poll_us = NowUs();
}

uint64_t Now() { return RealMs(); }

// The largest whole factor at which the window fits the desktop; TSYE_SCALE overrides.
int ChooseScale() {
  if (const char* setting = std::getenv("TSYE_SCALE")) {
    char* end = nullptr;
    long scale = std::strtol(setting, &end, 10);
    if (end != setting && *end == '\0' && scale >= 1 && scale <= 16) return static_cast<int>(scale);
  }
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int scale = usable.w / kWidth < usable.h / kHeight ? usable.w / kWidth : usable.h / kHeight;
  return scale < 1 ? 1 : scale;
}

void DestroyWindow() {
  if (win.texture) SDL_DestroyTexture(win.texture);
  if (win.renderer) SDL_DestroyRenderer(win.renderer);
  if (win.window) SDL_DestroyWindow(win.window);
  win.texture = nullptr;
  win.renderer = nullptr;
  win.window = nullptr;
}

// SDL falls back to drivers that show nothing when there is no display; a user sees no
// screen then, so the graphics mode cannot be had, unless the user chose such a driver.
bool ShowsNothing() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
    return false;
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  return !chosen || std::strcmp(chosen, driver) != 0;
}

bool OpenScreen() {
  if (win.window) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (ShowsNothing()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  win.scale = ChooseScale();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  win.window = SDL_CreateWindow("Tessary 16", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                kWidth * win.scale, kHeight * win.scale, 0);
  if (win.window) win.renderer = SDL_CreateRenderer(win.window, -1, 0);
  if (win.window && !win.renderer)
    win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
  if (win.renderer) {
    win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  }
  if (!win.texture) {
    DestroyWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetTextureBlendMode(win.texture, SDL_BLENDMODE_NONE);
  SDL_ShowCursor(SDL_DISABLE);
  win.frame.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  win.buttons = 0;
  win.redraw = true;
  Present();
  return true;
}

void CloseScreen() {
  if (!win.window) return;
  DestroyWindow();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The program moved the pointer: move the system's pointer along, so the next motion
// continues from there. Only while it is over the window, never snatched from elsewhere.
void PointerMoved(int16_t x, int16_t y) {
  if (!win.window || SDL_GetMouseFocus() != win.window) return;
  SDL_WarpMouseInWindow(win.window, x * win.scale + win.scale / 2, y * win.scale + win.scale / 2);
}

const HostOps kWindowOps = {Poll, Wait, Now, Tone, OpenScreen, CloseScreen, PointerMoved};

}  // namespace

void StartWindow() {
  win.empty_polls = 0;
  win.last_poll_us = NowUs();
  InstallHost(&kWindowOps);
}

void StopWindow() {
  CloseSpeaker();
  CloseScreen();
  SDL_Quit();
}

}  // namespace front_ends
