// orvtool pic decode / encode: BG and BMP pictures to PNG (and the raw bitmap as loaded), and
// PNG to BG so game makers can produce pictures.

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/dsc.h"
#include "graphics/bitmap_store.h"
#include "graphics/picture_formats.h"
#include "tool_command.h"

namespace orv::tool {

namespace {

// Upper bound on the DSC-decoded size of a picture: 256u << 20 bytes, or 256 MiB.
constexpr size_t kMaxDecoded = 256u << 20;

const char* refusalText(uint32_t code) {
  // Maps decodePicture's failure codes to messages. The BMP and BG creation failures share one
  // message.
  switch (code) {
    case kBmpNotWindows: return "not a Windows BMP (info header size is not 40)";
    case kBmpBadPlanes: return "BMP plane count is not 1";
    case kPictureBadBitCount: return "unsupported bit count, or not a BG picture";
    case kBmpCompressed: return "compressed BMP";
    case kBmpBadSize: return "invalid BMP size or pixel rows past the end of the file";
    case kBmpCreateFailed:
    case kBgCreateFailed: return "picture too large for a bitmap";
    default: return "unknown failure";
  }
}

// The bitmap as 8-bit PNG channels. Maps (modes 4-6) are shown byte for byte (modes 4 and 5 as
// RGBA, mode 6 as the high bytes of its three values offset by 128); --raw keeps them exact.
bool writePng(const std::string& path, const ImageView& v, std::string* error) {
  png_image image;
  // libpng's simplified API needs a zeroed png_image whose version field is set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(v.width);
  image.height = static_cast<png_uint_32>(v.height);
  std::vector<uint8_t> rgb;
  int channels = 3;
  // Gray uses 1 channel; A8R8G8B8 and the two map modes use 4. Every other mode, including
  // kModeVectorDistance, is written as 3-channel RGB.
  switch (v.mode) {
    case kModeGray: image.format = PNG_FORMAT_GRAY, channels = 1; break;
    case kModeA8R8G8B8: image.format = PNG_FORMAT_RGBA, channels = 4; break;
    case kModeVectorMap:
    case kModeScalarGrid: image.format = PNG_FORMAT_RGBA, channels = 4; break;
    default: image.format = PNG_FORMAT_RGB; break;
  }
  rgb.resize(static_cast<size_t>(v.width) * v.height * channels);
  uint8_t* o = rgb.data();
  for (int32_t y = 0; y < v.height; ++y) {
    const uint8_t* p = v.row(y);
    for (int32_t x = 0; x < v.width; ++x, p += v.bpp) {
      switch (v.mode) {
        case kModeX1R5G5B5: {
          // Each pixel is a little-endian 16-bit word with red in bits 10..14, green in 5..9 and
          // blue in 0..4.
          const uint16_t w = static_cast<uint16_t>(p[0] | (p[1] << 8));
          for (int shift : {10, 5, 0}) {
            const uint8_t c = (w >> shift) & 0x1F;
            *o++ = static_cast<uint8_t>((c << 3) | (c >> 2));
          }
          break;
        }
        // Pixels are stored as B, G, R (then A), so the bytes are reordered into PNG's R, G, B (A)
        // order.
        case kModeX8R8G8B8: *o++ = p[2], *o++ = p[1], *o++ = p[0]; break;
        case kModeA8R8G8B8: *o++ = p[2], *o++ = p[1], *o++ = p[0], *o++ = p[3]; break;
        case kModeGray: *o++ = p[0]; break;
        case kModeVectorDistance:
          // Bytes 1, 3 and 5 are taken, and adding 128 wraps in uint8_t. A high byte of 0x80
          // becomes 0, and 0x00 becomes 128.
          for (int k = 1; k < 6; k += 2) *o++ = static_cast<uint8_t>(p[k] + 128);
          break;
        default: std::memcpy(o, p, 4), o += 4; break;
      }
    }
  }
  // A row stride of 0 lets libpng use the packed width times channels, which matches how rgb was
  // filled. On failure, libpng leaves its reason in image.message.
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    *error = image.message;
    return false;
  }
  return true;
}

int runDecode(int argc, char** argv) {
  std::string in, out, raw;
  // --raw takes the next argument as its path. Any other dash argument longer than one character
  // prints usage. The first positional argument is the input and the second the PNG output.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0 && i + 1 < argc) {
      raw = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1]) {
      return usage("pic");
    } else if (in.empty()) {
      in = argv[i];
    } else if (out.empty()) {
      out = argv[i];
    } else {
      return usage("pic");
    }
  }
  if (in.empty() || out.empty()) return usage("pic");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!readFile(in, bytes, &error)) return fail(in, error);
  // DSC-wrapped pictures are unwrapped first, capped at kMaxDecoded, and then decoded like plain
  // files.
  if (looksLikeDsc(bytes)) {
    std::optional<std::vector<uint8_t>> plain = dscDecode(bytes, kMaxDecoded, &error);
    if (!plain) return fail(in, "DSC container: " + error);
    bytes = std::move(*plain);
  }
  auto store = std::make_unique<BitmapStore>();
  // The picture is decoded into slot 0 of the store, which view(0) then reads back.
  const uint32_t code = decodePicture(bytes, *store, 0);
  if (code != kPictureOk) return fail(in, refusalText(code));
  const ImageView& v = *store->view(0);
  // A zero-sized picture is refused before any output file is created.
  if (v.width == 0 || v.height == 0) return fail(in, "the picture has no pixels");
  if (!writePng(out, v, &error)) return fail(out, error);
  // The raw file is a 12-byte header of mode, width and height as 32-bit values in host byte
  // order, followed by stride * height pixel bytes, including any row padding. With stride 12 and
  // height 2, that is 12 + 24 = 36 bytes.
  if (!raw.empty()) {
    const size_t pixelBytes = static_cast<size_t>(v.stride) * v.height;
    std::vector<uint8_t> data(12 + pixelBytes);
    const uint32_t fields[3] = {static_cast<uint32_t>(v.mode), static_cast<uint32_t>(v.width),
                                static_cast<uint32_t>(v.height)};
    std::memcpy(data.data(), fields, 12);
    std::memcpy(data.data() + 12, v.pixels, pixelBytes);
    if (!writeFile(raw, data, &error)) return fail(raw, error);
  }
  return 0;
}

