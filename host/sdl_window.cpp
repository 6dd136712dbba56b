// The SDL2 window front end of the paint program.
//
// The window opens when the program sets the graphics mode (open_screen). It shows the
// 640 x 480 screen at the largest whole factor that fits the window, centred on black (a window
// smaller than the screen shows it shrunk to fit); the window can be resized and maximised, and
// the mouse is mapped through the same transform.
// The first size is the largest factor that fits the desktop, or TSYE_SCALE.
//
// Input. The events SDL has are taken in (at most once a millisecond) into one queue, in
// order. Mouse events are handed to the mouse driver one at a time, the next only after a
// mouse query has answered the last, so every press, release and position is seen by the
// program in order however fast they arrive (a click in one batch, a press with a move right
// after it); keys and shift changes go into the BIOS as soon as no mouse event is ahead of
// them. The wheel's notches travel with the mouse events to the driver's wheel counter.
//
// Time. A poll returns at once: busy work (a load, a print job) polls as it goes. Only the
// idle call (the program waits for a key or asks the mouse) may sleep, and only when nothing
// came in since the last idle call: it waits for the next event, at most until the next frame
// is due or kIdleMs. A program that paces itself with waits between its queries is not
// made to rest as well. A wait (the program's delay) sleeps until its time is up, woken by
// input, which it takes in, and by a frame that falls due.
//
// The screen is presented at most 60 times a second and only when video memory or the
// colours changed, through the renderer SDL chooses; an OpenGL renderer that the processor
// rasterises is replaced by SDL's software renderer (SDL_RENDER_DRIVER still chooses). The mouse
// pointer is the window's cursor, made from the driver's two masks and hot spot at the window's
// scale, so moving the pointer presents nothing.
//
// The window's close button asks the program to quit (its own Quit, with its questions).
// The title is the one the program sets. The speaker is a square wave on SDL audio
// (speaker_wave.h), opened at a tone and closed again after a quiet while; without audio the
// speaker is silent, and says nothing about it.
//
// SDL itself is loaded when the window opens (sdl_library.h).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host/front_ends.h"
#include "host/keys.h"
#include "host/sdl_library.h"
#include "host/speaker_wave.h"
#include "platform/code_page_437.h"
#include "platform/host_link.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/presenter.h"
#include "platform/vga.h"
#include "platform/video_bios.h"

