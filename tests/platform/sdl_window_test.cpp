// The SDL window on SDL's offscreen driver, read back through its software renderer: what
// reaches the window is exactly the picture's pixels, whole, in areas, and in shown pictures.
// Its keyboard, with key events pushed as SDL reports them: which virtual keys and which key
// messages they make, and which keys count as held.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_keys.h"

namespace orv::test {
namespace {

constexpr int kW = 8, kH = 4;

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    std::string why;
    if (!window.init(&why)) GTEST_SKIP() << "no SDL video here: " << why;
    ASSERT_TRUE(window.create("test", kW, kH));
  }
  std::vector<uint32_t> shown() {
    std::vector<uint32_t> out;
    int w = 0, h = 0;
    EXPECT_TRUE(window.readBack(out, w, h));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    return out;
  }
  // A 32-bit picture of the window's size whose rows are two pixels longer than it is wide.
  static std::vector<uint32_t> picture(uint32_t base) {
    std::vector<uint32_t> p(static_cast<size_t>(kW + 2) * kH, 0xDEADBE);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) p[y * (kW + 2) + x] = base + 0x010101u * (y * kW + x);
    return p;
  }
  static PresentedPicture view(const std::vector<uint32_t>& p, int width, int height,
                               int rowPixels) {
    PresentedPicture v;
    v.pixels = reinterpret_cast<const uint8_t*>(p.data());
    v.stride = rowPixels * 4;
    v.width = width;
    v.height = height;
    v.bytesPerPixel = 4;
    return v;
  }

  SdlWindow window;
};

TEST_F(SdlWindowTest, WholePicturesAreasAndShownPicturesReachTheWindowExactly) {
  const std::vector<uint32_t> first = picture(0x100000);
  window.present(view(first, kW, kH, kW + 2), nullptr, 0);
  std::vector<uint32_t> expected(kW * kH);
  for (int y = 0; y < kH; ++y) std::memcpy(&expected[y * kW], &first[y * (kW + 2)], kW * 4);
  EXPECT_EQ(shown(), expected);

  // A new picture presented in one area changes only that area.
  const std::vector<uint32_t> second = picture(0x400000);
  const PresentedArea area{2, 1, 3, 2};
  window.present(view(second, kW, kH, kW + 2), &area, 1);
  for (int y = 1; y <= 2; ++y)
    for (int x = 2; x <= 4; ++x) expected[y * kW + x] = second[y * (kW + 2) + x];
  EXPECT_EQ(shown(), expected);

  // A 3 x 3 picture shown at (6, -1) covers only the window's top-right 2 x 2.
  const std::vector<uint32_t> small = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  window.showImage(view(small, 3, 3, 3), 6, -1);
  expected[6] = 4, expected[7] = 5, expected[kW + 6] = 7, expected[kW + 7] = 8;
  EXPECT_EQ(shown(), expected);
  // Wholly outside: nothing changes.
  window.showImage(view(small, 3, 3, 3), kW, 0);
  window.showImage(view(small, 3, 3, 3), -3, 0);
  EXPECT_EQ(shown(), expected);
}

// Where a 3 x 3 white picture lands in a 16 x 8 window, for each way of scaling it.
TEST(SdlWindowScaling, EachScaleModePlacesThePictureWhereItShould) {
  struct Case {
    SdlDisplaySettings::Scale scale;
    int left, top, width, height;
  };
  const Case cases[] = {
      {SdlDisplaySettings::Scale::Integer, 5, 1, 6, 6},  // twice, centred
      {SdlDisplaySettings::Scale::Fit, 4, 0, 8, 8},      // as large as the height allows
      {SdlDisplaySettings::Scale::Stretch, 0, 0, 16, 8},
  };
  const std::vector<uint32_t> white(9, 0xFFFFFF);
  for (const Case& c : cases) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");  // each window's SDL_Quit clears the hints
    SdlWindow window;
    SdlDisplaySettings settings;
    settings.scale = c.scale;
    settings.windowScale = 2;
    window.setDisplaySettings(settings);
    std::string why;
    if (!window.init(&why)) GTEST_SKIP() << "no SDL video here: " << why;
    ASSERT_TRUE(window.create("test", 8, 4));  // a 16 x 8 window
    PresentedPicture p;
    p.pixels = reinterpret_cast<const uint8_t*>(white.data());
    p.stride = 12;
    p.width = p.height = 3;
    window.present(p, nullptr, 0);
    std::vector<uint32_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(window.readBack(out, w, h));
    ASSERT_EQ(std::make_pair(w, h), std::make_pair(16, 8));
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (out[y * w + x] != 0) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(std::make_tuple(left, top, right - left + 1, bottom - top + 1),
              std::make_tuple(c.left, c.top, c.width, c.height))
        << "scale mode " << static_cast<int>(c.scale);
  }
}

