/*
 * Reads the player's text settings from key = value text, keeping only the values it was given,
 * and copies them over the text system's window and font settings. parse strips comments and
 * surrounding blanks from each line and hands each pair to set, which validates it. applyTo leaves
 * anything unset to the script.
 */
#include "text/player_settings.h"

#include <cstdlib>
#include <sstream>

#include "text/text_system.h"

namespace orv {

namespace {

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool number(const std::string& v, uint32_t max, uint32_t& out) {
  // Allowing at most nine digits keeps the value below 10^9, inside uint32_t, so strtoul cannot
  // overflow before the max check.
  if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 9)
    return false;
  const unsigned long n = std::strtoul(v.c_str(), nullptr, 10);
  if (n > max) return false;
  out = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

bool TextPlayerSettings::set(const std::string& key, const std::string& value, std::string* why) {
  uint32_t n = 0;
  if (key == "text-speed") {
    if (!number(value, 10000, n)) {
      if (why) *why = "text-speed takes milliseconds per character, 0..10000";
      return false;
    }
    charDelay = n;
  } else if (key == "auto-advance") {
    if (value == "off") {
      // "off" clears the choice, so applyTo leaves the window setting alone; 0 is a real delay.
      autoAdvance.reset();
    } else if (number(value, 600000, n)) {
      autoAdvance = n;
    } else {
      if (why) *why = "auto-advance takes milliseconds, 0..600000, or off";
      return false;
    }
  } else if (key == "font0" || key == "font1") {
    if (value.empty()) {
      if (why) *why = key + " needs a font file";
      return false;
    }
    // The bool index picks slot 1 for font1 and 0 for font0.
    fontFile[key == "font1"] = value;
  } else {
    if (why) *why = "unknown setting " + key;
    return false;
  }
  return true;
}

bool TextPlayerSettings::parse(const std::string& text, std::string* why) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The comment is cut before trimming, so "text-speed = 30 # fast" yields key text-speed and
    // value 30.
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    // This default reason covers a line without '='; set replaces it when it refuses a key or
    // value. The count starts at 1 and includes blank lines.
    std::string reason = "a line needs key = value";
    if (eq == std::string::npos ||
        !set(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), &reason)) {
      if (why) *why = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  return true;
}

void TextPlayerSettings::applyTo(TextSystem& ts) const {
  if (charDelay) ts.windows.playerCharDelay = *charDelay;
  if (autoAdvance) ts.windows.playerAutoAdvance = *autoAdvance;
  for (int n = 0; n < 2; ++n)
    if (!fontFile[n].empty()) ts.fonts().addFontFile(ts.faceName(n), fontFile[n]);
}

std::filesystem::path textSettingsPath() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::filesystem::path(config) / "orv" / "text.conf";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".config" / "orv" / "text.conf";
  return {};
}

}  // namespace orv