namespace front_ends {
namespace {

constexpr int kWidth = presenter::kFrameWidth;
constexpr int kHeight = presenter::kFrameHeight;
constexpr uint64_t kFrameUs = 1000000 / 60;
// While the program works without waiting for input (a load, a print job), what changes is a
// progress window: a frame every kBusyFrameUs is plenty and leaves the time to the work.
constexpr uint64_t kBusyFrameUs = 1000000 / 20;
constexpr uint64_t kBusyAfterUs = 100000;
// The longest an idle call sleeps: the program's own loops go round at least this often.
constexpr uint32_t kIdleMs = 20;
constexpr int kMaxScale = 16;
constexpr uint64_t kPumpUs = 1000;
constexpr int kSpeakerRate = 44100;
// How long the speaker stays quiet before its audio device is closed.
constexpr uint64_t kSpeakerRestUs = 3000000;
// Beyond this many waiting mouse events (a program busy for long), moves that follow
// each other with the same buttons are merged, so the queue cannot grow without end.
constexpr size_t kQueueMergeLength = 256;

struct Speaker {
  SDL_AudioDeviceID device = 0;
  bool audio_started = false;  // the audio subsystem is up
  bool unavailable = false;
  SpeakerWave wave{kSpeakerRate};  // shared with the audio callback: only under SDL_LockAudioDevice
  bool on = false;
  uint64_t switched_us = 0;  // when the program last switched the speaker
};

// One piece of input in the order it came. Keys and shift changes wait behind mouse events
// still to be handed out, so a key typed after a click reaches the program after it.
struct InputEvent {
  enum class Kind : uint8_t { kMouse, kKey, kShift };
  Kind kind = Kind::kMouse;
  int x = 0, y = 0;  // screen pixels
  uint16_t buttons = 0;
  int wheel = 0;      // notches, positive toward the user
  uint16_t key = 0;   // kKey: the BIOS code
  uint8_t shift = 0;  // kShift: the shift-state byte
};

struct Cursor {
  SDL_Cursor* cursor = nullptr;
  uint64_t pointer_changes = ~uint64_t{0};
  uint32_t dark = 0, light = 0;  // the colours of indices 0 and 15 it was made with
  int scale = 0;
  bool shown = true;
};

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // Where the screen lies in the renderer's output, and the factor it is shown at.
  int scale = 1;
  SDL_Rect shown_at = {0, 0, kWidth, kHeight};
  int output_w = kWidth, output_h = kHeight;  // renderer pixels
  int window_w = kWidth, window_h = kHeight;  // window coordinates (mouse events)
  std::vector<uint32_t> frame;
  bool redraw = true;  // the window needs a frame whatever changed
  uint64_t shown_changes = 0;
  uint64_t last_present_us = 0;
  uint64_t shown_title = ~uint64_t{0};
  Cursor cursor;
  std::deque<InputEvent> input_queue;
  uint64_t queries_at_handout = 0;
  uint64_t queries_at_idle = 0;
  bool handed_out = false;  // a mouse event went to the driver and no query has seen it yet
  uint16_t buttons = 0;
  int last_x = kWidth / 2, last_y = kHeight / 2;
  bool input_since_idle = false;
  bool held_buttons_unsure = false;  // the window was hidden while SDL had a button down
  bool waited_since_idle = false;    // the program let time pass (a delay) since the last idle call
  uint64_t last_pump_us = 0;
  uint64_t last_idle_us = 0;
  bool no_display = false;  // the screen could not be opened for want of a display
  std::string failure;      // why the screen could not be opened
  Speaker speaker;
};

Window win;

uint64_t NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Audio drivers report a missing sound card on standard error; a machine without sound
// is normal for this program, so their words go nowhere while audio starts.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// --- the speaker -------------------------------------------------------------------------

void FillAudio(void*, Uint8* stream, int length) {
  win.speaker.wave.Render(NowUs(), reinterpret_cast<int16_t*>(stream),
                          length / static_cast<int>(sizeof(int16_t)));
}

bool OpenSpeaker() {
  Speaker& speaker = win.speaker;
  if (speaker.device) return true;
  if (speaker.unavailable || !win.window) return false;
  QuietStderr quiet;
  if (!speaker.audio_started) {
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
      speaker.unavailable = true;
      return false;
    }
    speaker.audio_started = true;
  }
  SDL_AudioSpec wanted{}, got{};
  wanted.freq = kSpeakerRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  wanted.callback = FillAudio;
  speaker.device = sdl.OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (!speaker.device) {
    speaker.unavailable = true;
    return false;
  }
  speaker.wave.Restart();
  sdl.PauseAudioDevice(speaker.device, 0);
  return true;
}

// The wave keeps each tone as long as the program kept the speaker on (the error beep is
// 5 ms), however the device's buffers fall.
void Tone(uint32_t frequency_hz) {
  Speaker& speaker = win.speaker;
  if (frequency_hz != 0 ? !OpenSpeaker() : !speaker.device) return;
  const uint64_t now = NowUs();
  sdl.LockAudioDevice(speaker.device);
  speaker.wave.Switch(now, frequency_hz);
  sdl.UnlockAudioDevice(speaker.device);
  speaker.on = frequency_hz != 0;
  speaker.switched_us = now;
}

// A device left open plays silence for ever, at a cost to the machine; after a quiet while it
// is closed, and the next tone opens it again.
void RestSpeaker() {
  Speaker& speaker = win.speaker;
  if (!speaker.device || speaker.on || NowUs() - speaker.switched_us < kSpeakerRestUs) return;
  sdl.CloseAudioDevice(speaker.device);
  speaker.device = 0;
}

