/*
 * Draws the program icon with cairo on an ARGB surface of the requested size and converts it into
 * a new GdkPixbuf. The picture is a sheet with a folded corner, five grey report lines, and a
 * translucent lens with a handle over the lower right.
 */
#include "icon.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <cmath>

namespace syslens {

GdkPixbuf* drawProgramIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  // The drawing is laid out on a 48-unit grid, the same grid as the SVG.
  cairo_scale(cr, size / 48.0, size / 48.0);

  // Sheet with a folded corner.
  cairo_move_to(cr, 8, 4);
  cairo_line_to(cr, 30, 4);
  cairo_line_to(cr, 40, 14);
  cairo_line_to(cr, 40, 44);
  cairo_line_to(cr, 8, 44);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.98, 0.98, 0.96);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.33, 0.36, 0.40);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_move_to(cr, 30, 4);
  cairo_line_to(cr, 30, 14);
  cairo_line_to(cr, 40, 14);
  cairo_stroke(cr);

  // Report lines.
  cairo_set_source_rgb(cr, 0.55, 0.58, 0.62);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Line i runs at y = 12 + 6i from x = 13 to lineEnds[i], so the five lines sit at y 12 to 36 and
  // end at different lengths.
  const double lineEnds[] = {25, 34, 30, 34, 22};
  for (int i = 0; i < 5; ++i) {
    cairo_move_to(cr, 13, 12 + i * 6);
    cairo_line_to(cr, lineEnds[i], 12 + i * 6);
  }
  cairo_stroke(cr);

  // Lens with its handle.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_source_rgb(cr, 0.17, 0.24, 0.31);
  cairo_set_line_width(cr, 5);
  cairo_move_to(cr, 36.5, 36.5);
  cairo_line_to(cr, 44, 44);
  cairo_stroke(cr);
  cairo_arc(cr, 30, 30, 9, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 0.55, 0.78, 0.95, 0.55);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.12, 0.44, 0.75);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_arc(cr, 30, 30, 5.5, M_PI * 1.05, M_PI * 1.45);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);

  cairo_destroy(cr);
  // The surface is flushed after its context is destroyed, so all drawing has reached the pixels
  // before gdk_pixbuf_get_from_surface copies them. The surface can then be destroyed.
  cairo_surface_flush(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

}  // namespace syslens
