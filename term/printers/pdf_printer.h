// LPT1 as a PDF, for a user with no printer: the text printer's sheets, a
// page each, on the user's paper, written with cairo when the program has
// ended. Each run writes a PDF of its own: a file already there is refused
// as a file that cannot be opened (DOS error 5), and nothing is written for
// a run that printed nothing or was ended from outside the PC.
#pragma once

#include <string>
#include <vector>

#include "paper/paper_size.h"
#include "term/printers/printers.h"

namespace term {

class PdfPrinter final : public HostPrinter {
 public:
  PdfPrinter(std::string path, paper::Paper paper);
  ~PdfPrinter() override;
  uint16_t Open() override;
  pc::machine::PrinterFault Write(std::span<const uint8_t> bytes, size_t& accepted) override;
  void Finish() override;
  void Abandon() override;
  std::string Where() const override;
  std::string DeliveredTo() const override;
  size_t bytes_delivered() const override { return pages_ > 0 ? bytes_written_ : 0; }

  // The most printer output a PDF holds (the order form is 1780 bytes);
  // past it the printer is out of paper.
  static constexpr size_t kMostBytes = 1 << 20;

 private:
  std::string path_;
  paper::Paper paper_;
  std::vector<uint8_t> printed_;
  bool finished_ = false;
  size_t pages_ = 0;  // in the PDF written
};

}  // namespace term
