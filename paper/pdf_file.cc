/*
 * Streams the PDF into a pending file beside the target and commits it under its name only after
 * WritePdf has succeeded. Failures come back as text, built from the file's errno value or taken
 * from cairo.
 */
#include "paper/pdf_file.h"

#include <cerrno>
#include <cstring>

#include "files/whole_file.h"
#include "paper/pdf_document.h"

namespace paper {
namespace {

std::string ErrorText(int error) {
  std::string text = std::strerror(error);
  if (error == EFBIG) text += " (the file size limit, ulimit -f)";
  return text;
}

}  // namespace

std::string WritePdfFile(const std::string& path, const std::vector<Sheet>& sheets,
                         const Paper& paper, Existing existing) {
  std::string said;  // the file's own words; the PDF's caller tells the reason its way
  files::PendingFile file = files::PendingFile::Beside(path, said);
  if (!file.open()) {
    return "a new file could not be made beside it: " + ErrorText(file.failure());
  }
  const PdfResult pdf = WritePdf(
      sheets, paper, [&](std::span<const uint8_t> bytes) { return file.Write(bytes, said); });
  // A refused write is explained by the file's error, since WritePdf leaves its own error text
  // empty then.
  if (!pdf.ok) return pdf.write_failed ? ErrorText(file.failure()) : pdf.error;
  if (!file.Commit(said, existing == Existing::kReplace)) {
    return file.failure() == EEXIST ? "it exists already" : ErrorText(file.failure());
  }
  return "";
}

}  // namespace paper
