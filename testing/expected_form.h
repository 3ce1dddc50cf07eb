// The printed order form as it must arrive at the printer, line by line,
// without the line ends; the vendor's four lines follow the fixed texts of
// lines 5 to 8.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "orderform/order_form.h"

namespace testlib {

// clang-format off
inline constexpr std::array<std::string_view, 54> kFormLines = {
    "",
    "",
    "    Order Form KVF-1",
    "",
    "    Send to:  ",
    "              ",
    "              ",
    "              ",
    "",
    "",
    "       Name:  _____________________________________________________________",
    "",
    "    Address:  _____________________________________________________________",
    "",
    "              _____________________________________________________________",
    "",
    "       City:  _____________________________________________________________",
    "",
    "      State:  __________________________________ Zip Code: ________________",
    "",
    "    Country:  __________________________________ Phone: (____) ____________",
    "", "", "", "", "",
    "                  Please circle diskette size:  5.25\"   3.5\"",
    "",
    "           _____  Copy/Copies of Quillamonder at $20.00....... $ __________",
    "",
    "                  Qualtenbrooker residents add 5 % Sales Tax.. $ __________",
    "",
    "                  OVERSEAS ONLY add $5.00 Shipping & Handling. $ __________",
    "",
    "                  TOTAL U.S. DOLLARS ENCLOSED................. $ __________",
    "", "", "", "", "",
    "       *******************  S P E C I A L   B O N U S  *******************",
    "       *                                                                 *",
    "       *         Please include an evaluation copy of the Z.K.Q.         *",
    "       *   YES   Presentation Programs with my order at no additional    *",
    "       *         cost.                                                   *",
    "       *                                                                 *",
    "       *              ( Circle YES to receive Bonus Software )           *",
    "       *                                                                 *",
    "       *******************************************************************",
    "", "", "",
    "                                T H A N K   Y O U",
    "\f",
};
// clang-format on

// Line `n` (1-based) with the vendor's setting appended where it belongs.
inline std::string ExpectedLine(int n, const orderform::VendorSettings& vendor) {
  // A copy, since the table holds views of constant text. `n` must be 1 to 54: the index is
  // unchecked, and 0 would wrap round to a huge one.
  std::string line(kFormLines[static_cast<size_t>(n - 1)]);
  if (n == 5) line += vendor.VendorName;
  if (n == 6) line += vendor.VendorBoxLine;
  if (n == 7) line += vendor.VendorCityLine;
  if (n == 8) line += vendor.VendorPhoneLine;
  return line;
}

// Joins the lines from ExpectedLine into the exact bytes. Every line gets CR LF, blank ones too,
// and so does the last, so the document ends with form feed, CR, LF.
inline std::vector<uint8_t> ExpectedDocument(const orderform::VendorSettings& vendor) {
  std::vector<uint8_t> bytes;
  // The bound has to match the size of kFormLines: a smaller one would drop lines from the end, a
  // larger one would read past the table.
  for (int n = 1; n <= 54; ++n) {
    const std::string line = ExpectedLine(n, vendor) + "\r\n";
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  return bytes;
}

// Splits printed bytes at CR LF; a rest without a line end is the last entry.
inline std::vector<std::string> SplitLines(const std::vector<uint8_t>& bytes) {
  // Collects bytes in `current` until a line end closes the entry: "A", CR, LF, "B" gives "A" and
  // "B". Blank lines are kept as empty entries, so entry i is line i + 1 of the print; no bytes
  // give no entries.
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The length is tested before the byte after the CR is read. A CR without LF, or an LF without
    // CR, is no line end and stays in the text, where a comparison with the expected line shows
    // it.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(current);
      current.clear();
      // Steps over the LF; the loop's own increment then moves on to the next line's first byte.
      ++i;
    } else {
      current.push_back(static_cast<char>(bytes[i]));
    }
  }
  // After a closing CR LF `current` is empty and adds nothing, so the 54 lines of ExpectedDocument
  // come back as 54 entries as long as no vendor setting contains a CR LF.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

}  // namespace testlib
