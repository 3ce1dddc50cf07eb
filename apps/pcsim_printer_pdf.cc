/*
 * Splits --printer-pdf into a check made before the run and a write made after it. PrinterPdfPaper
 * settles the paper and whether cairo can be used; the paper it returns goes back into
 * WritePrinterPdf, where it sets the lines per sheet and the page of the PDF.
 */
#include "apps/pcsim_printer_pdf.h"

#include "messages/printable.h"
#include "paper/cairo_library.h"
#include "paper/pdf_file.h"
#include "paper/text_sheets.h"

namespace apps {

std::optional<paper::Paper> PrinterPdfPaper(const char* quilla_paper, std::string& error,
                                            bool& bad_setting) {
  std::optional<paper::Paper> named;
  bad_setting = false;
  // An empty QUILLA_PAPER counts as unset, so the host's paper is used.
  if (quilla_paper != nullptr && *quilla_paper != 0) {
    named = paper::PaperNamed(quilla_paper);
    if (!named) {
      bad_setting = true;
      error = "QUILLA_PAPER=" + messages::Name(quilla_paper) + " is not a paper: give " +
              paper::PaperNames();
      return std::nullopt;
    }
  }
  // bad_setting stays false here, so pcsim exits with 1 rather than 2.
  if (const std::string why = paper::CairoUnavailable(); !why.empty()) {
    error = "--printer-pdf: " + why;
    return std::nullopt;
  }
  return paper::ChoosePaper(named, paper::HostPaperSources()).paper;
}

bool WritePrinterPdf(const std::vector<uint8_t>& printed, const std::string& path,
                     const paper::Paper& paper, std::string_view name, std::ostream& err,
                     std::string& error) {
  const std::vector<paper::Sheet> sheets = paper::TextSheets(printed, paper::LinesPerSheet(paper));
  if (sheets.empty()) {
    err << name << ": --printer-pdf: LPT1 printed nothing, so no PDF was written\n";
    return true;
  }
  // An empty string means the file was written.
  const std::string why = paper::WritePdfFile(path, sheets, paper, paper::Existing::kReplace);
  if (why.empty()) return true;
  error = "--printer-pdf: " + messages::Name(path) + ": " + why;
  return false;
}

}  // namespace apps