void CloseSpeaker() {
  Speaker& speaker = win.speaker;
  if (speaker.device) sdl.CloseAudioDevice(speaker.device);
  speaker.device = 0;
  if (speaker.audio_started) sdl.QuitSubSystem(SDL_INIT_AUDIO);
  speaker.audio_started = false;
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

void QueueKey(uint16_t code);
void QueueShiftState(uint8_t state);

// Characters come with the text events, which know the keyboard's layout and compose accents;
// the key events bring the keys that type no text, the Ctrl and Alt combinations and the
// number pad, whose own text event is then dropped.
//
// The right Alt key is AltGr on many layouts (AltGr+Q types "@" on a German keyboard), and
// the key events cannot tell it from Alt. A character key pressed with the right Alt alone is
// held back until its text event, which comes with it: text other than what the key types
// (with or without its Shift) is an AltGr character and is typed; the key's own character, or
// no text, makes it Alt.
// Text that comes with the right Alt and no key held back (a key of the layout's own, such as
// the one beside the left Shift, or a key an input method took) is typed too.
struct Typing {
  uint32_t keypad_text = 0;  // the number pad's character whose text event is still to come
  // As the last key event left them: a text event is judged by them. With an input method the
  // text of a character key comes alone (the method took the key), later than the key event.
  uint16_t modifiers = 0;
  uint16_t held_alt = 0;  // a right Alt combination waiting for its text event
  char held_plain = 0;    // what that key types unmodified
  char held_shifted = 0;  // and with the Shift state it was pressed with
};
Typing typing;

// The held right Alt combination had no AltGr character: it goes in as Alt.
void ReleaseHeldAlt() {
  if (typing.held_alt != 0) QueueKey(typing.held_alt);
  typing.held_alt = 0;
}

bool IsKeypad(SDL_Keycode code) { return code >= SDLK_KP_DIVIDE && code <= SDLK_KP_PERIOD; }

void KeyDown(const SDL_Keysym& keysym) {
  typing.modifiers = keysym.mod;
  QueueShiftState(ShiftStateOf(static_cast<SDL_Keymod>(keysym.mod)));
  host_keys::Key key;
  char character;
  if (!HostKeyOf(keysym, &key, &character)) return;
  host_keys::Modifiers modifiers;
  modifiers.shift = (keysym.mod & KMOD_SHIFT) != 0;
  modifiers.ctrl = (keysym.mod & KMOD_CTRL) != 0;
  modifiers.alt = (keysym.mod & KMOD_ALT) != 0;
  if (key == host_keys::Key::kCharacter) {
    if (IsKeypad(keysym.sym)) {
      typing.keypad_text = static_cast<unsigned char>(character);
    } else if (!modifiers.ctrl && !modifiers.alt) {
      return;  // its text event types it
    }
  }
  if ((keysym.mod & KMOD_CAPS) && character >= 'a' && character <= 'z')
    modifiers.shift = !modifiers.shift;
  uint16_t code = host_keys::Translate(key, character, modifiers);
  if (code != 0 && key == host_keys::Key::kCharacter && !modifiers.ctrl &&
      (keysym.mod & KMOD_ALT) == KMOD_RALT && !IsKeypad(keysym.sym)) {
    host_keys::Modifiers shifted;
    shifted.shift = modifiers.shift;
    typing.held_alt = code;
    typing.held_plain = character;
    typing.held_shifted = static_cast<char>(host_keys::Translate(key, character, shifted) & 0xFF);
    return;
  }
  if (code != 0) QueueKey(code);
}

// Whether the text a key typed with the right Alt is the key's own character, as Alt gives it,
// in either case.
bool IsPlainCharacter(std::string_view text) {
  size_t at = 0;
  uint32_t character = 0;
  if (!cp437::NextUtf8Character(text, &at, &character)) return false;
  if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
  return character == static_cast<unsigned char>(typing.held_plain) ||
         character == static_cast<unsigned char>(typing.held_shifted);
}

// The characters of a text event as the PC's codes: those of the US layout as their keys give
// them, the others of code page 437 with scan code 0; the rest has no code and is dropped.
void TextInput(const char* text) {
  const std::string_view typed(text);
  if (typing.held_alt != 0) {
    if (IsPlainCharacter(typed)) {
      ReleaseHeldAlt();
      return;
    }
    typing.held_alt = 0;  // AltGr: the text is typed
  } else if (typing.modifiers & (KMOD_CTRL | KMOD_LALT)) {
    return;  // the key event had it
  }
  for (size_t at = 0; at < typed.size();) {
    uint32_t character = 0;
    if (!cp437::NextUtf8Character(typed, &at, &character)) continue;
    if (character == typing.keypad_text) {
      typing.keypad_text = 0;
      continue;
    }
    if (character <= ' ') continue;  // the space bar comes as a key
    if (const uint16_t code = host_keys::TypedCharacterCode(character)) QueueKey(code);
  }
}

// --- the screen ----------------------------------------------------------------------------

// The largest whole factor at which the screen fits the renderer's output, centred. A window
// smaller than the screen (a tiling window manager, a small display) shows the whole screen
// shrunk to fit in its proportions, so that the menus and tools stay within reach.
void LayOut() {
  sdl.GetWindowSize(win.window, &win.window_w, &win.window_h);
  if (sdl.GetRendererOutputSize(win.renderer, &win.output_w, &win.output_h) != 0) {
    win.output_w = win.window_w;
    win.output_h = win.window_h;
  }
  if (win.window_w < 1) win.window_w = 1;
  if (win.window_h < 1) win.window_h = 1;
  if (win.output_w < 1) win.output_w = 1;
  if (win.output_h < 1) win.output_h = 1;
  int scale = std::min(win.output_w / kWidth, win.output_h / kHeight);
  win.scale = std::clamp(scale, 1, kMaxScale);
  win.shown_at.w = kWidth * win.scale;
  win.shown_at.h = kHeight * win.scale;
  if (scale < 1) {
    if (int64_t{win.output_w} * kHeight <= int64_t{win.output_h} * kWidth) {
      win.shown_at.w = win.output_w;
      win.shown_at.h = std::max(1, win.output_w * kHeight / kWidth);
    } else {
      win.shown_at.h = win.output_h;
      win.shown_at.w = std::max(1, win.output_h * kWidth / kHeight);
    }
  }
  win.shown_at.x = (win.output_w - win.shown_at.w) / 2;
  win.shown_at.y = (win.output_h - win.shown_at.h) / 2;
  win.redraw = true;
}

// A point in window coordinates as a screen pixel, edges included.
void WindowToScreen(int window_x, int window_y, int* x, int* y) {
  const int64_t output_x = int64_t{window_x} * win.output_w / win.window_w;
  const int64_t output_y = int64_t{window_y} * win.output_h / win.window_h;
  *x = static_cast<int>(
      std::clamp<int64_t>((output_x - win.shown_at.x) * kWidth / win.shown_at.w, 0, kWidth - 1));
  *y = static_cast<int>(
      std::clamp<int64_t>((output_y - win.shown_at.y) * kHeight / win.shown_at.h, 0, kHeight - 1));
  if (output_x < win.shown_at.x) *x = 0;
  if (output_y < win.shown_at.y) *y = 0;
}

// The centre of a screen pixel in window coordinates.
void ScreenToWindow(int x, int y, int* window_x, int* window_y) {
  const int64_t output_x = win.shown_at.x + (2 * int64_t{x} + 1) * win.shown_at.w / (2 * kWidth);
  const int64_t output_y = win.shown_at.y + (2 * int64_t{y} + 1) * win.shown_at.h / (2 * kHeight);
  *window_x = static_cast<int>(output_x * win.window_w / win.output_w);
  *window_y = static_cast<int>(output_y * win.window_h / win.output_h);
}

// The pointer as the window's cursor. The driver ANDs the screen mask with a pixel's colour
// index and XORs the cursor mask: screen 1, cursor 0 leaves the pixel; screen 0 makes it
// index 0, and with cursor 1 index 15; both 1 inverts it. The first three are a colour cursor
// in the colours of indices 0 and 15; a shape that inverts takes the system's two-colour
// cursor, which can invert, in black and white.
SDL_Cursor* MakeCursor(const mouse::PointerShape& shape, uint32_t dark, uint32_t light, int scale) {
  const int size = 16 * scale;
  bool inverts = false;
  for (int r = 0; r < 16; ++r) inverts |= (shape.screen_mask[r] & shape.cursor_mask[r]) != 0;
  const int hot_x = std::clamp(shape.hot_x * scale + scale / 2, 0, size - 1);
  const int hot_y = std::clamp(shape.hot_y * scale + scale / 2, 0, size - 1);
  if (inverts) {
    const int row_bytes = size / 8;
    std::vector<Uint8> data(static_cast<size_t>(row_bytes) * size), mask(data.size());
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const unsigned bit = 0x8000u >> (x / scale);
        const bool screen = shape.screen_mask[y / scale] & bit;
        const bool cursor = shape.cursor_mask[y / scale] & bit;
        const size_t at = static_cast<size_t>(y) * row_bytes + x / 8;
        const Uint8 here = static_cast<Uint8>(0x80u >> (x & 7));
        if (screen == cursor) data[at] |= here;
        if (!screen) mask[at] |= here;
      }
    }
    return sdl.CreateCursor(data.data(), mask.data(), size, size, hot_x, hot_y);
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const unsigned bit = 0x8000u >> (x / scale);
      if (shape.screen_mask[y / scale] & bit) continue;
      const bool cursor = shape.cursor_mask[y / scale] & bit;
      pixels[static_cast<size_t>(y) * size + x] = 0xFF000000u | (cursor ? light : dark);
    }
  }
  SDL_Surface* surface = sdl.CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  SDL_Cursor* made = sdl.CreateColorCursor(surface, hot_x, hot_y);
  sdl.FreeSurface(surface);
  return made;
}

