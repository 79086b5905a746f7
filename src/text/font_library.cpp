/*
 * Resolves a face name given in CP932 to the bytes of a font file. open() tries a file the player
 * named through addFontFile, then the family kFaceTable maps the name to (or the name itself) as
 * fontconfig finds it, accepting only an exact family, then each entry of kFallbackFamilies in
 * turn. load() keeps a file only when FreeType can open the requested face and caches it by path
 * and index. open() caches its result by face name, and noted_ limits each name to one note.
 */
#include "text/font_library.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/text_encoding.h"

namespace orv {

namespace {

// Face names scripts use, to the installed faces that stand in for them.
struct FaceRow {
  const char* face;  // UTF-8
  const char* family;
};
constexpr FaceRow kFaceTable[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"MS Gothic", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},
    {"MS UI Gothic", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS PMincho", "IPAPMincho"},
    {"メイリオ", "IPAPGothic"},
    {"Meiryo", "IPAPGothic"},
    {"Meiryo UI", "IPAPGothic"},
    {"游ゴシック", "IPAPGothic"},
    {"Yu Gothic", "IPAPGothic"},
    {"游明朝", "IPAPMincho"},
    {"Yu Mincho", "IPAPMincho"},
    {"ＨＧ丸ゴシックM-PRO", "IPAPGothic"},
};

// Faces tried, in order, when the one asked for is not installed.
constexpr const char* kFallbackFamilies[] = {"IPAGothic", "IPAPGothic", "IPAMincho", ":lang=ja",
                                             ""};

// Case-insensitive for ASCII letters only; every other byte, including the UTF-8 of the Japanese
// names, must match exactly, so "ms gothic" matches "MS Gothic" but full-width letters are not
// folded.
bool sameFamily(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

FontLibrary::FontLibrary() {
  // On failure ft_ stays null, and load() and GlyphCache::create then refuse every file.
  if (FT_Init_FreeType(&ft_) != 0) ft_ = nullptr;
  note_ = [](const std::string& text) { std::fprintf(stderr, "orv: %s\n", text.c_str()); };
}

FontLibrary::~FontLibrary() {
  byFace_.clear();
  byPath_.clear();
  if (ft_) FT_Done_FreeType(ft_);
}

void FontLibrary::addFontFile(std::string_view face, const std::string& path) {
  // Dropping the cached face makes the next open() consult the new file; byPath_ is left as it is.
  userFiles_[std::string(face)] = path;
  byFace_.erase(std::string(face));
}

std::string FontLibrary::tableFamily(std::string_view face) {
  const std::string utf8 = cp932ToUtf8(face);
  for (const FaceRow& row : kFaceTable)
    if (sameFamily(utf8, row.face)) return row.family;
  return {};
}

std::shared_ptr<const FontFile> FontLibrary::load(const std::string& path, int index) {
  // Faces of one collection file are cached apart, e.g. "fonts.ttc#0" and "fonts.ttc#1".
  const std::string key = path + "#" + std::to_string(index);
  if (auto it = byPath_.find(key); it != byPath_.end()) return it->second;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto file = std::make_shared<FontFile>();
  file->path = path;
  file->faceIndex = index;
  file->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // These failures are not cached, so a later call reads the file again.
  if (file->bytes.empty() || !ft_) return nullptr;
  // Only files FreeType can open are kept.
  FT_Face probe = nullptr;
  // The face is opened only as a test and closed at once; each GlyphCache opens its own face over
  // the same bytes.
  if (FT_New_Memory_Face(ft_, file->bytes.data(), static_cast<FT_Long>(file->bytes.size()), index,
                         &probe) != 0)
    return nullptr;
  FT_Done_Face(probe);
  byPath_[key] = file;
  return file;
}

bool FontLibrary::match(const std::string& family, std::string& path, int& index,
                        bool& exact) const {
  if (!FcInit()) return false;
  // The family is parsed as a fontconfig pattern, which is how ":lang=ja" in the fallback list
  // asks for a Japanese face rather than a family name.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (!pattern) return false;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // fontconfig returns its closest font even when no family matches, which is why exactness is
  // checked separately below.
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return false;
  FcChar8* file = nullptr;
  FcChar8* foundFamily = nullptr;
  int id = 0;
  bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(found, FC_INDEX, 0, &id) != FcResultMatch) id = 0;
    index = id;
    exact = false;
    // Any of the face's family names (fontconfig lists localised ones too) counts.
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &foundFamily) == FcResultMatch; ++i)
      if (sameFamily(reinterpret_cast<const char*>(foundFamily), family)) exact = true;
  }
  FcPatternDestroy(found);
  return ok;
}

std::shared_ptr<const FontFile> FontLibrary::open(std::string_view face) {
  const std::string key(face);
  if (auto it = byFace_.find(key); it != byFace_.end()) return it->second;

  std::shared_ptr<const FontFile> file;
  if (auto it = userFiles_.find(key); it != userFiles_.end()) {
    file = load(it->second, 0);
    // Insertion into noted_ succeeds only the first time, so each face name is reported once
    // however often it is opened.
    if (!file && noted_.insert(key).second)
      note_("the font file \"" + it->second + "\" named for \"" + cp932ToUtf8(face) +
            "\" cannot be read; looking for the face instead");
  }
  std::string path;
  int index = 0;
  bool exact = false;
  if (!file) {
    std::string family = tableFamily(face);
    if (family.empty()) family = cp932ToUtf8(face);
    // Only an exact family is accepted here; a substitute fontconfig picks for an unknown name is
    // passed over in favour of the fallback list.
    if (!family.empty() && match(family, path, index, exact) && exact) file = load(path, index);
  }
  if (!file) {
    for (const char* fallback : kFallbackFamilies) {
      bool unused = false;
      // The first fallback that fontconfig matches and FreeType can open wins.
      if (match(fallback, path, index, unused) && (file = load(path, index))) break;
    }
    // The note is given whether or not a fallback was found, naming the file used or saying that
    // none exists.
    if (noted_.insert(key).second)
      note_("font face \"" + cp932ToUtf8(face) + "\" is not installed; " +
            (file ? "using " + file->path + " instead" : "no font can be found at all"));
  }
  // A null result is not cached, so the whole search runs again on the next open() of that name,
  // without a second note.
  if (file) byFace_[key] = file;
  return file;
}

}  // namespace orv
