/*
 * Turns display settings text into SdlDisplaySettings. parse drops comments and blank lines,
 * splits each remaining line at its first '=', trims both halves and passes the pair to set, which
 * accepts only its key's fixed words. The first bad line stops parsing, and the lines before it
 * stay applied. displaySettingsPath takes the config folder from the environment.
 */
#include "platform/sdl/sdl_display_settings.h"

#include <cstdlib>

namespace orv {

namespace {

// Trims spaces, tabs and carriage returns from both ends, so files with CRLF line ends parse like
// LF ones; an all-blank string gives an empty one.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

bool SdlDisplaySettings::set(const std::string& key, const std::string& value, std::string* why) {
  auto bad = [&] {
    if (why) *why = "bad value '" + value + "' for " + key;
    return false;
  };
  if (key == "scale") {
    if (value == "integer")
      scale = Scale::Integer;
    else if (value == "fit")
      scale = Scale::Fit;
    else if (value == "stretch")
      scale = Scale::Stretch;
    else
      return bad();
  } else if (key == "filter") {
    if (value != "nearest" && value != "linear") return bad();
    linear = value == "linear";
  } else if (key == "window-scale") {
    // Only a single digit from 1 to 8 passes, so "10" and "08" both fail the size check.
    if (value.size() != 1 || value[0] < '1' || value[0] > '8') return bad();
    // The digit's character code minus '0' gives its value; for example '3' gives 3.
    windowScale = value[0] - '0';
  } else if (key == "fullscreen") {
    if (value != "yes" && value != "no") return bad();
    fullScreen = value == "yes";
  } else {
    if (why) *why = "unknown setting " + key;
    return false;
  }
  return true;
}

bool SdlDisplaySettings::parse(const std::string& text, std::string* why) {
  size_t pos = 0;
  for (int line = 1; pos < text.size(); ++line) {
    size_t nl = text.find('\n', pos);
    std::string s = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    // A '#' starts a comment anywhere on the line, so no value can contain '#'.
    if (size_t hash = s.find('#'); hash != std::string::npos) s.resize(hash);
    s = trim(s);
    if (s.empty()) continue;
    // The split is at the first '=', so "a = b = c" gives key "a" and value "b = c", which set
    // then rejects.
    const size_t eq = s.find('=');
    std::string reason;
    if (eq == std::string::npos) {
      reason = "expected key = value";
    } else if (set(trim(s.substr(0, eq)), trim(s.substr(eq + 1)), &reason)) {
      continue;
    }
    // Lines before this one were already applied by set and stay applied.
    if (why) *why = "line " + std::to_string(line) + ": " + reason;
    return false;
  }
  return true;
}

std::filesystem::path displaySettingsPath() {
  // An empty variable counts as unset, the same as a missing one.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::filesystem::path(config) / "orv" / "display.conf";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".config" / "orv" / "display.conf";
  return {};
}

}  // namespace orv
