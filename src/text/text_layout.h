#pragma once
// Text into images: colouring glyph coverage into the pixel modes, plain text with and without
// wrapping, the message layout into TextNodes (kinsoku, hanging punctuation, the hanging indent
// after an opening bracket, proportional and fixed pitch, shadows, underline, ruby), measuring,
// one-bit text and the hex dump.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/rect.h"
#include "graphics/bitmap_store.h"
#include "graphics/image_view.h"
#include "text/sjis_unicode.h"
#include "text/text_system.h"

namespace orv {

// The built-in character lists, as stored bytes.
extern const std::string_view kHangingList;
extern const std::string_view kLineStartProhibitedList;
extern const std::string_view kMarginAllowedList;
extern const std::string_view kOpeningList;

// Colours coverage bytes into the target (as much as both cover): coverage 0 clears the pixel,
// else the colour (0x00RRGGBB) scaled by it in modes 0 and 1, or with the coverage as alpha in
// mode 2; mode 3 takes the colour's gray level scaled. False for the modes that hold no
// pictures (4..6), which are left as they are.
bool colourCoverage(const ImageView& target, const uint8_t* coverage, int32_t stride,
                    uint32_t colour);

// The same result as colouring into an image of the target's mode and copying that onto the
// target with effect mode 0, in one pass: the path plain text takes.
void colourOver(const ImageView& target, const uint8_t* coverage, int32_t stride, uint32_t colour);
// One row of colourOver into A8R8G8B8 pixels: w coverage bytes over w pixels, colour channels
// 0..255. The scalar form is the reference; the SSE2 and AVX2 forms (falling back to the
// narrower one where the instructions are missing) give the same bytes, and colourOver uses
// the widest the processor has.
void colourOverRowScalar(uint8_t* pixels, const uint8_t* coverage, int32_t w, uint32_t R,
                         uint32_t G, uint32_t B);
void colourOverRowSse2(uint8_t* pixels, const uint8_t* coverage, int32_t w, uint32_t R, uint32_t G,
                       uint32_t B);
// Call only where the processor has AVX2.
void colourOverRowAvx2(uint8_t* pixels, const uint8_t* coverage, int32_t w, uint32_t R, uint32_t G,
                       uint32_t B);
// h such rows at once: pixel rows `pitch` bytes apart, coverage rows `stride` bytes apart. The
// AVX2 form (call only where the processor has it) reads no coverage byte and writes no pixel
// beyond the w of each row.
void colourOverBlockScalar(uint8_t* pixels, int32_t pitch, const uint8_t* coverage, int32_t stride,
                           int32_t w, int32_t h, uint32_t R, uint32_t G, uint32_t B);
void colourOverBlockAvx2(uint8_t* pixels, int32_t pitch, const uint8_t* coverage, int32_t stride,
                         int32_t w, int32_t h, uint32_t R, uint32_t G, uint32_t B);
// The same with AVX-512 (foundation, byte/word and vector-length parts), where cpuHasAvx512().
void colourOverBlockAvx512(uint8_t* pixels, int32_t pitch, const uint8_t* coverage, int32_t stride,
                           int32_t w, int32_t h, uint32_t R, uint32_t G, uint32_t B);
bool cpuHasAvx512();

// The padding on each side of a proportional character in plain text.
int32_t plainPadding(int32_t boxWidth, int32_t size);
// The spacing of a proportional character in message text.
int32_t messageSpacing(int32_t fullAdvance, int32_t boxWidth);

struct TextMeasure {
  int32_t total = 0;
  int32_t withoutOuterHalves = 0;  // less half the first spacing and half the last
  int32_t withoutLastHalf = 0;
};
TextMeasure measureText(TextSystem& ts, std::string_view text, FontSetting& font,
                        bool proportional);

// A character's coloured image: a view of `scratch` (2s x s in the wanted mode).
struct CharImage {
  ImageView view;
  int32_t advance = 0;
  int32_t boxWidth = 0;
};
CharImage colourChar(TextSystem& ts, FontSetting& font, uint32_t code, bool twoByte,
                     bool proportional, uint32_t colour, const ImageView& scratch);

struct PlainTextResult {
  int32_t lines = 0;   // 1 + the line breaks
  int32_t widest = 0;  // the widest line's advance
};
// Plain text from pen (x, y) into the target; wrapping against the target's width.
PlainTextResult drawPlainText(TextSystem& ts, const ImageView& target, int32_t x, int32_t y,
                              std::string_view text, FontSetting& font, bool proportional,
                              bool wrap, int32_t lineSpacing, uint32_t colour);

struct TextNode {
  bool drawn = false;
  bool reading = false;  // a ruby reading character
  int32_t startDelay = 0;
  int32_t fadeStep = 0;
  int32_t fadeLength = 0;
  int32_t x = 0, y = 0;
  uint32_t code = 0;
  OwnedImage image;
  std::string rubyBase;  // on the first character of a ruby group
  int32_t rubyWidth = 0;
  int32_t rubyBaseChars = 0;
  std::vector<uint32_t> rubyReading;
};

struct MessageLayoutRequest {
  std::string_view text;
  int32_t penX = 0, penY = 0;
  Rect area;
  int32_t linePitch = 0;
  FontSetting* font = nullptr;
  bool proportional = false;
  bool wrap = true;
  uint32_t colour = 0xFFFFFF;
  bool noDecoration = false;
  bool ruby = false;
  const RubyDictionary* dictionary = nullptr;
  int32_t pixelMode = kModeA8R8G8B8;
};

struct MessageLayout {
  std::vector<TextNode> nodes;  // ruby readings first, then the text in order
  int32_t lines = 1;
  int32_t penX = 0, penY = 0;  // after the last character
};

MessageLayout layoutMessage(TextSystem& ts, const MessageLayoutRequest& request);

// Copies every node onto the target with the effect; returns the rectangles drawn.
std::vector<Rect> drawNodes(const ImageView& target, const std::vector<TextNode>& nodes,
                            int32_t effectMode, int32_t level);

// A character as a printing control draws it: the glyph image (with the global shadow when on,
// offset by percent * size / 100), the advance and the padding before the image.
struct PrintedChar {
  OwnedImage image;
  int32_t advance = 0;
  int32_t padding = 0;
};
bool renderPrintedChar(TextSystem& ts, FontSetting& font, const SjisChar& c, bool proportional,
                       uint32_t colour, int32_t mode, PrintedChar& out);

// One-bit text (no anti-aliasing) from pen (x, y); the total advance, or -1 when no font of
// that face and size can be made.
int32_t drawOneBitText(TextSystem& ts, const ImageView& target, int32_t x, int32_t y,
                       std::string_view text, std::string_view face, int32_t size, bool bold,
                       int32_t spacing, uint32_t colour);

// Rows of 16 bytes as "%.4X : " and "%.2X " per byte, one row per font size downwards.
void hexDump(TextSystem& ts, const ImageView& target, int32_t x, int32_t y, const uint8_t* data,
             size_t length, FontSetting& font, uint32_t colour);

}  // namespace orv
