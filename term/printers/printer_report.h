// The lines about LPT1 after a run, on standard error: what the destination
// itself said (lp's output), where the output went when some of it stayed
// there, and last the failure, told so that a person can act on it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "term/printers/printers.h"

namespace term {

// The exit code the process ends with: the program's `exit_code`, or
// kSpoolFailedExitCode when printing failed after the program had sent all
// of it without an error.
int PrinterExitCode(const HostPrinter& printer, int exit_code);

// The lines, without line ends; `exit_code` is the one the process ends with.
std::vector<std::string> PrinterReport(std::string_view program, const HostPrinter& printer,
                                       int exit_code);

}  // namespace term