// Rebuilds the cursor when the shape, the hot spot, the colours or the scale changed, and
// shows it exactly while the driver's pointer is visible.
void UpdateCursor() {
  Cursor& cursor = win.cursor;
  uint32_t colours[16];
  video_bios::ScreenColours(colours);
  const uint64_t changes = mouse::PointerChangeCount();
  if (!cursor.cursor || changes != cursor.pointer_changes || colours[0] != cursor.dark ||
      colours[15] != cursor.light || win.scale != cursor.scale) {
    SDL_Cursor* made = MakeCursor(mouse::CurrentShape(), colours[0], colours[15], win.scale);
    if (made) {
      sdl.SetCursor(made);
      if (cursor.cursor) sdl.FreeCursor(cursor.cursor);
      cursor.cursor = made;
    }
    cursor.pointer_changes = changes;
    cursor.dark = colours[0];
    cursor.light = colours[15];
    cursor.scale = win.scale;
  }
  const bool visible = mouse::PointerVisible();
  if (visible != cursor.shown) {
    sdl.ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    cursor.shown = visible;
  }
}

void FreeCursor() {
  if (win.cursor.cursor) sdl.FreeCursor(win.cursor.cursor);
  win.cursor = Cursor{};
}

bool FrameOwed() { return win.redraw || vga::ChangeCount() != win.shown_changes; }

