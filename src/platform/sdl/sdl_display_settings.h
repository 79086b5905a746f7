#pragma once
// How the production window shows the engine's screen picture on today's monitors: the
// scaling of the picture to the window or desktop, the sampling filter, the size of the window
// in picture pixels, and full screen at the desktop resolution. Read from a settings file in
// the user's config folder, then overridden by command-line options.
//
// Settings file ($XDG_CONFIG_HOME/orv/display.conf, else ~/.config/orv/display.conf): lines
// "key = value", '#' comments. Keys: scale (integer, fit, stretch), filter (nearest, linear),
// window-scale (1..8), fullscreen (yes, no).

#include <filesystem>
#include <string>

namespace orv {

struct SdlDisplaySettings {
  enum class Scale { Integer, Fit, Stretch };
  Scale scale = Scale::Fit;
  bool linear = false;
  int windowScale = 1;
  bool fullScreen = false;

  // Applies one setting; false (with the reason) for an unknown key or value.
  bool set(const std::string& key, const std::string& value, std::string* why);
  // Applies every line of a settings text; false with the line number and reason.
  bool parse(const std::string& text, std::string* why);
};

// The settings file's place; empty when no home folder is known.
std::filesystem::path displaySettingsPath();

}  // namespace orv
