/*
 * Takes one command line through a headless run. RunPcsim calls Run inside ReportingFaults; Run
 * parses the options, has Resolve find what to run, looks up the paper and font, runs the
 * scenario, prints the JSON report and then writes the files asked for. The first failure returns
 * its exit code and skips the outputs after it. As the report comes before the files, a picture
 * that cannot be written still leaves the report on `out`.
 */
#include "apps/pcsim_run.h"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <optional>

#include "apps/pcsim_animation.h"
#include "apps/pcsim_cast.h"
#include "apps/pcsim_pictures.h"
#include "apps/pcsim_printer_pdf.h"
#include "apps/programs.h"
#include "apps/version.h"
#include "emu/com_scenario.h"
#include "messages/printable.h"
#include "picture/code_page_font.h"
#include "sim/report.h"

namespace apps {
namespace {

// The help names these limits.
static_assert(emu::ComRunner::kImageLimit == 65280);

// Changing a limit stops the build here until the assertion is changed too, a reminder that the
// help text must follow.
static_assert(emu::CpuLimits{}.stretch_us == 20'000'000);
static_assert(emu::CpuLimits{}.services_without_progress == 100'000);

// What to run: a built-in program, or the image of a DOS executable.
struct Runnable {
  std::string name;  // in the report
  // Null means `image` is run instead; Run chooses between the two by this pointer.
  const Program* program = nullptr;
  std::vector<uint8_t> image;
};

// Finds the program or reads the executable; nothing after a message.
std::optional<Runnable> Resolve(PcsimOptions& options, std::string_view name, std::ostream& err) {
  // Besides finding the program this fills in scenario.machine.program_path unless --path gave
  // one, so it has to come before the scenario is run.
  Runnable r;
  if (!options.exe_file.empty()) {
    emu::Image image = emu::ReadImage(options.exe_file);
    if (!image.ok) {
      err << name << ": --exe: " << image.error << "\n";
      return std::nullopt;
    }
    r.image = std::move(image.bytes);
    // For "games/foo.com" the slash is at 5, so the name starts at 6 and is "foo.com". A bare file
    // name has no slash and is taken from 0.
    const size_t slash = options.exe_file.find_last_of('/');
    r.name = options.exe_file.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!options.path_given) {
      std::string path = "C:\\";
      for (char c : r.name) {
        // "foo.com" becomes C:\FOO.COM. The cast to unsigned char is needed because toupper is
        // undefined for negative values, which a byte above 127 can be as a plain char.
        path.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      }
      options.scenario.machine.program_path = path;
    }
    return r;
  }
  r.program = FindProgram(options.program);
  if (r.program == nullptr) {
    std::string known;
    for (const Program& p : Programs()) {
      known += ' ';
      known += p.name;
    }
    err << name << ": unknown program '" << messages::Name(options.program)
        << "'; the known ones are:" << known << "\n";
    return std::nullopt;
  }
  r.name = options.program;
  if (!options.path_given)
    options.scenario.machine.program_path = std::string(r.program->default_path);
  return r;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const PcsimLimits& limits, std::string_view name) {
  PcsimParse parse = ParsePcsimOptions(args, limits.input);
  if (!parse.ok) {
    err << name << ": " << parse.error << "\n(" << name << " --help tells more)\n";
    return kExitBadInput;
  }
  PcsimOptions& options = parse.options;
  if (options.help) {
    out << PcsimUsage(name);
    return 0;
  }
  if (options.version) {
    out << name << " " << kVersion << "\n";
    return 0;
  }
  const std::optional<Runnable> runnable = Resolve(options, name, err);
  if (!runnable) return kExitBadInput;
  // The PDF's paper and cairo are looked at before the run, as the font is.
  std::optional<paper::Paper> pdf_paper;
  if (!options.printer_pdf.empty()) {
    std::string error;
    bool bad_setting = false;
    pdf_paper = PrinterPdfPaper(std::getenv("QUILLA_PAPER"), error, bad_setting);
    if (!pdf_paper) {
      err << name << ": " << error << "\n";
      // A QUILLA_PAPER that names no paper is bad input (2); cairo that cannot be loaded counts as
      // an output that failed (1).
      return bad_setting ? kExitBadInput : kExitPictureFailed;
    }
  }
  // The font is read before the run so that a missing one costs no run.
  picture::FontLoad font;
  // The cast is not among these: WriteCast takes no font, so --cast alone runs without one.
  const bool pictures =
      !options.png_file.empty() || !options.png_snapshots.empty() || !options.apng_file.empty();
  if (pictures) {
    font = picture::LoadVgaFont();
    if (!font.ok) {
      err << name << ": " << font.error << "\n";  // names shown safely already
      return kExitPictureFailed;
    }
  }
  options.scenario.machine.max_waiting_us = limits.waiting_us;
  const bool animations = !options.apng_file.empty() || !options.cast_file.empty();
  if (animations) {
    // Set before the run, since the screens are collected during it. Asking for both files turns
    // every_frame on, so the two share one collection and one limit.
    options.scenario.frame_limit = kMaxAnimationScreens;
    // The cast holds every screen; an APNG only those that show.
    options.scenario.every_frame = !options.cast_file.empty();
  }
  sim::Outcome outcome;
  if (runnable->program != nullptr) {
    outcome = sim::RunScenario(runnable->program->main, options.scenario);
  } else {
    // A ProgramFault returns here, before the report is printed. Any other exception passes on to
    // ReportingFaults and ends as kExitInternalError.
    try {
      outcome = emu::RunComScenario(runnable->image, options.scenario, limits.cpu);
    } catch (const emu::ProgramFault& fault) {
      err << name << ": " << messages::Name(runnable->name) << ": " << fault.what() << "\n";
      return kExitProgramFault;
    }
  }
  out << sim::OutcomeJson(runnable->name, outcome);
  std::string error;
  if (pictures &&
      !WritePictures(outcome, font.font, options.png_file, options.png_snapshots, error)) {
    err << name << ": " << error << "\n";
    return kExitPictureFailed;
  }
  // By now the PNG and the snapshots have been written. Returning here skips the PDF as well as
  // both animations.
  if (animations && outcome.frames_over_limit) {
    err << name << ": the run presented more than " << kMaxAnimationScreens
        << (options.cast_file.empty() ? " screens that show" : " screens")
        << ", more than an animation holds; none was written\n";
    return kExitPictureFailed;
  }
  if (!options.apng_file.empty() &&
      !WriteAnimation(outcome, font.font, options.apng_file, options.apng_scale, {}, error)) {
    err << name << ": " << error << "\n";
    return kExitPictureFailed;
  }
  if (!options.cast_file.empty() && !WriteCast(outcome, options.cast_file, kMaxCastBytes, error)) {
    err << name << ": " << error << "\n";
    return kExitPictureFailed;
  }
  // pdf_paper holds a value just when --printer-pdf was given, because a failed lookup has
  // returned above. A run that printed nothing passes as a success.
  if (pdf_paper &&
      !WritePrinterPdf(outcome.printed, options.printer_pdf, *pdf_paper, name, err, error)) {
    err << name << ": " << error << "\n";
    return kExitPictureFailed;
  }
  // The emulated program's own exit code does not become pcsim's.
  return 0;
}

}  // namespace

std::string InternalErrorReport(std::string_view what, std::string_view name) {
  const std::string shown(name);
  return shown + ": internal error: " + messages::Excerpt(what, 0, 200) + "\n(this is a fault of " +
         shown + "; nothing was run to its end)\n";
}

// The second handler takes thrown values that do not derive from std::exception. Both handlers
// fall through to the return at the end.
int ReportingFaults(std::ostream& err, const std::function<int()>& body, std::string_view name) {
  try {
    return body();
  } catch (const std::exception& e) {
    err << InternalErrorReport(e.what(), name);
  } catch (...) {
    err << InternalErrorReport("an exception of unknown type", name);
  }
  return kExitInternalError;
}

int RunPcsim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const PcsimLimits& limits, std::string_view name) {
  return ReportingFaults(
      err, [&] { return Run(args, out, err, limits, name); }, name);
}

}  // namespace apps
