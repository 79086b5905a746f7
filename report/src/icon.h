#pragma once
// The program icon, drawn at run time so the window needs no icon file: a report sheet with a
// lens over it. data/syslens.svg is the same picture for the desktop.

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace syslens {

// A new square picture of the icon, size pixels wide; the caller owns the reference.
GdkPixbuf* drawProgramIcon(int size);

}  // namespace syslens
