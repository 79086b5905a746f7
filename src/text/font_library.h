#pragma once
// Where the engine's font faces come from. Scripts name faces the way the games were written
// for (Japanese desktop faces among them); our own table maps those names to faces installed
// here, the player's settings may name font files of their own, and fontconfig finds the rest.
// A face that cannot be found falls back to an installed Japanese face with one note per name.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct FT_LibraryRec_;

namespace orv {

// The bytes of one font file, shared by every glyph cache made from it.
struct FontFile {
  std::string path;
  std::vector<uint8_t> bytes;
  int faceIndex = 0;
};

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  FT_LibraryRec_* freetype() const { return ft_; }

  // A font file for a face name (CP932), taking precedence over the table and fontconfig.
  void addFontFile(std::string_view face, const std::string& path);
  // The file behind a face name (CP932), or null when no font at all can be had.
  std::shared_ptr<const FontFile> open(std::string_view face);
  // Where the fallback notes go (standard error by default).
  void setNoteSink(std::function<void(const std::string&)> sink) { note_ = std::move(sink); }

  // The fontconfig family our table maps a face name (CP932) to, or empty.
  static std::string tableFamily(std::string_view face);

 private:
  std::shared_ptr<const FontFile> load(const std::string& path, int index);
  // The file fontconfig finds for a family; `exact` when its family is the one asked for.
  bool match(const std::string& family, std::string& path, int& index, bool& exact) const;

  FT_LibraryRec_* ft_ = nullptr;
  std::map<std::string, std::string> userFiles_;
  std::map<std::string, std::shared_ptr<const FontFile>> byPath_;
  std::map<std::string, std::shared_ptr<const FontFile>> byFace_;
  std::set<std::string> noted_;
  std::function<void(const std::string&)> note_;
};

}  // namespace orv