// PNG to BG: gray without alpha becomes 8 bits, colour without alpha 24 bits, anything with
// alpha 32 bits. --delta writes delta-coded planes.
int runEncode(int argc, char** argv) {
  std::string in, out;
  int coding = 0;
  for (int i = 1; i < argc; ++i) {
    // --delta sets the coding passed to encodeBg to 1. Without it, the coding is 0.
    if (std::strcmp(argv[i], "--delta") == 0) {
      coding = 1;
    } else if (argv[i][0] == '-' && argv[i][1]) {
      return usage("pic");
    } else if (in.empty()) {
      in = argv[i];
    } else if (out.empty()) {
      out = argv[i];
    } else {
      return usage("pic");
    }
  }
  if (in.empty() || out.empty()) return usage("pic");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!readFile(in, bytes, &error)) return fail(in, error);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // This reads only the PNG header, filling in image.width, image.height and image.format. Once it
  // succeeds, the image must be freed on each early exit, as the two checks below do.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return fail(in, std::string("not a PNG picture: ") + image.message);
  if (image.width > 0xFFFF || image.height > 0xFFFF) {
    png_image_free(&image);
    return fail(in, "pictures are limited to 65535 x 65535 pixels");
  }
  int32_t mode;
  // With alpha, pixels are read as BGRA into A8R8G8B8. Colour without alpha is also read as BGRA,
  // into the 4-byte X8R8G8B8 layout. Anything else is read as 8-bit gray.
  if (image.format & PNG_FORMAT_FLAG_ALPHA) {
    image.format = PNG_FORMAT_BGRA, mode = kModeA8R8G8B8;
  } else if (image.format & PNG_FORMAT_FLAG_COLOR) {
    image.format = PNG_FORMAT_BGRA, mode = kModeX8R8G8B8;
  } else {
    image.format = PNG_FORMAT_GRAY, mode = kModeGray;
  }
  OwnedImage pixels;
  if (!allocateImage(pixels, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
                     mode)) {
    png_image_free(&image);
    return fail(in, "picture too large");
  }
  // libpng writes rows straight into the allocated bitmap, using its stride as the row step.
  if (!png_image_finish_read(&image, nullptr, pixels.view.pixels, pixels.view.stride, nullptr))
    return fail(in, std::string("damaged PNG picture: ") + image.message);
  // In X8R8G8B8, the fourth byte of each pixel (B, G, R, X) was filled by libpng's BGRA output. It
  // is set to 0 here so only colour bytes reach the encoder.
  if (mode == kModeX8R8G8B8)
    for (int32_t i = 3; i < pixels.view.stride * pixels.view.height; i += 4)
      pixels.view.pixels[i] = 0;
  const std::vector<uint8_t> bg = encodeBg(pixels.view, coding);
  // An empty result from encodeBg means the bitmap could not be encoded.
  if (bg.empty()) return fail(in, "cannot be written as BG");
  if (!writeFile(out, bg, &error)) return fail(out, error);
  return 0;
}

int runPic(int argc, char** argv) {
  if (argc < 2) return usage("pic");
  // The subcommand gets argv shifted by one, so its own name sits at argv[0] and its parsing
  // starts at index 1.
  if (std::strcmp(argv[1], "decode") == 0) return runDecode(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "encode") == 0) return runEncode(argc - 1, argv + 1);
  return usage("pic");
}

}  // namespace

ORVTOOL_COMMAND("pic",
                "pic decode IN OUT.png [--raw OUT.bin]\n"
                "pic encode IN.png OUT [--delta]",
                runPic);

}  // namespace orv::tool
