/*
 * Turns sheets into a PDF, one page for each, through the table of cairo calls. WritePdf opens a
 * stream surface whose bytes reach the caller's function by way of WriteToSink, SetFont fits the
 * font to the printer's columns once, and ShowRun places the glyphs of a run. The shared Sink
 * remembers a refused write, so that the result can tell it from a failure of cairo itself.
 */
#include "paper/pdf_document.h"

#include "paper/cairo_library.h"
#include "pc/cp437.h"

namespace paper {
namespace {

constexpr CairoStatus kCairoWriteError = 11;  // CAIRO_STATUS_WRITE_ERROR

// Reached through cairo's closure pointer, so it must outlive surface_finish, which still writes.
struct Sink {
  const std::function<bool(std::span<const uint8_t>)>* write = nullptr;
  bool failed = false;
};

CairoStatus WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
  Sink& sink = *static_cast<Sink*>(closure);
  // After one refused write the rest are refused unasked, so that no bytes follow a gap.
  if (sink.failed) return kCairoWriteError;
  if (!(*sink.write)(std::span<const uint8_t>(data, length))) sink.failed = true;
  return sink.failed ? kCairoWriteError : kCairoSuccess;
}

// The font at the size whose advance is one column, and where a line's
// baseline lies below its top: the ascent's share of the line.
struct TextFont {
  double baseline_pt = 0;
};

TextFont SetFont(const CairoLibrary& c, CairoContext* cr) {
  constexpr double kTrialSize = 12;
  c.select_font_face(cr, kPdfFontFamily, kCairoFontSlantNormal, kCairoFontWeightNormal);
  c.set_font_size(cr, kTrialSize);
  CairoTextExtents m;
  c.text_extents(cr, "M", &m);
  // Scales the trial size by wanted over measured advance: if M advances 7.5 points at size 12,
  // the size becomes 12 * 7.2 / 7.5 = 11.52. Without a positive advance the trial size stays.
  if (m.x_advance > 0) c.set_font_size(cr, kTrialSize * kColumnPt / m.x_advance);
  CairoFontExtents font;
  c.font_extents(cr, &font);
  const double height = font.ascent + font.descent;
  return TextFont{height > 0 ? kLinePt * font.ascent / height : kLinePt * 0.8};
}

// One run of characters, each glyph put at its own column, so that the
// columns hold even in a font whose advance is not exactly one column.
CairoStatus ShowRun(const CairoLibrary& c, CairoContext* cr, const PrintedRun& run,
                    const TextFont& font) {
  std::string utf8;
  std::vector<double> columns_x;  // where each byte's character starts
  for (size_t i = 0; i < run.text.size(); ++i) {
    const size_t before = utf8.size();
    pc::cp437::AppendCodePointUtf8(utf8, run.text[i]);
    const double x = kLeftMarginPt + (run.column + static_cast<double>(i)) * kColumnPt;
    // One entry per UTF-8 byte lets the cluster loop look up x by byte offset. In a run from
    // column 2, the second character gets 18 + 3 * 7.2 = 39.6.
    columns_x.insert(columns_x.end(), utf8.size() - before, x);
  }
  const double y = kTopMarginPt + run.line * kLinePt + font.baseline_pt;
  CairoGlyph* glyphs = nullptr;
  int glyph_count = 0;
  CairoTextCluster* clusters = nullptr;
  int cluster_count = 0;
  int flags = 0;
  // The null pointers make cairo allocate both arrays, hence its own free calls below. The run
  // must not be empty, because of front(); WritePdf skips empty ones.
  const CairoStatus status = c.scaled_font_text_to_glyphs(
      c.get_scaled_font(cr), columns_x.front(), y, utf8.data(), static_cast<int>(utf8.size()),
      &glyphs, &glyph_count, &clusters, &cluster_count, &flags);
  if (status != kCairoSuccess) return status;
  size_t byte = 0;
  int glyph = 0;
  for (int k = 0; k < cluster_count && byte < utf8.size(); ++k) {
    const CairoTextCluster& cluster = clusters[k];
    if (cluster.num_glyphs > 0 && glyph < glyph_count) {
      // The cluster moves as one: its first glyph lands on the column, the others keep their
      // distance from it.
      const double shift = columns_x[byte] - glyphs[glyph].x;
      for (int g = glyph; g < glyph + cluster.num_glyphs && g < glyph_count; ++g) {
        glyphs[g].x += shift;
      }
    }
    byte += static_cast<size_t>(cluster.num_bytes);
    glyph += cluster.num_glyphs;
  }
  c.show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyph_count, clusters,
                     cluster_count, flags);
  c.glyph_free(glyphs);
  c.text_cluster_free(clusters);
  return c.status(cr);
}

}  // namespace

PdfResult WritePdf(const std::vector<Sheet>& sheets, const Paper& paper,
                   const std::function<bool(std::span<const uint8_t>)>& write) {
  PdfResult result;
  const CairoLibrary* cairo = Cairo();
  if (cairo == nullptr) {
    result.error = CairoUnavailable();
    return result;
  }
  const CairoLibrary& c = *cairo;
  Sink sink{&write};
  CairoSurface* surface =
      c.pdf_surface_create_for_stream(&WriteToSink, &sink, paper.width_pt, paper.height_pt);
  CairoContext* cr = c.create(surface);
  CairoStatus status = c.status(cr);
  if (status == kCairoSuccess) {
    const TextFont font = SetFont(c, cr);
    for (const Sheet& sheet : sheets) {
      for (const PrintedRun& run : sheet.runs) {
        if (status == kCairoSuccess && !run.text.empty()) status = ShowRun(c, cr, run, font);
      }
      c.show_page(cr);
    }
  }
  if (status == kCairoSuccess) status = c.status(cr);
  c.destroy(cr);
  c.surface_finish(surface);  // the document's end: cross-references and trailer
  // Finishing writes the last bytes, so a failure there shows only now, and the surface must still
  // exist to be asked.
  if (status == kCairoSuccess) status = c.surface_status(surface);
  c.surface_destroy(surface);
  result.ok = status == kCairoSuccess && !sink.failed;
  result.write_failed = sink.failed;
  if (!result.ok && !sink.failed)
    result.error = std::string("cairo: ") + c.status_to_string(status);
  return result;
}

}  // namespace paper
