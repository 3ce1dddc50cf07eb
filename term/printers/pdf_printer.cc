/*
 * Gathers printed bytes in memory and turns them into a PDF when the run ends. Open only checks
 * that the path is free and its folder can take a file, Write fills the buffer up to a fixed
 * bound, and Finish lays the bytes out as sheets and writes them. Finish and Abandon share one
 * flag, so whichever runs first decides whether a document is made.
 */
#include "term/printers/pdf_printer.h"

#include <sys/stat.h>

#include <cerrno>

#include "messages/printable.h"
#include "paper/pdf_file.h"
#include "paper/text_sheets.h"
#include "pc/dos.h"

namespace term {

using pc::machine::PrinterFault;

PdfPrinter::PdfPrinter(std::string path, paper::Paper paper)
    : HostPrinter(kDefaultPrinterTimeout), path_(std::move(path)), paper_(paper) {}

PdfPrinter::~PdfPrinter() {
  PdfPrinter::Finish();
}

uint16_t PdfPrinter::Open() {
  struct stat st {};
  // lstat does not follow links, so even a dangling symbolic link counts as a file already there.
  if (lstat(path_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return FailOpen(pc::dos::kAccessDenied, ErrnoText(EISDIR));
    return FailOpen(pc::dos::kAccessDenied,
                    "it exists already, and each run writes a PDF of its own (remove it, or "
                    "name another file in QUILLA_PRINTER)");
  }
  int error = errno;
  if (error == ENOENT) error = CreationError(path_);
  if (error != 0) return FailOpen(DosErrorForErrno(error), ErrnoText(error));
  return 0;
}

PrinterFault PdfPrinter::Write(std::span<const uint8_t> bytes, size_t& accepted) {
  // With 10 bytes of room and 16 offered, 10 are kept and the caller hears out of paper.
  accepted = std::min(bytes.size(), kMostBytes - printed_.size());
  printed_.insert(printed_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(accepted));
  bytes_written_ += accepted;
  if (accepted == bytes.size()) return PrinterFault::kNone;
  return FailWrite(
      PrinterFault::kOutOfPaper,
      "a PDF holds at most " + std::to_string(kMostBytes >> 20) + " MiB of printer output");
}

void PdfPrinter::Finish() {
  if (finished_) return;
  finished_ = true;
  const std::vector<paper::Sheet> sheets =
      paper::TextSheets(printed_, paper::LinesPerSheet(paper_));
  if (sheets.empty()) return;  // nothing printed: no file
  const std::string why = paper::WritePdfFile(path_, sheets, paper_, paper::Existing::kKeep);
  if (!why.empty()) {
    FailAfterwards("the PDF could not be written: " + why);
    return;
  }
  // Set only after a successful write, so bytes_delivered stays 0 when the PDF failed.
  pages_ = sheets.size();
}

void PdfPrinter::Abandon() {
  finished_ = true;  // a form half printed is not a document
}

std::string PdfPrinter::Where() const {
  return "the PDF file " + messages::Printable(AbsolutePath(path_));
}

std::string PdfPrinter::DeliveredTo() const {
  return Where() + " (" + std::to_string(pages_) + " " + std::string(paper_.name) +
         (pages_ == 1 ? " page)" : " pages)");
}

}  // namespace term
