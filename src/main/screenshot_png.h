#pragma once
// Writes a screen picture as an 8-bit RGB PNG (the X byte of 32-bit pixels is left out; 16-bit
// pixels widen each 5-bit channel to 8 bits by repeating its top bits).

#include <string>

#include "graphics/image_view.h"

namespace orv {

// False with the reason in *why when the file cannot be written or the view is no picture.
bool writeScreenshotPng(const ImageView& picture, const std::string& path, std::string* why);

}  // namespace orv
