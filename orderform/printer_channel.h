// The order program's channel to the printer: a text stream on the DOS
// device LPT1, switched to raw mode so that DOS passes every byte unchanged.
#pragma once

#include <string_view>

#include "runtime/run_time.h"
#include "runtime/text_stream.h"

namespace orderform {

inline constexpr std::string_view kPrinterDevice = "LPT1";

// Binds `stream` to LPT1, opens it with DOS create and sets the raw-mode bit
// of its device-information word. A failure is not reported here: it stays
// in the stream's error code, which the first printed line finds.
void OpenPrinterChannel(runtime::RunTime& run_time, runtime::TextStream& stream);

}  // namespace orderform