// The shortest time between frames: longer while the program has not waited for input lately.
uint64_t FrameIntervalUs(uint64_t now) {
  return now - win.last_idle_us > kBusyAfterUs ? kBusyFrameUs : kFrameUs;
}

// Shows a new frame when one is owed and the last is at least a frame's time old (a redraw
// the window itself asks for goes at once). True when it presented.
bool Present() {
  if (!win.window || !FrameOwed()) return false;
  const uint64_t now = NowUs();
  if (!win.redraw && now - win.last_present_us < FrameIntervalUs(now)) return false;
  const uint64_t changes = vga::ChangeCount();
  presenter::RenderFrame(win.frame.data(), false);
  sdl.UpdateTexture(win.texture, nullptr, win.frame.data(), kWidth * 4);
  sdl.SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
  sdl.RenderClear(win.renderer);
  sdl.RenderCopy(win.renderer, win.texture, nullptr, &win.shown_at);
  sdl.RenderPresent(win.renderer);
  win.redraw = false;
  win.shown_changes = changes;
  win.last_present_us = now;
  return true;
}

// The title is UTF-8 ("Tessary 16 — NAME.PCX"). The X11 side converts it through the
// process's locale, which stays "C" for the program's own sake, where anything outside ASCII
// fails to convert; a UTF-8 character type while SDL sets the title lets it through.
void SetTitle(const char* title) {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  sdl.SetWindowTitle(win.window, title);
  if (utf8) std::setlocale(LC_CTYPE, saved.c_str());
}

void UpdateTitle() {
  const uint64_t generation = ProgramTitleGeneration();
  if (generation == win.shown_title) return;
  SetTitle(ProgramTitle());
  win.shown_title = generation;
}

// --- the mouse ---------------------------------------------------------------------------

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

void QueueMouse(int window_x, int window_y, int wheel) {
  InputEvent event;
  WindowToScreen(window_x, window_y, &event.x, &event.y);
  event.buttons = win.buttons;
  event.wheel = wheel;
  win.last_x = event.x;
  win.last_y = event.y;
  std::deque<InputEvent>& queue = win.input_queue;
  if (queue.size() >= kQueueMergeLength && wheel == 0 &&
      queue.back().kind == InputEvent::Kind::kMouse && queue.back().wheel == 0 &&
      queue.back().buttons == event.buttons) {
    queue.back() = event;
    return;
  }
  queue.push_back(event);
}

void QueueKey(uint16_t code) {
  InputEvent event;
  event.kind = InputEvent::Kind::kKey;
  event.key = code;
  win.input_queue.push_back(event);
}

void QueueShiftState(uint8_t state) {
  InputEvent event;
  event.kind = InputEvent::Kind::kShift;
  event.shift = state;
  win.input_queue.push_back(event);
}

bool MouseEventMustWait() {
  return win.handed_out && mouse::QueryCount() == win.queries_at_handout;
}

// Waiting keys and shift changes go in at once, in order, up to the next mouse event; that
// one goes to the driver once a query has answered the mouse event before it. While it must
// wait (the program is busy and does not ask the mouse), the keys behind it still go in, so
// that Esc can stop a load however the mouse moved.
void HandOutInput() {
  std::deque<InputEvent>& queue = win.input_queue;
  while (!queue.empty()) {
    const InputEvent event = queue.front();
    if (event.kind == InputEvent::Kind::kKey) {
      keyboard::HostPushKey(event.key);  // a full buffer loses the key, as on the PC
    } else if (event.kind == InputEvent::Kind::kShift) {
      keyboard::HostSetShiftState(event.shift);
    } else {
      if (MouseEventMustWait()) break;
      mouse::HostMouseInput(event.x, event.y, event.buttons);
      if (event.wheel != 0) mouse::HostWheel(event.wheel);
      win.handed_out = true;
      win.queries_at_handout = mouse::QueryCount();
      queue.pop_front();
      return;
    }
    queue.pop_front();
  }
  for (auto it = queue.begin(); it != queue.end();) {
    if (it->kind == InputEvent::Kind::kKey) {
      keyboard::HostPushKey(it->key);
      it = queue.erase(it);
    } else {
      ++it;
    }
  }
}

