#pragma once
// What the player chooses about text, from ~/.config/orv/text.conf and the command line:
// printing speed and auto-advance delay that override the script's, and font files for font
// numbers 0 and 1.
//
// The file has one "key = value" a line; '#' starts a comment. Keys: text-speed (ms per
// character, 0..10000), auto-advance (ms after a finished page, 0..600000, or "off"), font0 and
// font1 (a font file).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orv {

class TextSystem;

struct TextPlayerSettings {
  std::optional<uint32_t> charDelay;
  std::optional<uint32_t> autoAdvance;
  std::string fontFile[2];

  // One setting; false with the reason for a bad key or value.
  bool set(const std::string& key, const std::string& value, std::string* why);
  // A whole file; stops at the first bad line.
  bool parse(const std::string& text, std::string* why);
  void applyTo(TextSystem& ts) const;
};

// ~/.config/orv/text.conf (under XDG_CONFIG_HOME when set); empty without a home.
std::filesystem::path textSettingsPath();

}  // namespace orv
