/*
 * Turns a printer's recorded state after a run into an exit code and lines of text. The report
 * begins with the destination's own remarks, adds where the output went if some was delivered, and
 * closes with the recorded failure, worded by what the program saw of it. Nothing here changes the
 * printer, so its Finish has to come first for the results to be final.
 */
#include "term/printers/printer_report.h"

#include <cstdio>

namespace term {
namespace {

using pc::machine::PrinterFault;

std::string CriticalError(PrinterFault fault) {
  const char* name = "general failure";
  switch (fault) {
    case PrinterFault::kNotReady:
      name = "not ready";
      break;
    case PrinterFault::kOutOfPaper:
      name = "out of paper";
      break;
    case PrinterFault::kWriteFault:
      name = "write fault";
      break;
    case PrinterFault::kNone:
    case PrinterFault::kGeneralFailure:
      break;
  }
  // The longest text, "general failure" with a two-digit code, is 36 characters and a closing
  // zero.
  char text[48];
  std::snprintf(text, sizeof text, "critical error %02Xh (%s)", static_cast<unsigned>(fault), name);
  return text;
}

std::string DosError(uint16_t code) {
  std::string text = "DOS error " + std::to_string(code);
  switch (code) {
    case 3:
      return text + " (path not found)";
    case 4:
      return text + " (too many open files)";
    case 5:
      return text + " (access denied)";
    default:
      return text;
  }
}

}  // namespace

int PrinterExitCode(const HostPrinter& printer, int exit_code) {
  const std::optional<PrinterFailure>& failure = printer.failure();
  // A program that met an open error or a critical error has had its chance to react, so its exit
  // code stands; so does a code that is already non-zero.
  if (failure && failure->seen == PrinterFailure::Seen::kNothing && exit_code == 0) {
    return kSpoolFailedExitCode;
  }
  return exit_code;
}

std::vector<std::string> PrinterReport(std::string_view program, const HostPrinter& printer,
                                       int exit_code) {
  std::vector<std::string> lines = printer.remarks();
  const std::string name(program);
  const std::string bytes = std::to_string(printer.bytes_written()) + " bytes";
  // This does not end the report: a run that delivered some bytes and then failed gets both lines.
  if (printer.bytes_delivered() > 0) {
    lines.push_back(name + ": printer output (LPT1) went to " + printer.DeliveredTo() + ", " +
                    std::to_string(printer.bytes_delivered()) + " bytes");
  }
  const std::optional<PrinterFailure>& failure = printer.failure();
  if (!failure) return lines;
  const std::string ending = ", exit code " + std::to_string(exit_code);
  switch (failure->seen) {
    case PrinterFailure::Seen::kOpenError:
      lines.push_back(name + ": LPT1 could not be opened: " + printer.Where() + ": " +
                      failure->reason + "; the PC saw " + DosError(failure->dos_error) + ending);
      break;
    case PrinterFailure::Seen::kCriticalError:
      lines.push_back(name + ": printing to " + printer.Where() + " failed after " + bytes + ": " +
                      failure->reason + "; the PC saw " + CriticalError(failure->fault) + ending);
      break;
    case PrinterFailure::Seen::kNothing:
      lines.push_back(name + ": printing to " + printer.Where() + " failed after all " + bytes +
                      ": " + failure->reason + "; the PC saw no error" + ending);
      break;
  }
  return lines;
}

}  // namespace term