// Keys the layout names, keys known only by their place, and the keys only some keyboards have.
TEST(SdlKeys, KeysMapToTheirVirtualKeys) {
  struct Case {
    SDL_Keycode key;
    SDL_Scancode place;
    uint32_t vk;
  };
  const Case cases[] = {
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0xBA},
      {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 0xBB},
      {SDLK_COMMA, SDL_SCANCODE_COMMA, 0xBC},
      {SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD},
      {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0xBE},
      {SDLK_SLASH, SDL_SCANCODE_SLASH, 0xBF},
      {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0xC0},
      {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0xDB},
      {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 0xDC},
      {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 0xDD},
      {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0xDE},
      // A Japanese layout: ':' '@' '^' where a US one has ' [ =, and the ro and yen keys,
      // which both type a backslash.
      {SDLK_COLON, SDL_SCANCODE_APOSTROPHE, 0xBA},
      {SDLK_AT, SDL_SCANCODE_LEFTBRACKET, 0xC0},
      {SDLK_CARET, SDL_SCANCODE_EQUALS, 0xDE},
      {SDLK_BACKSLASH, SDL_SCANCODE_INTERNATIONAL1, 0xE2},
      {SDLK_BACKSLASH, SDL_SCANCODE_INTERNATIONAL3, 0xDC},
      {SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
      // Characters the table does not know keep the key of their place: a German u-umlaut, a
      // Cyrillic letter, a French '&' on the 1 key.
      {0xFC, SDL_SCANCODE_LEFTBRACKET, 0xDB},
      {0x0444, SDL_SCANCODE_A, 'A'},
      {SDLK_AMPERSAND, SDL_SCANCODE_1, '1'},
      // ... while a known character wins over its place (an AZERTY A on the US Q).
      {SDLK_a, SDL_SCANCODE_Q, 'A'},
      {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 0x6A},
      {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0x6B},
      {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0x6D},
      {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0x6E},
      {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0x6F},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D},
      {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0x14},
      {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
      {SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, 0x91},
      {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
      {SDLK_F13, SDL_SCANCODE_F13, 0x7C},
      {SDLK_F24, SDL_SCANCODE_F24, 0x87},
      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
      {SDLK_RALT, SDL_SCANCODE_RALT, 0x12},
      // Unknown keys make nothing.
      {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 0},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sdlVirtualKey(c.key, c.place), c.vk)
        << "key 0x" << std::hex << c.key << " at place " << std::dec << c.place;
}

TEST_F(SdlWindowTest, EveryKeyOfAVirtualKeyCountsAsHeld) {
  struct Case {
    SDL_Scancode down;
    uint32_t vk;
    bool held;
  };
  const Case cases[] = {
      {SDL_SCANCODE_LCTRL, 0x11, true},
      {SDL_SCANCODE_RCTRL, 0x11, true},
      {SDL_SCANCODE_LSHIFT, 0x10, true},
      {SDL_SCANCODE_RSHIFT, 0x10, true},
      {SDL_SCANCODE_LALT, 0x12, true},
      {SDL_SCANCODE_RALT, 0x12, true},
      {SDL_SCANCODE_RETURN, 0x0D, true},
      {SDL_SCANCODE_KP_ENTER, 0x0D, true},
      {SDL_SCANCODE_SEMICOLON, 0xBA, true},
      {SDL_SCANCODE_RCTRL, 0x10, false},
      // A held key the engine does not know is not the code 0.
      {SDL_SCANCODE_APPLICATION, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> state(SDL_NUM_SCANCODES, 0);
    state[c.down] = 1;
    EXPECT_EQ(sdlVirtualKeyHeld(c.vk, state.data(), static_cast<int>(state.size())), c.held)
        << "scancode " << c.down << ", virtual key 0x" << std::hex << c.vk;
  }
  const std::vector<uint8_t> none(SDL_NUM_SCANCODES, 0);
  EXPECT_FALSE(sdlVirtualKeyHeld(0x11, none.data(), static_cast<int>(none.size())));
}

// Each step is one key event as SDL reports it (the modifiers as they are after it) and the one
// key message it must make, in order, since Alt's release depends on what came before it.
TEST_F(SdlWindowTest, AltF10AndKeysWithAltComeAsSystemKeys) {
  constexpr uint32_t kDown = 0x100, kUp = 0x101, kSysDown = 0x104, kSysUp = 0x105;
  constexpr uint32_t kAltBit = 1u << 29, kRepeat = 1u << 30, kRelease = 3u << 30;
  struct Step {
    bool down;
    SDL_Keycode key;
    SDL_Scancode place;
    uint16_t mod;
    bool repeat;
    uint32_t message, vk, lParam;
  };
  const Step steps[] = {
      // Alt alone, down and up.
      {true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, false, kSysDown, 0x12, 1 | kAltBit},
      {true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, true, kSysDown, 0x12, 1 | kAltBit | kRepeat},
      {false, SDLK_LALT, SDL_SCANCODE_LALT, 0, false, kSysUp, 0x12, 1 | kRelease},
      // Alt+F4: Alt comes up as an ordinary key after a combination.
      {true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, false, kSysDown, 0x12, 1 | kAltBit},
      {true, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, false, kSysDown, 0x73, 1 | kAltBit},
      {false, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, false, kSysUp, 0x73, 1 | kAltBit | kRelease},
      {false, SDLK_LALT, SDL_SCANCODE_LALT, 0, false, kUp, 0x12, 1 | kRelease},
      // F10 without Alt.
      {true, SDLK_F10, SDL_SCANCODE_F10, 0, false, kSysDown, 0x79, 1},
      {false, SDLK_F10, SDL_SCANCODE_F10, 0, false, kSysUp, 0x79, 1 | kRelease},
      // Right Alt with a punctuation key.
      {true, SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT, false, kSysDown, 0x12, 1 | kAltBit},
      {true, SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_RALT, false, kSysDown, 0xBE, 1 | kAltBit},
      {false, SDLK_RALT, SDL_SCANCODE_RALT, 0, false, kUp, 0x12, 1 | kRelease},
      // Ctrl+Alt types characters on some layouts: ordinary keys.
      {true, SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, false, kDown, 0x11, 1},
      {true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_RCTRL | KMOD_LALT, false, kDown, 0x12, 1 | kAltBit},
      {true, SDLK_q, SDL_SCANCODE_Q, KMOD_RCTRL | KMOD_LALT, false, kDown, 'Q', 1 | kAltBit},
      {false, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_RCTRL, false, kUp, 0x12, 1 | kRelease},
      {false, SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0, false, kUp, 0x11, 1 | kRelease},
      // Plain keys, newly mapped ones among them.
      {true, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, false, kDown, 0xBA, 1},
      {true, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, true, kDown, 0xBA, 1 | kRepeat},
      {false, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0, false, kUp, 0xBA, 1 | kRelease},
      {true, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, false, kDown, 0x0D, 1},
      {true, SDLK_F13, SDL_SCANCODE_F13, 0, false, kDown, 0x7C, 1},
  };
  for (const Step& step : steps) {
    SDL_Event e{};
    e.type = step.down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = step.down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = step.repeat;
    e.key.keysym.sym = step.key;
    e.key.keysym.scancode = step.place;
    e.key.keysym.mod = step.mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // SDL closes each round of polling once, which may come before the pushed event.
    WindowMessage m;
    bool made = false;
    for (int round = 0; round < 2 && !made; ++round)
      while (!made && window.take(m)) made = m.message >= kDown && m.message <= kSysUp;
    ASSERT_TRUE(made) << "no key message for key 0x" << std::hex << step.key;
    EXPECT_EQ(std::make_tuple(m.message, m.wParam, m.lParam),
              std::make_tuple(step.message, step.vk, step.lParam))
        << "key 0x" << std::hex << step.key << (step.down ? " down" : " up");
  }
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// A dropped file reaches the engine only while the window accepts drops; the cursor slots
// without a cursor leave the cursor alone.
TEST_F(SdlWindowTest, DropsOnlyWhileAcceptedAndCursorSlots) {
  auto dropAndTake = [&](const char* path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path);
    e.drop.windowID = SDL_GetWindowID(SDL_GetMouseFocus());
    EXPECT_EQ(SDL_PushEvent(&e), 1);
    std::vector<WindowMessage> out;
    for (WindowMessage m; window.take(m);)
      if (m.message == 0x233) out.push_back(m);
    return out;
  };
  EXPECT_TRUE(dropAndTake("/tmp/a.sav").empty());
  window.acceptDrops(true);
  const std::vector<WindowMessage> got = dropAndTake("/tmp/b c.sav");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "/tmp/b c.sav");
  for (int shape = 0; shape < 5; ++shape) window.setCursorShape(shape);
}

// Typed and composed text come through as the field's messages, and the overlay is drawn over
// the picture.
TEST_F(SdlWindowTest, TextInputAndTheOverlay) {
  auto push = [&](uint32_t type, const char* text) {
    SDL_Event e{};
    e.type = type;
    uint32_t id = 0;  // the test's window, found by its title
    for (uint32_t i = 1; i < 64 && !id; ++i)
      if (SDL_Window* w = SDL_GetWindowFromID(i); w && std::string(SDL_GetWindowTitle(w)) == "test")
        id = i;
    if (type == SDL_TEXTINPUT) {
      e.text.windowID = id;
      SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    } else {
      e.edit.windowID = id;
      SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
    }
    EXPECT_EQ(SDL_PushEvent(&e), 1);
  };
  window.textInput(true, {10, 10, 100, 20});
  push(SDL_TEXTEDITING, "かな");
  push(SDL_TEXTINPUT, "仮名");
  std::vector<WindowMessage> got;
  for (WindowMessage m; window.take(m);)
    if (m.message == kWmTextInput || m.message == kWmTextEditing) got.push_back(m);
  window.textInput(false, {0, 0, 0, 0});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, kWmTextEditing);
  EXPECT_EQ(got[0].text, "かな");
  EXPECT_EQ(got[1].message, kWmTextInput);
  EXPECT_EQ(got[1].text, "仮名");

  const std::vector<uint32_t> base = picture(0x100000);
  window.present(view(base, kW, kH, kW + 2), nullptr, 0);
  const std::vector<uint32_t> before = shown();
  const std::vector<uint32_t> box(4, 0x00FF00);
  const PresentedPicture boxView = view(box, 2, 2, 2);
  window.showOverlay(&boxView, 1, 1);
  std::vector<uint32_t> expected = before;
  for (int y = 1; y <= 2; ++y)
    for (int x = 1; x <= 2; ++x) expected[y * kW + x] = 0x00FF00;
  EXPECT_EQ(shown(), expected);
  window.showOverlay(nullptr, 0, 0);
  EXPECT_EQ(shown(), before);
}

TEST_F(SdlWindowTest, APlaceOffEveryDisplayLandsOnOne) {
  SDL_Rect display;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
  window.place(display.x + 3, display.y + 5);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(window.position(x, y));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(display.x + 3, display.y + 5));
  window.place(-100000, 100000);
  ASSERT_TRUE(window.position(x, y));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(display.x, display.y + display.h - kH));
}

}  // namespace
}  // namespace orv::test
