// The printed mail order form: one page of 54 fixed lines with the vendor's
// address block, ending with a form feed.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/bus.h"
#include "runtime/run_time.h"
#include "runtime/text_stream.h"

namespace orderform {

// The four lines of the vendor's address block, written at their own length.
struct VendorSettings {
  std::string_view VendorName;
  std::string_view VendorBoxLine;
  std::string_view VendorCityLine;
  std::string_view VendorPhoneLine;
};

// The settings this build was configured with.
VendorSettings BuildVendorSettings();

inline constexpr int kFormLines = 54;

// Where a printer failure is reported: the order form's code segment 0002h,
// and the number of the line (1 to 54) after which the stream's error was
// found as the offset.
inline constexpr uint16_t kFormPlaceSegment = 0x0002;

// Writes the form to `printer_stream`, a line at a time, and tests the
// stream's error code after every line. At the first error it ends the
// program with the run time's error report and that code; it returns only
// when all 54 lines have been written.
void PrintOrderForm(runtime::RunTime& run_time, runtime::TextStream& printer_stream,
                    const VendorSettings& vendor);

}  // namespace orderform