// --- events ------------------------------------------------------------------------------

// A window that is hidden (minimised, on another workspace) loses the hold a press gives it
// on the pointer, so the release goes elsewhere and SDL keeps the button down: the drag would
// go on without a button, and SDL would drop the next press as one it has. Until SDL's buttons
// are all up again, each intake of events looks at the pointer's own buttons, and a button it
// has let go is released to SDL as the server would have done.
void CheckHeldButtons() {
  if (!win.held_buttons_unsure) return;
  const uint32_t held = sdl.GetMouseState(nullptr, nullptr);
  if ((held & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK)) == 0) {
    win.held_buttons_unsure = false;
    return;
  }
  const uint32_t down = sdl.GetGlobalMouseState(nullptr, nullptr);
  for (int button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT}) {
    if ((held & SDL_BUTTON(button)) && !(down & SDL_BUTTON(button)))
      SendX11ButtonRelease(win.window, button);
  }
}

void WindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
      win.held_buttons_unsure = true;
      win.redraw = true;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      RequestClose();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      QueueShiftState(0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      QueueShiftState(ShiftStateOf(sdl.GetModState()));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      LayOut();
      break;
    default:
      win.redraw = true;
      break;
  }
}

// Takes in every waiting event; true when there was any input.
bool PumpEvents() {
  if (!win.window) return false;
  bool input = false;
  SDL_Event event;
  while (sdl.PollEvent(&event)) {
    if (event.type != SDL_TEXTINPUT) ReleaseHeldAlt();
    switch (event.type) {
      case SDL_QUIT:
        RequestClose();
        input = true;
        break;
      case SDL_WINDOWEVENT:
        WindowEvent(event.window);
        input = input || event.window.event == SDL_WINDOWEVENT_CLOSE;
        break;
      case SDL_MOUSEMOTION:
        QueueMouse(event.motion.x, event.motion.y, 0);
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
        QueueMouse(event.button.x, event.button.y, 0);
        input = true;
        break;
      }
      case SDL_MOUSEWHEEL: {
        int notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches == 0) break;
        int window_x = 0, window_y = 0;
        ScreenToWindow(win.last_x, win.last_y, &window_x, &window_y);
        QueueMouse(window_x, window_y, -notches);  // SDL counts away from the user
        input = true;
        break;
      }
      case SDL_KEYDOWN:
        KeyDown(event.key.keysym);
        input = true;
        break;
      case SDL_TEXTINPUT:
        TextInput(event.text.text);
        input = true;
        break;
      case SDL_KEYUP:
        typing.modifiers = event.key.keysym.mod;
        QueueShiftState(ShiftStateOf(static_cast<SDL_Keymod>(event.key.keysym.mod)));
        input = true;
        break;
      default:
        break;
    }
  }
  ReleaseHeldAlt();
  CheckHeldButtons();
  return input;
}

// A poll takes in events at most once every kPumpUs: busy work polls far more often than
// anything can happen, and asking the display each time would cost more than the work.
void Poll() {
  if (!win.window) return;
  const uint64_t now = NowUs();
  if (now - win.last_pump_us >= kPumpUs) {
    win.last_pump_us = now;
    if (PumpEvents()) win.input_since_idle = true;
  }
  HandOutInput();
  UpdateTitle();
  UpdateCursor();
  Present();
}

// The program waits for input: sleep until an event comes, the next frame is due or kIdleMs
// passed, unless input came in since the last idle call, or mouse events wait for a program
// that asks the mouse.
void Idle() {
  win.last_pump_us = 0;
  win.last_idle_us = NowUs();
  Poll();
  RestSpeaker();
  if (!win.window) {
    usleep(kIdleMs * 1000);  // no window: no input can come
    return;
  }
  // Mouse events still to come are a reason not to rest only for a program that asks the
  // mouse; one that waits for a key would otherwise spin on them.
  const uint64_t queries = mouse::QueryCount();
  const bool asks_mouse = queries != win.queries_at_idle;
  win.queries_at_idle = queries;
  const bool input = win.input_since_idle || (!win.input_queue.empty() && asks_mouse);
  win.input_since_idle = false;
  // A loop that waits between its mouse queries (the airbrush's wait per dot) keeps its own
  // pace: resting here as well would add to every turn.
  const bool paced = win.waited_since_idle;
  win.waited_since_idle = false;
  if (input || paced) return;
  uint32_t timeout = kIdleMs;
  if (FrameOwed()) {
    const uint64_t due = win.last_present_us + kFrameUs;
    const uint64_t now = NowUs();
    const uint64_t left_ms = due > now ? (due - now + 999) / 1000 : 0;
    if (left_ms < timeout) timeout = static_cast<uint32_t>(left_ms);
  }
  const int woke = timeout > 0 ? sdl.WaitEventTimeout(nullptr, static_cast<int>(timeout)) : 1;
  // A wait that ran out saw nothing come in: the events need not be asked for again.
  win.last_pump_us = woke ? 0 : NowUs();
  Poll();
}

// The program's delay: it sleeps until the time is up, waking for input as it comes and for
// the next frame when one is owed.
void Wait(uint32_t milliseconds) {
  win.waited_since_idle = true;
  const uint64_t until = NowUs() + static_cast<uint64_t>(milliseconds) * 1000;
  for (;;) {
    Poll();
    const uint64_t now = NowUs();
    if (now >= until || !win.window) break;
    uint64_t wake = until;
    if (FrameOwed())
      wake = std::min(wake, std::max(now, win.last_present_us + FrameIntervalUs(now)));
    // The event wait counts whole milliseconds; the last fraction is slept out exactly.
    const uint64_t left_us = wake - now;
    if (left_us >= 1000) {
      sdl.WaitEventTimeout(nullptr, static_cast<int>(left_us / 1000));
    } else {
      usleep(static_cast<useconds_t>(left_us));
    }
    win.last_pump_us = 0;
  }
  if (!win.window) {
    // Without a window there is nothing to poll: the time passes all the same.
    uint64_t now = NowUs();
    if (now < until) usleep(static_cast<useconds_t>(until - now));
  }
}

uint64_t Now() { return RealMs(); }

// The first factor: TSYE_SCALE if it is a whole number that fits the desktop, otherwise the
// largest that fits (a setting that is not a number or does not fit is said so).
int ChooseScale() {
  int fits = kMaxScale;
  SDL_Rect usable;
  bool known = sdl.GetDisplayUsableBounds(0, &usable) == 0;
  if (known) fits = std::clamp(std::min(usable.w / kWidth, usable.h / kHeight), 1, kMaxScale);
  const char* setting = std::getenv("TSYE_SCALE");
  if (!setting || !*setting) return known ? fits : 1;
  char* end = nullptr;
  long scale = std::strtol(setting, &end, 10);
  if (end == setting || *end != '\0' || scale < 1 || scale > kMaxScale) {
    std::fprintf(stderr,
                 "TSYE_SCALE=%s is not a whole number from 1 to %d; the window uses scale %d.\n",
                 setting, kMaxScale, known ? fits : 1);
    return known ? fits : 1;
  }
  if (known && scale > fits) {
    std::fprintf(stderr, "TSYE_SCALE=%ld does not fit the display; the window uses scale %d.\n",
                 scale, fits);
    return fits;
  }
  return static_cast<int>(scale);
}

