/*
 * Folds, splits and rebuilds engine paths byte by byte, stepping over the second byte of each
 * two-byte Shift-JIS character so that it is never folded or taken for a separator. folderPart and
 * fileNamePart both split at lastSeparator, which counts only backslashes, while
 * splitPathComponents also splits at '/'. absoluteEnginePath takes its drive from driveLetterOf
 * and its folders from splitPathComponents, then resolves "." and "..".
 */
#include "base/names.h"

#include "base/text_encoding.h"

namespace orv {

std::string normaliseName(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(out[i]);
    // A lead byte in the last position moves i past the end, so the loop simply stops.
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

std::vector<std::string> splitPathComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(path[i]);
    // A lead byte in the last position has no second byte and is kept as a character of its own in
    // the else branch.
    if (isSjisLeadByte(b) && i + 1 < path.size()) {
      cur += path[i];
      cur += path[++i];
    } else if (b == '\\' || b == '/') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += path[i];
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

char driveLetterOf(std::string_view path) {
  // "c:\\x" gives 'C'; "1:" and "" give 0.
  if (path.size() < 2 || path[1] != ':') return 0;
  char c = path[0];
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  return (c >= 'A' && c <= 'Z') ? c : 0;
}

std::string absoluteEnginePath(std::string_view path, std::string_view current) {
  char drive = driveLetterOf(path);
  std::vector<std::string> parts;
  if (drive) {
    path.remove_prefix(2);
  } else {
    drive = driveLetterOf(current);
    // With a drive on neither path, 'C' is used.
    if (!drive) drive = 'C';
    // A path that does not start with a separator continues from current's folders.
    if (path.empty() || (path[0] != '\\' && path[0] != '/'))
      parts = splitPathComponents(current.size() >= 2 ? current.substr(2) : current);
  }
  for (std::string& part : splitPathComponents(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // ".." at the root is dropped, so a path never climbs above its drive.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  // ("..\\b", "d:\\x\\y") gives parts x, b and so "D:\\x\\b"; ("\\", "c:\\a") leaves no parts and
  // gives "C:\\".
  std::string out{drive, ':'};
  for (const std::string& part : parts) out += "\\" + part;
  if (parts.empty()) out += '\\';
  return out;
}

}  // namespace orv
