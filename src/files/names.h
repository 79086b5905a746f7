#pragma once
// File and archive names as the engine compares them: Shift-JIS bytes, backslash separators,
// ASCII letters folded to lower case and both bytes of every two-byte character kept as they
// are (a second byte may be 0x5C or an ASCII letter and is never a separator or folded).

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

std::string normaliseName(std::string_view name);

// Position of the last backslash that is a character of its own, or npos.
size_t lastSeparator(std::string_view path);
// Everything before the last separator ("" when there is none), and everything after it.
std::string_view folderPart(std::string_view path);
std::string_view fileNamePart(std::string_view path);

// Names handed to an archive must be shorter than this many bytes: a directory entry holds 15
// bytes and a terminator.
constexpr size_t kArchiveNameLimit = 16;

}  // namespace orv
