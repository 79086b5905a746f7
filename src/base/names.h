#pragma once
// File and archive names as the engine compares them: Shift-JIS bytes, backslash separators,
// ASCII letters folded to lower case and both bytes of every two-byte character kept as they
// are (a second byte may be 0x5C or an ASCII letter and is never a separator or folded).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

std::string normaliseName(std::string_view name);

// Position of the last backslash that is a character of its own, or npos.
size_t lastSeparator(std::string_view path);
// Everything before the last separator ("" when there is none), and everything after it.
std::string_view folderPart(std::string_view path);
std::string_view fileNamePart(std::string_view path);

// Components of a path, split at separators that are characters of their own; both '\\' and
// '/' separate, empty components are dropped.
std::vector<std::string> splitPathComponents(std::string_view path);
// An engine path made absolute against `current` (an absolute folder): drive letter upper
// case, "." and ".." resolved, single backslashes, no trailing backslash except at a drive
// root ("C:\\"). A path starting with a backslash starts at the root of current's drive.
std::string absoluteEnginePath(std::string_view path, std::string_view current);
// The drive letter of an absolute path ("X:" prefix, any case), upper case; 0 when none.
char driveLetterOf(std::string_view path);

// Names handed to an archive must be shorter than this many bytes: a directory entry holds 15
// bytes and a terminator.
constexpr size_t kArchiveNameLimit = 16;

}  // namespace orv
