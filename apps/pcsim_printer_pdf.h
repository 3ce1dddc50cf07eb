// pcsim's --printer-pdf: what LPT1 received, as the PDF of the sheets a
// text printer would print, on the paper the user's settings give.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "paper/paper_size.h"

namespace apps {

// The paper, looked at before the run: QUILLA_PAPER's (`quilla_paper`,
// null when unset), else the host's. Nothing, with `error` said, when
// QUILLA_PAPER names no paper or cairo cannot be loaded; `bad_setting`
// tells which of the two.
std::optional<paper::Paper> PrinterPdfPaper(const char* quilla_paper, std::string& error,
                                            bool& bad_setting);

// Writes the PDF to `path`, replacing a file there, never leaving half of
// one. A run that printed nothing writes none and says so on `err`, after
// `name` (pcsim's). False, with `error`, when the PDF cannot be written.
bool WritePrinterPdf(const std::vector<uint8_t>& printed, const std::string& path,
                     const paper::Paper& paper, std::string_view name, std::ostream& err,
                     std::string& error);

}  // namespace apps
