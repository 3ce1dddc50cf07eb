// orderform printing through a real CUPS: each test starts its own cupsd,
// with its configuration, spool and socket in the test's folder (the
// machine's own CUPS is neither used nor touched), and queues whose backend
// keeps each job in a file: a PDF printer (cups-filters' generic PDF PPD)
// on A4 and on Letter, a PostScript printer (CUPS's generic PostScript
// PPD), and raw queues as a text printer's is, a stopped and a refusing one
// among them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "paper/cairo_library.h"
#include "testing/needs_tool.h"
#include "testing/printed_pages.h"
#include "tests/term/orderform_pane.h"

// Handed to posix_spawn below, so that cupsd starts with the environment of the test.
extern char** environ;

namespace term_test {
namespace {

// Returns what the command wrote to standard output. Its exit status is dropped and a pipe that
// can't be opened gives an empty string, so callers judge by the text alone. Error output is
// included only if the command redirects it.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The sbin folders are added because cupsd is usually installed there and an ordinary user's PATH
// may lack them. An empty result means the program was not found.
std::string Found(const std::string& program) {
  std::string path = Output("PATH=\"$PATH:/usr/sbin:/sbin\" command -v " + program);
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

constexpr const char* kPdfPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

class CupsEndToEnd : public OrderformPaneTest {
 protected:
  void SetUp() override {
    OrderformPaneTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string cupsd = Found("cupsd");
    QA_NEEDS(!cupsd.empty() && !Found("lp").empty() && access(kPdfPpd, R_OK) == 0,
             "CUPS is not installed (Debian's cups, cups-client and cups-filters; scripts/setup "
             "installs them)");
    StartCupsd(cupsd);
  }

  void TearDown() override {
    // The check matters when the test was skipped: cupsd_ is then still -1, and kill with -1 would
    // signal every process the user may signal. Waiting for the exit makes sure that the server
    // has stopped using the folder before the base class takes over.
    if (cupsd_ > 0) {
      kill(cupsd_, SIGTERM);
      int status = 0;
      waitpid(cupsd_, &status, 0);
    }
    OrderformPaneTest::TearDown();
  }

  void StartCupsd(const std::string& cupsd) {
    // The scheduler's helpers and the filters run as CUPS's own user: they
    // must reach the spool and cache through the test's folder.
    chmod(folder_.c_str(), 0711);
    const std::string root = Path("cups");
    for (const char* dir : {"", "/conf", "/spool", "/spool/tmp", "/cache", "/state", "/log", "/bin",
                            "/bin/backend", "/jobs"}) {
      mkdir((root + dir).c_str(), 0755);
    }
    // The scheduler's helpers and filters are the installed ones; the one
    // backend is ours: it keeps the job in the file its device URI names.
    for (const char* helper : {"daemon", "filter", "cgi-bin"}) {
      symlink(("/usr/lib/cups/" + std::string(helper)).c_str(), (root + "/bin/" + helper).c_str());
    }
    Put("cups/bin/backend/capture",
        "#!/bin/sh\n"
        "[ $# -eq 0 ] && exit 0\n"
        "out=${DEVICE_URI#capture:}\n"
        "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out.part\" && mv \"$out.part\" "
        "\"$out\"\n");
    chmod((root + "/bin/backend/capture").c_str(), 0700);  // cupsd runs it as its own user
    socket_ = root + "/cups.sock";
    Put("cups/conf/cupsd.conf", "Listen " + socket_ +
                                    "\n"
                                    "LogLevel info\n"
                                    "Browsing No\n"
                                    "WebInterface No\n"
                                    "DefaultAuthType None\n"
                                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                    "  </Limit>\n</Policy>\n");
    Put("cups/conf/cups-files.conf",
        "ServerRoot " + root + "/conf\nRequestRoot " + root + "/spool\nTempDir " + root +
            "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nServerBin " +
            root + "/bin\nDataDir /usr/share/cups\nAccessLog " + root + "/log/access_log\n" +
            "ErrorLog " + root + "/log/error_log\nPageLog " + root + "/log/page_log\n" +
            "Printcap " + root + "/state/printcap\n");
    std::string printers;
    for (const auto& [name, state] : {std::pair{"capture", "State Idle\nAccepting Yes"},
                                      std::pair{"stopped", "State Stopped\nAccepting Yes"},
                                      std::pair{"rejecting", "State Idle\nAccepting No"}}) {
      printers += std::string("<Printer ") + name + ">\nDeviceURI capture:" + root + "/jobs/" +
                  name + "\n" + state + "\n</Printer>\n";
    }
    Put("cups/conf/printers.conf", printers);

    std::string conf = root + "/conf/cupsd.conf";
    std::string files = root + "/conf/cups-files.conf";
    std::string f = "-f";
    std::string c = "-c";
    std::string s = "-s";
    std::string program = cupsd;
    char* argv[] = {program.data(), f.data(),     c.data(), conf.data(),
                    s.data(),       files.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = root + "/log/stdout";
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = posix_spawn(&cupsd_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << "cupsd could not be started";
    const bool up = Eventually([&] {
      return Output("CUPS_SERVER=" + socket_ + " lpstat -r 2>/dev/null") ==
             "scheduler is running\n";
    });
    ASSERT_TRUE(up) << "the private cupsd did not come up:\n"
                    << Read("cups/log/stdout") << Read("cups/log/error_log");
    // The page printers, each with its driver and paper.
    struct Queue {
      std::string name;
      std::string driver;
      const char* paper;
    };
    for (const Queue& q : {Queue{"pdf-a4", std::string("-P ") + kPdfPpd, "A4"},
                           Queue{"pdf-letter", std::string("-P ") + kPdfPpd, "Letter"},
                           Queue{"ps-a4", "-m drv:///sample.drv/generic.ppd", "A4"}}) {
      const std::string said = Lp("lpadmin -p " + q.name + " -E -v capture:" + root + "/jobs/" +
                                  q.name + " " + q.driver + " -o PageSize=" + q.paper);
      ASSERT_NE(Lp("lpstat -p " + q.name).find(" is idle."), std::string::npos)
          << said << Read("cups/log/error_log");
    }
  }

  std::string Lp(const std::string& command) const {
    return Output("CUPS_SERVER=" + socket_ + " " + command + " 2>&1");
  }
  std::string Job(const std::string& queue) const { return Read("cups/jobs/" + queue); }
  // Waits until the backend has kept the job of `queue`.
  ::testing::AssertionResult JobArrives(const std::string& queue) {
    if (Eventually([&] { return Exists("cups/jobs/" + queue); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no job reached " << queue << ":\n"
                                         << Lp("lpstat -o -p") << Read("cups/log/error_log");
  }

  pid_t cupsd_ = -1;
  std::string socket_;
};

// The line after the run: "... went to the CUPS queue Q as the text job
// Q-7, 1780 bytes", whatever the job's number.
::testing::AssertionResult WentTo(const std::string& err, const std::string& queue,
                                  const std::string& form) {
  const std::regex line("orderform: printer output \\(LPT1\\) went to the CUPS queue " + queue +
                        " as the " + form + " job " + queue + "-[0-9]+, " +
                        std::to_string(ExpectedForm().size()) + " bytes\n");
  if (std::regex_match(err, line)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard error: " << err;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// Through lp:, a page printer gets a text job that CUPS's text filter lays
// out as the text printer's page: one sheet of the queue's paper, and on it
// the form's lines, each at its column (10 cpi) and line (6 lpi). The PDF's
// text is read back: CUPS embeds the font without the table of its
// characters, so pdftotext gives glyph numbers, which are turned back into
// characters (but for the five, "&'()*", whose numbers it takes for white
// space). The PostScript page, whose text is drawn glyphs, must have its
// ink where the PDF printer's A4 page has it, line by line.
TEST_F(CupsEndToEnd, ATextJobIsOneSheetOfTheFormOnAPdfAndAPostScriptPrinter) {
  QA_NEEDS(paper::CairoUnavailable().empty(), paper::CairoUnavailable());
  QA_NEEDS(testlib::HaveProgram("pdftotext") && testlib::HaveProgram("gs"),
           "poppler-utils and ghostscript are not installed");
  const testlib::GlyphCodes glyphs = testlib::MonospaceGlyphCodes();
  const std::vector<std::string> form = testlib::FormAsPrinted(ExpectedForm());
  testlib::InkLines a4_ink;
  struct Case {
    const char* queue;
    bool postscript;
    int width_pt;
    int height_pt;
  };
  for (const Case& c : {Case{"pdf-a4", false, 595, 842}, Case{"pdf-letter", false, 612, 792},
                        Case{"ps-a4", true, 595, 842}}) {
    SCOPED_TRACE(c.queue);
    const std::string queue = c.queue;
    const OrderformRun run =
        Run("CUPS_SERVER=" + socket_ + " QUILLA_PRINTER=lp:" + queue + " ./orderform");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(WentTo(run.err, queue, "text"));
    ASSERT_TRUE(JobArrives(queue));
    std::string error;
    const std::vector<testlib::Raster> drawn =
        testlib::DrawPages(Path("cups/jobs/" + queue), c.postscript, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(drawn.size(), 1u);  // one sheet: the line end after the form feed made none
    EXPECT_NEAR(drawn[0].width, c.width_pt, 1);
    EXPECT_NEAR(drawn[0].height, c.height_pt, 1);
    const testlib::InkLines ink = testlib::InkOf(drawn[0]);
    if (c.postscript) {
      EXPECT_NE(Job(queue).find("\n%%Pages: 1\n"), std::string::npos);
      ASSERT_EQ(ink.size(), a4_ink.size());
      for (const auto& [line, columns] : a4_ink) {
        ASSERT_TRUE(ink.contains(line)) << "line " << line + 1;
        EXPECT_NEAR(ink.at(line).first, columns.first, 2) << "line " << line + 1;
        EXPECT_NEAR(ink.at(line).second, columns.second, 2) << "line " << line + 1;
      }
      continue;
    }
    if (queue == "pdf-a4") a4_ink = ink;
    const testlib::PrintedPdf pdf = testlib::ReadPrintedPdf(Path("cups/jobs/" + queue), &glyphs);
    ASSERT_EQ(pdf.error, "");
    ASSERT_EQ(pdf.pages.size(), 1u);
    EXPECT_EQ(pdf.pages[0].lines, testlib::AsReadWith(form, glyphs));
  }
}

// Through lp-raw:, a queue that is a text printer gets the bytes as they are.
TEST_F(CupsEndToEnd, ARawJobIsTheFormByteForByte) {
  const OrderformRun run =
      Run("CUPS_SERVER=" + socket_ + " QUILLA_PRINTER=lp-raw:capture ./orderform");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(WentTo(run.err, "capture", "raw"));
  ASSERT_TRUE(JobArrives("capture"));
  EXPECT_EQ(Job("capture"), ExpectedForm());
}

// A stopped (disabled) queue keeps the job: it prints, whole, once the
// queue is enabled.
TEST_F(CupsEndToEnd, AStoppedQueueKeepsTheJobUntilItIsEnabled) {
  const OrderformRun run =
      Run("CUPS_SERVER=" + socket_ + " QUILLA_PRINTER=lp-raw:stopped ./orderform");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(WentTo(run.err, "stopped", "raw"));
  EXPECT_TRUE(StartsWith(Lp("lpstat -o stopped"), "stopped-"));
  EXPECT_FALSE(Exists("cups/jobs/stopped"));
  EXPECT_EQ(Lp("cupsenable stopped"), "");
  ASSERT_TRUE(JobArrives("stopped"));
  EXPECT_EQ(Job("stopped"), ExpectedForm());
}

// A queue that refuses jobs, or none of that name: lp says why, the PC's
// printer is not ready at the first line, and no job is made.
TEST_F(CupsEndToEnd, ARefusingOrMissingQueueIsNotReady) {
  struct Case {
    const char* queue;
    const char* lp_says;
  };
  for (const Case c : {Case{"rejecting", "lp: Destination \"rejecting\" is not accepting jobs."},
                       Case{"nosuch", "lp: Error - The printer or class does not exist."}}) {
    SCOPED_TRACE(c.queue);
    const std::string queue = c.queue;
    const OrderformRun run =
        Run("CUPS_SERVER=" + socket_ + " QUILLA_PRINTER=lp:" + queue + " ./orderform");
    EXPECT_EQ(run.exit_code, 152);
    EXPECT_EQ(run.out, "Runtime error 152 at 0002:0001.\n");
    EXPECT_EQ(run.err, std::string(c.lp_says) + "\norderform: printing to the CUPS queue " + queue +
                           " as a text job failed after 0 bytes: lp -d " + queue +
                           " ended with exit code 1 before it had read all of the form; the PC "
                           "saw critical error 02h (not ready), exit code 152\n");
    EXPECT_EQ(Lp("lpstat -o"), "");
  }
}

}  // namespace
}  // namespace term_test
