/*
 * Turns an ImageView into an 8-bit RGB PNG file. writeScreenshotPng checks the view, opens a .part
 * file and hands it to encodePng, which drives libpng one row at a time while toRgb converts each
 * source row into one shared RGB buffer. The temporary file is flushed, synced and closed, and
 * only then renamed over the target; on any failure it is removed. encodePng keeps everything that
 * needs destruction outside its setjmp region, because a libpng error jumps back into it.
 */
#include "main/screenshot_png.h"

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orv {

namespace {

// Fills out with width*3 bytes in R, G, B order, so out must hold at least that many. 16-bit
// pixels go through fromRgb555, whose result is read as 0xRRGGBB. Every other mode is read as 4
// bytes per pixel: byte 2 is red, byte 1 green, byte 0 blue, and byte 3 is dropped.
void toRgb(const ImageView& v, int32_t y, uint8_t* out) {
  const uint8_t* row = v.row(y);
  if (v.mode == kModeX1R5G5B5) {
    for (int32_t x = 0; x < v.width; ++x) {
      uint16_t p;
      // Copied with memcpy rather than read through a cast, since row + 2*x need not be aligned
      // for uint16_t.
      std::memcpy(&p, row + 2 * x, 2);
      const uint32_t c = fromRgb555(p);
      out[3 * x] = static_cast<uint8_t>(c >> 16);
      out[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(c);
    }
  } else {
    for (int32_t x = 0; x < v.width; ++x) {
      out[3 * x] = row[4 * x + 2];
      out[3 * x + 1] = row[4 * x + 1];
      out[3 * x + 2] = row[4 * x];
    }
  }
}

// The libpng part on its own: nothing here may need destruction when libpng jumps back.
bool encodePng(const ImageView& picture, std::FILE* f, uint8_t* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // setjmp returns nonzero when libpng reports an error while writing; ok then stays false and
  // control falls through to the destroy call. A failed create of png or info skips straight there
  // as well.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    // Fixed settings, so the same picture always gives the same bytes.
    png_set_compression_level(png, 9);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < picture.height; ++y) {
      toRgb(picture, y, row);
      png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // Runs on every path: after success, after a libpng jump, or when creation failed.
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace

bool writeScreenshotPng(const ImageView& picture, const std::string& path, std::string* why) {
  // Rejects a missing pixel pointer, an empty size, or any mode other than the three handled here,
  // before any file is created.
  if (!picture.pixels || picture.width <= 0 || picture.height <= 0 ||
      (picture.mode != kModeX1R5G5B5 && picture.mode != kModeX8R8G8B8 &&
       picture.mode != kModeA8R8G8B8)) {
    if (why) *why = "there is no screen picture";
    return false;
  }
  // Written beside the target and renamed over it, so a failed write never leaves a cut-off
  // picture under the name asked for.
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) {
    if (why) *why = "cannot write " + path;
    return false;
  }
  // One RGB row buffer is reused for every row; width is positive here, so it holds at least 3
  // bytes.
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
  bool ok = encodePng(picture, f, row.data());
  // fsync pushes the bytes to disk before the rename, so the name never points at data still in
  // the cache. A flush or sync failure still lets fclose run.
  if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0) ok = false;
  if (std::fclose(f) != 0) ok = false;
  // The rename is tried only when everything before it succeeded, and a failed rename also counts
  // as failure.
  if (ok && std::rename(part.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    // The .part file is removed on any failure, including a failed rename.
    std::remove(part.c_str());
    if (why) *why = "cannot write " + path;
  }
  return ok;
}

}  // namespace orv
