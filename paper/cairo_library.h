// The cairo calls that write a PDF, through a table: cairo is loaded by
// name when the first PDF is written, never linked, so that neither the
// programs nor their build need it otherwise. The types are cairo's C
// interface as far as these calls use it (its ABI, the same in every cairo
// 1.x): opaque handles, enums as int, and the structures laid out as cairo
// lays out cairo_glyph_t, cairo_text_cluster_t and the extents.
#pragma once

#include <string>

namespace paper {

struct CairoSurface;
struct CairoContext;
struct CairoScaledFont;

using CairoStatus = int;  // cairo_status_t
inline constexpr CairoStatus kCairoSuccess = 0;
inline constexpr int kCairoFontSlantNormal = 0;
inline constexpr int kCairoFontWeightNormal = 0;

struct CairoGlyph {
  unsigned long index = 0;
  double x = 0;
  double y = 0;
};

struct CairoTextCluster {
  int num_bytes = 0;
  int num_glyphs = 0;
};

struct CairoFontExtents {
  double ascent = 0;
  double descent = 0;
  double height = 0;
  double max_x_advance = 0;
  double max_y_advance = 0;
};

struct CairoTextExtents {
  double x_bearing = 0;
  double y_bearing = 0;
  double width = 0;
  double height = 0;
  double x_advance = 0;
  double y_advance = 0;
};

using CairoWriteFunction = CairoStatus (*)(void* closure, const unsigned char* data,
                                           unsigned int length);

struct CairoLibrary {
  CairoSurface* (*pdf_surface_create_for_stream)(CairoWriteFunction write, void* closure,
                                                 double width_pt, double height_pt) = nullptr;
  CairoStatus (*surface_status)(CairoSurface* surface) = nullptr;
  void (*surface_finish)(CairoSurface* surface) = nullptr;
  void (*surface_destroy)(CairoSurface* surface) = nullptr;
  CairoContext* (*create)(CairoSurface* target) = nullptr;
  void (*destroy)(CairoContext* cr) = nullptr;
  CairoStatus (*status)(CairoContext* cr) = nullptr;
  const char* (*status_to_string)(CairoStatus status) = nullptr;
  void (*select_font_face)(CairoContext* cr, const char* family, int slant, int weight) = nullptr;
  void (*set_font_size)(CairoContext* cr, double size) = nullptr;
  void (*font_extents)(CairoContext* cr, CairoFontExtents* extents) = nullptr;
  void (*text_extents)(CairoContext* cr, const char* utf8, CairoTextExtents* extents) = nullptr;
  CairoScaledFont* (*get_scaled_font)(CairoContext* cr) = nullptr;
  CairoStatus (*scaled_font_text_to_glyphs)(CairoScaledFont* font, double x, double y,
                                            const char* utf8, int utf8_length, CairoGlyph** glyphs,
                                            int* glyph_count, CairoTextCluster** clusters,
                                            int* cluster_count, int* cluster_flags) = nullptr;
  void (*show_text_glyphs)(CairoContext* cr, const char* utf8, int utf8_length,
                           const CairoGlyph* glyphs, int glyph_count,
                           const CairoTextCluster* clusters, int cluster_count,
                           int cluster_flags) = nullptr;
  void (*glyph_free)(CairoGlyph* glyphs) = nullptr;
  void (*text_cluster_free)(CairoTextCluster* clusters) = nullptr;
  void (*show_page)(CairoContext* cr) = nullptr;
};

// cairo, loaded on the first call; null when it cannot be (CairoUnavailable() says why).
const CairoLibrary* Cairo();

// Why cairo cannot be loaded, for a message before any work: "cairo
// (libcairo.so.2, Debian's libcairo2) cannot be loaded: ..."; empty when it can.
std::string CairoUnavailable();

}  // namespace paper