// The window's icon: the sixteen colours of the adapter's start-up palette in a 4 x 4 grid
// inside a black frame.
void SetIcon() {
  constexpr int kSize = 32;
  static constexpr uint32_t kColours[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  std::vector<uint32_t> pixels(kSize * kSize, 0xFF000000u);
  for (int y = 2; y < kSize - 2; ++y) {
    for (int x = 2; x < kSize - 2; ++x) {
      const int cell = ((y - 2) / 7) * 4 + (x - 2) / 7;
      if ((x - 2) % 7 == 6 || (y - 2) % 7 == 6) continue;
      pixels[static_cast<size_t>(y) * kSize + x] = 0xFF000000u | kColours[cell & 15];
    }
  }
  SDL_Surface* surface = sdl.CreateRGBSurfaceWithFormatFrom(pixels.data(), kSize, kSize, 32,
                                                            kSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  sdl.SetWindowIcon(win.window, surface);
  sdl.FreeSurface(surface);
}

void DestroyWindow() {
  FreeCursor();
  if (win.texture) sdl.DestroyTexture(win.texture);
  if (win.renderer) sdl.DestroyRenderer(win.renderer);
  if (win.window) sdl.DestroyWindow(win.window);
  win.texture = nullptr;
  win.renderer = nullptr;
  win.window = nullptr;
}

// SDL falls back to drivers that show nothing when there is no display; a user sees no
// screen then, so the graphics mode cannot be had, unless the user chose such a driver.
bool ShowsNothing() {
  const char* driver = sdl.GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
    return false;
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  return !chosen || std::strcmp(chosen, driver) != 0;
}

// The X server went away (it was closed or restarted, or a forwarded connection dropped):
// nothing can be shown or asked any more, and the window's own tear-down at exit would wait
// for the server forever, so the process ends here.
int DisplayLost(void*) {
  std::printf("The connection to the display was lost; the program ends.\n");
  std::fflush(stdout);
  _exit(1);
}

// Whether SDL chose an OpenGL renderer that the processor rasterises (a machine or virtual
// machine without a graphics driver, a virtual X server), unless the user chose the renderer.
bool RasterisesInSoftware(SDL_Renderer* renderer) {
  if (std::getenv("SDL_RENDER_DRIVER")) return false;
  SDL_RendererInfo info{};
  if (sdl.GetRendererInfo(renderer, &info) != 0 || !info.name ||
      std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(sdl.GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get_string(kGlRenderer);
  if (!name) return false;
  const char* text = reinterpret_cast<const char*>(name);
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(text, software)) return true;
  }
  return false;
}

bool OpenScreen() {
  if (win.window) return true;
  win.no_display = false;
  win.failure.clear();
  if (!LoadSdl(&win.failure)) return false;
  // Signals end the process as usual; only the close button asks the program to quit.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0 || ShowsNothing()) {
    sdl.QuitSubSystem(SDL_INIT_VIDEO);
    win.no_display = true;
    return false;
  }
  const char* driver = sdl.GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) {
    SetX11ConnectionLossHandler(DisplayLost);
    // A write to a server that went away must come back as an error for the X library to
    // report through the handler, not end the process unannounced.
    signal(SIGPIPE, SIG_IGN);
  }
  const int scale = ChooseScale();
  sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  win.window = sdl.CreateWindow(ProgramTitle(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
  if (win.window) win.renderer = sdl.CreateRenderer(win.window, -1, 0);
  if (win.renderer && RasterisesInSoftware(win.renderer)) {
    // OpenGL drawn by the processor costs about eight times what SDL's own software renderer
    // with the X server's shared-memory images costs for the same frames: that one is made
    // below, as where no other renderer can be had.
    sdl.DestroyRenderer(win.renderer);
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win.renderer = nullptr;
  }
  if (win.window) sdl.StartTextInput();
  if (win.window && !win.renderer)
    win.renderer = sdl.CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
  if (win.renderer) {
    win.texture = sdl.CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  }
  if (!win.texture) {
    win.failure = sdl.GetError();
    DestroyWindow();
    sdl.QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  sdl.SetTextureBlendMode(win.texture, SDL_BLENDMODE_NONE);
  sdl.SetWindowMinimumSize(win.window, kWidth, kHeight);
  SetIcon();
  SetTitle(ProgramTitle());
  win.shown_title = ProgramTitleGeneration();
  win.frame.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  win.buttons = 0;
  win.input_queue.clear();
  win.handed_out = false;
  win.cursor = Cursor{};
  LayOut();
  UpdateCursor();
  Present();
  return true;
}

void CloseScreen() {
  if (!win.window) return;
  DestroyWindow();
  sdl.QuitSubSystem(SDL_INIT_VIDEO);
}

// The program moved the pointer: move the system's pointer along, so the next motion
// continues from there. Only while it is over the window, never snatched from elsewhere.
void PointerMoved(int16_t x, int16_t y) {
  if (!win.window || sdl.GetMouseFocus() != win.window) return;
  int window_x = 0, window_y = 0;
  ScreenToWindow(x, y, &window_x, &window_y);
  sdl.WarpMouseInWindow(win.window, window_x, window_y);
}

const HostOps kWindowOps = {Poll, Wait, Now, Tone, OpenScreen, CloseScreen, PointerMoved};

}  // namespace

void StartWindow() {
  win.input_since_idle = false;
  InstallHost(&kWindowOps);
  InstallIdler(Idle);
}

void StopWindow() {
  const bool loaded = LoadSdl(nullptr);
  if (loaded) {
    CloseSpeaker();
    CloseScreen();
    sdl.Quit();
  }
  // After the program's own "Can't establish graphics mode.", what the user can do about it.
  if (win.no_display) {
    std::printf(
        "No display could be opened: set DISPLAY (or WAYLAND_DISPLAY) to the display to use,\n"
        "or run without a window with TSYE_VIDEO=headless and an input script (TSYE_SCRIPT).\n");
    std::fflush(stdout);
  } else if (!win.failure.empty()) {
    std::printf("The window could not be opened: %s.\n", win.failure.c_str());
    std::fflush(stdout);
  }
  win.no_display = false;
  win.failure.clear();
}

}  // namespace front_ends
