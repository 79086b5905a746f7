/*
 * Maps SDL keys to the engine's virtual-key codes through one table. Each row pairs a code with
 * the character a US layout gives and the key's place on a US keyboard. sdlVirtualKey searches the
 * table in three passes: place-first rows, then the layout's character, then the key's place.
 * sdlVirtualKeyHeld runs each held scancode back through it, using the character the current
 * layout gives that place. A compile-time check keeps each character and each place to one row, so
 * no row hides another.
 */
#include "platform/sdl/sdl_keys.h"

#include <SDL_keyboard.h>

namespace orv {

namespace {

// Because this equals SDLK_UNKNOWN and the character pass is skipped for an unknown key, a
// by-place row can never match by character.
constexpr SDL_Keycode kByPlace = SDLK_UNKNOWN;           // the key goes by its place first
// Because this equals SDL_SCANCODE_UNKNOWN and the place pass is skipped for an unknown place,
// these rows can only ever match by character.
constexpr SDL_Scancode kNoPlace = SDL_SCANCODE_UNKNOWN;  // no US key types it unshifted

// Several rows can share one vk. Both Shift keys give 0x10, and both Enter keys give 0x0D.
struct KeyRow {
  uint32_t vk;
  SDL_Keycode key;     // what the key gives in a US layout, or kByPlace
  SDL_Scancode place;  // where it sits on a US keyboard, or kNoPlace
};

// One row per key, in virtual-key order.
constexpr KeyRow kKeys[] = {
    {0x08, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
    {0x09, SDLK_TAB, SDL_SCANCODE_TAB},
    {0x0D, SDLK_RETURN, SDL_SCANCODE_RETURN},
    {0x0D, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER},
    {0x10, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
    {0x10, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT},
    {0x11, SDLK_LCTRL, SDL_SCANCODE_LCTRL},
    {0x11, SDLK_RCTRL, SDL_SCANCODE_RCTRL},
    {0x12, SDLK_LALT, SDL_SCANCODE_LALT},
    {0x12, SDLK_RALT, SDL_SCANCODE_RALT},
    {0x13, SDLK_PAUSE, SDL_SCANCODE_PAUSE},
    {0x14, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
    {0x1B, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
    {0x20, SDLK_SPACE, SDL_SCANCODE_SPACE},
    {0x21, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},
    {0x22, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {0x23, SDLK_END, SDL_SCANCODE_END},
    {0x24, SDLK_HOME, SDL_SCANCODE_HOME},
    {0x25, SDLK_LEFT, SDL_SCANCODE_LEFT},
    {0x26, SDLK_UP, SDL_SCANCODE_UP},
    {0x27, SDLK_RIGHT, SDL_SCANCODE_RIGHT},
    {0x28, SDLK_DOWN, SDL_SCANCODE_DOWN},
    {0x2D, SDLK_INSERT, SDL_SCANCODE_INSERT},
    {0x2E, SDLK_DELETE, SDL_SCANCODE_DELETE},
    {0x30, SDLK_0, SDL_SCANCODE_0},
    {0x31, SDLK_1, SDL_SCANCODE_1},
    {0x32, SDLK_2, SDL_SCANCODE_2},
    {0x33, SDLK_3, SDL_SCANCODE_3},
    {0x34, SDLK_4, SDL_SCANCODE_4},
    {0x35, SDLK_5, SDL_SCANCODE_5},
    {0x36, SDLK_6, SDL_SCANCODE_6},
    {0x37, SDLK_7, SDL_SCANCODE_7},
    {0x38, SDLK_8, SDL_SCANCODE_8},
    {0x39, SDLK_9, SDL_SCANCODE_9},
    {0x41, SDLK_a, SDL_SCANCODE_A},
    {0x42, SDLK_b, SDL_SCANCODE_B},
    {0x43, SDLK_c, SDL_SCANCODE_C},
    {0x44, SDLK_d, SDL_SCANCODE_D},
    {0x45, SDLK_e, SDL_SCANCODE_E},
    {0x46, SDLK_f, SDL_SCANCODE_F},
    {0x47, SDLK_g, SDL_SCANCODE_G},
    {0x48, SDLK_h, SDL_SCANCODE_H},
    {0x49, SDLK_i, SDL_SCANCODE_I},
    {0x4A, SDLK_j, SDL_SCANCODE_J},
    {0x4B, SDLK_k, SDL_SCANCODE_K},
    {0x4C, SDLK_l, SDL_SCANCODE_L},
    {0x4D, SDLK_m, SDL_SCANCODE_M},
    {0x4E, SDLK_n, SDL_SCANCODE_N},
    {0x4F, SDLK_o, SDL_SCANCODE_O},
    {0x50, SDLK_p, SDL_SCANCODE_P},
    {0x51, SDLK_q, SDL_SCANCODE_Q},
    {0x52, SDLK_r, SDL_SCANCODE_R},
    {0x53, SDLK_s, SDL_SCANCODE_S},
    {0x54, SDLK_t, SDL_SCANCODE_T},
    {0x55, SDLK_u, SDL_SCANCODE_U},
    {0x56, SDLK_v, SDL_SCANCODE_V},
    {0x57, SDLK_w, SDL_SCANCODE_W},
    {0x58, SDLK_x, SDL_SCANCODE_X},
    {0x59, SDLK_y, SDL_SCANCODE_Y},
    {0x5A, SDLK_z, SDL_SCANCODE_Z},
    {0x60, SDLK_KP_0, SDL_SCANCODE_KP_0},
    {0x61, SDLK_KP_1, SDL_SCANCODE_KP_1},
    {0x62, SDLK_KP_2, SDL_SCANCODE_KP_2},
    {0x63, SDLK_KP_3, SDL_SCANCODE_KP_3},
    {0x64, SDLK_KP_4, SDL_SCANCODE_KP_4},
    {0x65, SDLK_KP_5, SDL_SCANCODE_KP_5},
    {0x66, SDLK_KP_6, SDL_SCANCODE_KP_6},
    {0x67, SDLK_KP_7, SDL_SCANCODE_KP_7},
    {0x68, SDLK_KP_8, SDL_SCANCODE_KP_8},
    {0x69, SDLK_KP_9, SDL_SCANCODE_KP_9},
    {0x6A, SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY},
    {0x6B, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS},
    {0x6D, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS},
    {0x6E, SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD},
    {0x6F, SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
    {0x70, SDLK_F1, SDL_SCANCODE_F1},
    {0x71, SDLK_F2, SDL_SCANCODE_F2},
    {0x72, SDLK_F3, SDL_SCANCODE_F3},
    {0x73, SDLK_F4, SDL_SCANCODE_F4},
    {0x74, SDLK_F5, SDL_SCANCODE_F5},
    {0x75, SDLK_F6, SDL_SCANCODE_F6},
    {0x76, SDLK_F7, SDL_SCANCODE_F7},
    {0x77, SDLK_F8, SDL_SCANCODE_F8},
    {0x78, SDLK_F9, SDL_SCANCODE_F9},
    {0x79, SDLK_F10, SDL_SCANCODE_F10},
    {0x7A, SDLK_F11, SDL_SCANCODE_F11},
    {0x7B, SDLK_F12, SDL_SCANCODE_F12},
    {0x7C, SDLK_F13, SDL_SCANCODE_F13},
    {0x7D, SDLK_F14, SDL_SCANCODE_F14},
    {0x7E, SDLK_F15, SDL_SCANCODE_F15},
    {0x7F, SDLK_F16, SDL_SCANCODE_F16},
    {0x80, SDLK_F17, SDL_SCANCODE_F17},
    {0x81, SDLK_F18, SDL_SCANCODE_F18},
    {0x82, SDLK_F19, SDL_SCANCODE_F19},
    {0x83, SDLK_F20, SDL_SCANCODE_F20},
    {0x84, SDLK_F21, SDL_SCANCODE_F21},
    {0x85, SDLK_F22, SDL_SCANCODE_F22},
    {0x86, SDLK_F23, SDL_SCANCODE_F23},
    {0x87, SDLK_F24, SDL_SCANCODE_F24},
    {0x90, SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR},
    {0x91, SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK},
    {0xBA, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON},
    {0xBA, SDLK_COLON, kNoPlace},  // Japanese layouts
    {0xBB, SDLK_EQUALS, SDL_SCANCODE_EQUALS},
    {0xBB, SDLK_PLUS, kNoPlace},  // layouts with an unshifted +
    {0xBC, SDLK_COMMA, SDL_SCANCODE_COMMA},
    {0xBD, SDLK_MINUS, SDL_SCANCODE_MINUS},
    {0xBE, SDLK_PERIOD, SDL_SCANCODE_PERIOD},
    {0xBF, SDLK_SLASH, SDL_SCANCODE_SLASH},
    {0xC0, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE},
    {0xC0, SDLK_AT, kNoPlace},  // Japanese layouts
    {0xDB, SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET},
    {0xDC, SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH},
    {0xDC, kByPlace, SDL_SCANCODE_INTERNATIONAL3},  // the Japanese yen key
    {0xDD, SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET},
    {0xDE, SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE},
    {0xDE, SDLK_CARET, kNoPlace},                   // Japanese layouts
    {0xE2, kByPlace, SDL_SCANCODE_NONUSBACKSLASH},  // the ISO key beside the left Shift
    {0xE2, kByPlace, SDL_SCANCODE_INTERNATIONAL1},  // the Japanese ro key
};

// Two rows for one character or one place would leave the second unreachable.
constexpr bool rowsDistinct() {
  // This compares every pair of rows. It runs only at compile time, through the static_assert
  // below.
  for (const KeyRow& a : kKeys)
    for (const KeyRow& b : kKeys) {
      // Rows are compared by address, so a row is never compared with itself.
      if (&a == &b) continue;
      // kByPlace and kNoPlace are exempt, because three rows hold kByPlace and four hold kNoPlace.
      if (a.key != kByPlace && a.key == b.key) return false;
      if (a.place != kNoPlace && a.place == b.place) return false;
    }
  return true;
}
static_assert(rowsDistinct(), "a key or a place has two rows");

}  // namespace

// On a QWERTZ layout the key at SDL_SCANCODE_Y gives SDLK_z, so the second pass returns 0x5A and
// the letter follows the layout. A Cyrillic letter gives a keycode the table lacks, so the third
// pass goes by its place; for example, SDL_SCANCODE_A gives 0x41.
uint32_t sdlVirtualKey(SDL_Keycode key, SDL_Scancode place) {
  // Place-first rows win over the key's character. The ISO key therefore gives 0xE2 even when its
  // layout has it type a character another row holds, such as a backslash.
  for (const KeyRow& r : kKeys)
    if (r.key == kByPlace && r.place == place) return r.vk;
  // This pass is skipped for an unknown key, so kByPlace rows never match here.
  if (key != SDLK_UNKNOWN)
    for (const KeyRow& r : kKeys)
      if (r.key == key) return r.vk;
  // This pass is skipped for an unknown place, so kNoPlace rows never match here.
  if (place != SDL_SCANCODE_UNKNOWN)
    for (const KeyRow& r : kKeys)
      if (r.place == place) return r.vk;
  return 0;
}

// Every held scancode is scanned, not just one. Several places can give one vk (either Ctrl), and
// which place gives a vk depends on the layout.
bool sdlVirtualKeyHeld(uint32_t vk, const uint8_t* state, int count) {
  // 0 is what unknown keys map to. Without this check, any held key the table lacks would count as
  // held for 0.
  if (vk == 0 || !state) return false;
  // Bounding s by SDL_NUM_SCANCODES keeps the cast below within the scancode range.
  for (int s = 0; s < count && s < SDL_NUM_SCANCODES; ++s) {
    if (!state[s]) continue;
    const SDL_Scancode place = static_cast<SDL_Scancode>(s);
    // Each held place is mapped with its current layout character, so the answer agrees with what
    // key events for that key would give.
    if (sdlVirtualKey(SDL_GetKeyFromScancode(place), place) == vk) return true;
  }
  return false;
}

}  // namespace orv
