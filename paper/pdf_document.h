// Sheets as a PDF document, a page each, written with cairo: the text in
// DejaVu Sans Mono (embedded, so that the page looks the same everywhere,
// and selectable: every character keeps its text), each character at its
// column and line of the text printer, whatever font fontconfig gives.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "paper/paper_size.h"
#include "paper/text_sheets.h"

namespace paper {

// The family asked of fontconfig.
inline constexpr const char* kPdfFontFamily = "DejaVu Sans Mono";

// How writing the document went: whole, or stopped by `write` (which
// knows why) or by cairo (which says why in `error`).
struct PdfResult {
  bool ok = false;
  bool write_failed = false;
  std::string error;  // cairo's reason when !ok and !write_failed
};

// Writes the document through `write`, which returns false when it could
// not keep its bytes.
PdfResult WritePdf(const std::vector<Sheet>& sheets, const Paper& paper,
                   const std::function<bool(std::span<const uint8_t>)>& write);

}  // namespace paper
