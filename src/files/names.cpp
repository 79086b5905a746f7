/*
 * Walks names byte by byte, stepping over the second byte of each Shift-JIS pair so it is never
 * lowered or taken as a separator; only ASCII capitals are folded.
 */
#include "files/names.h"

#include "script/text_encoding.h"

namespace orv {

std::string normaliseName(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(out[i]);
    if (isSjisLeadByte(b)) {
      ++i;  // the second byte stays as it is
    } else if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b + ('a' - 'A'));
    }
  }
  return out;
}

size_t lastSeparator(std::string_view path) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(path[i]);
    // A lead byte in the final position steps the index past the end and ends the loop.
    if (isSjisLeadByte(b)) {
      ++i;
    } else if (b == '\\') {
      last = i;
    }
  }
  return last;
}

std::string_view folderPart(std::string_view path) {
  size_t sep = lastSeparator(path);
  return sep == std::string_view::npos ? std::string_view() : path.substr(0, sep);
}

std::string_view fileNamePart(std::string_view path) {
  size_t sep = lastSeparator(path);
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

}  // namespace orv
