#include "paper/cairo_library.h"

#include "shared_library/shared_library.h"

namespace paper {
namespace {

struct Loaded {
  CairoLibrary library;
  std::string error;
};

Loaded Load() {
  shared_library::SharedLibrary cairo("libcairo.so.2", "cairo", "libcairo2");
  CairoLibrary c;
  cairo.Take(c.pdf_surface_create_for_stream, "cairo_pdf_surface_create_for_stream");
  cairo.Take(c.surface_status, "cairo_surface_status");
  cairo.Take(c.surface_finish, "cairo_surface_finish");
  cairo.Take(c.surface_destroy, "cairo_surface_destroy");
  cairo.Take(c.create, "cairo_create");
  cairo.Take(c.destroy, "cairo_destroy");
  cairo.Take(c.status, "cairo_status");
  cairo.Take(c.status_to_string, "cairo_status_to_string");
  cairo.Take(c.select_font_face, "cairo_select_font_face");
  cairo.Take(c.set_font_size, "cairo_set_font_size");
  cairo.Take(c.font_extents, "cairo_font_extents");
  cairo.Take(c.text_extents, "cairo_text_extents");
  cairo.Take(c.get_scaled_font, "cairo_get_scaled_font");
  cairo.Take(c.scaled_font_text_to_glyphs, "cairo_scaled_font_text_to_glyphs");
  cairo.Take(c.show_text_glyphs, "cairo_show_text_glyphs");
  cairo.Take(c.glyph_free, "cairo_glyph_free");
  cairo.Take(c.text_cluster_free, "cairo_text_cluster_free");
  cairo.Take(c.show_page, "cairo_show_page");
  Loaded loaded;
  loaded.error = cairo.error();
  if (cairo.ok()) loaded.library = c;  // all or nothing
  return loaded;
}

const Loaded& Library() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

const CairoLibrary* Cairo() {
  return Library().error.empty() ? &Library().library : nullptr;
}

std::string CairoUnavailable() {
  return Library().error;
}

}  // namespace paper

#if defined(__SANITIZE_ADDRESS__)
#define QA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QA_LEAK_CHECKED 1
#endif
#endif
#ifdef QA_LEAK_CHECKED
// fontconfig, which cairo asks for the font, keeps what it parsed of its
// configuration, and the patterns cairo caches, for the process's life in
// memory the leak checker finds no pointer to: fontconfig's way, not a leak
// of ours. Said quietly, so that a program's standard error stays its own.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif
