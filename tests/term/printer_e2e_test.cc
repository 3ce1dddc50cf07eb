// orderform against the printers a Linux user can name, end to end in a
// terminal: each ends with its exit code and one line on standard error
// that says what was tried, why it failed and what the PC saw, and the
// destination holds exactly what the program sent; nothing printed before
// is lost and no printer makes the program hang.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "paper/cairo_library.h"
#include "term/printers/printers.h"
#include "testing/needs_tool.h"
#include "testing/printed_pages.h"
#include "testing/test_names.h"
#include "tests/term/orderform_pane.h"
#include "tests/term/pty_printer.h"

namespace term_test {
namespace {

const std::string kEarlier = "EARLIER PAGE\r\n\f\r\n";

class PrinterEndToEnd : public OrderformPaneTest {
 protected:
  // A stand-in for lp, found first on the PATH of the command.
  void FakeLp(const std::string& body) {
    mkdir(Path("bin").c_str(), 0755);
    Put("bin/lp", "#!/bin/sh\n" + body + "\n");
    chmod(Path("bin/lp").c_str(), 0755);
  }
};

struct Case {
  const char* name;
  const char* settings;  // before ./orderform
  const char* fake_lp;   // the stand-in's script, or nullptr
  bool prompts;
  int exit_code;
  const char* out;  // standard output
  const char* err;  // standard error
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const Case kCases[] = {
    {"the default file gets the form after its earlier pages", "", nullptr, true, 0, "",
     "orderform: printer output (LPT1) went to the file @/LPT1.PRN, # bytes\n"},
    {"a folder", "QUILLA_PRINTER=folder", nullptr, true, 5, "Runtime error 005 at 0002:0001.\n",
     "orderform: LPT1 could not be opened: the folder @/folder: Is a directory; the PC saw DOS "
     "error 5 (access denied), exit code 5\n"},
    {"a path in a missing folder", "QUILLA_PRINTER=missing/LPT1.PRN", nullptr, true, 3,
     "Runtime error 003 at 0002:0001.\n",
     "orderform: LPT1 could not be opened: the file @/missing/LPT1.PRN: No such file or "
     "directory; the PC saw DOS error 3 (path not found), exit code 3\n"},
    {"a full device", "QUILLA_PRINTER=/dev/full", nullptr, true, 159,
     "Runtime error 159 at 0002:0001.\n",
     "orderform: printing to the device /dev/full failed after 0 bytes: No space left on device; "
     "the PC saw critical error 09h (out of paper), exit code 159\n"},
    {"a FIFO without a reader", "QUILLA_PRINTER=fifo QUILLA_PRINTER_TIMEOUT=1", nullptr, true, 152,
     "Runtime error 152 at 0002:0001.\n",
     "orderform: printing to the FIFO @/fifo failed after 0 bytes: no program opened it for "
     "reading within 1 s; the PC saw critical error 02h (not ready), exit code 152\n"},
    {"lp failing at once", "PATH=bin:$PATH QUILLA_PRINTER=lp:nosuch",
     "echo 'lp: Error - The printer or class does not exist.' >&2; exit 1", true, 152,
     "Runtime error 152 at 0002:0001.\n",
     "lp: Error - The printer or class does not exist.\n"
     "orderform: printing to the CUPS queue nosuch as a text job failed after 0 bytes: lp -d "
     "nosuch ended with exit code 1 before it had read all of the form; the PC saw critical error "
     "02h (not ready), exit code 152\n"},
    {"lp failing after the whole form", "PATH=bin:$PATH QUILLA_PRINTER=lp:office",
     "cat > /dev/null; echo 'lp: spool full' >&2; exit 1", true, 74, "",
     "lp: spool full\n"
     "orderform: printing to the CUPS queue office as a text job failed after all # bytes: lp -d "
     "office ended with exit code 1; the PC saw no error, exit code 74\n"},
    {"lp that stops reading",
     "PATH=bin:$PATH QUILLA_PRINTER=lp-raw:office QUILLA_PRINTER_TIMEOUT=1", "exec sleep 60", true,
     152, "Runtime error 152 at 0002:0001.\n",
     "orderform: printing to the CUPS queue office as a raw job failed after 0 bytes: lp -d office "
     "-o raw read nothing for 1 s; the PC saw critical error 02h (not ready), exit code 152\n"},
    {"lp missing", "PATH=/nonexistent QUILLA_PRINTER=lp:office", nullptr, true, 152,
     "Runtime error 152 at 0002:0001.\n",
     "orderform: printing to the CUPS queue office as a text job failed after 0 bytes: lp -d "
     "office could not be started: No such file or directory; the PC saw critical error 02h (not "
     "ready), exit code 152\n"},
    {"a PDF there already", "QUILLA_PRINTER=pdf:LPT1.PRN", nullptr, true, 5,
     "Runtime error 005 at 0002:0001.\n",
     "orderform: LPT1 could not be opened: the PDF file @/LPT1.PRN: it exists already, and each "
     "run writes a PDF of its own (remove it, or name another file in QUILLA_PRINTER); the PC saw "
     "DOS error 5 (access denied), exit code 5\n"},
    {"a paper that does not hold the form", "QUILLA_PRINTER=pdf:form.pdf QUILLA_PAPER=a5", nullptr,
     false, 2, "", "orderform: QUILLA_PAPER=a5 is not a paper: give a4, letter or legal\n"},
    {"an empty queue name", "QUILLA_PRINTER=lp:", nullptr, false, 2, "",
     "orderform: QUILLA_PRINTER=lp: needs the name of a CUPS queue after \"lp:\"\n"},
    {"an empty file path", "QUILLA_PRINTER=file:", nullptr, false, 2, "",
     "orderform: QUILLA_PRINTER=file: needs the path of a file after \"file:\"\n"},
    {"a queue name like an option", "QUILLA_PRINTER=lp:-h", nullptr, false, 2, "",
     "orderform: QUILLA_PRINTER=lp:-h is not a queue name: a name cannot begin with '-'\n"},
};
// clang-format on

// "@" is the folder, "#" the size of the form.
std::string Replace(std::string text, const std::string& folder) {
  const std::string size = std::to_string(ExpectedForm().size());
  for (size_t at = 0; at < text.size(); ++at) {
    const std::string by = text[at] == '@' ? folder : text[at] == '#' ? size : "";
    if (by.empty()) continue;
    text.replace(at, 1, by);
    at += by.size() - 1;
  }
  return text;
}

class EachPrinter : public PrinterEndToEnd, public testing::WithParamInterface<Case> {};

TEST_P(EachPrinter, EndsWithItsCodeItsLineAndItsBytes) {
  const Case& c = GetParam();
  mkdir(Path("folder").c_str(), 0755);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  Put("LPT1.PRN", kEarlier);
  if (c.fake_lp != nullptr) FakeLp(c.fake_lp);
  const OrderformRun run = Run(c.settings + std::string(" ./orderform"));
  EXPECT_EQ(run.prompted, c.prompts);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, Replace(c.err, folder_));
  const bool default_file = *c.settings == 0;
  EXPECT_EQ(Read("LPT1.PRN"), default_file ? kEarlier + ExpectedForm() : kEarlier);
}

INSTANTIATE_TEST_SUITE_P(Printers, EachPrinter, testing::ValuesIn(kCases), testlib::PrintedName());

// The default file is never opened through a symbolic link; a path the user
// names is theirs to have followed.
TEST_F(PrinterEndToEnd, TheDefaultFileIsNotASymbolicLink) {
  Put("target", kEarlier);
  ASSERT_EQ(symlink("target", Path("LPT1.PRN").c_str()), 0);
  OrderformRun run = Run("./orderform");
  EXPECT_TRUE(run.prompted);
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.out, "Runtime error 005 at 0002:0001.\n");
  EXPECT_EQ(run.err, "orderform: LPT1 could not be opened: the file " + folder_ +
                         "/LPT1.PRN: it is a symbolic link, and the default printer file is "
                         "never opened through one (remove the link, or name the file in "
                         "QUILLA_PRINTER); the PC saw DOS error 5 (access denied), exit code 5\n");
  EXPECT_EQ(Read("target"), kEarlier);

  run = Run("QUILLA_PRINTER=LPT1.PRN ./orderform");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Read("target"), kEarlier + ExpectedForm());
}

// A PDF for a user without a printer: the form on one page of the paper
// asked for, its text where the text printer puts it; a second run to the
// same file is refused at the open; a PDF that cannot be written whole is
// not written at all; a run that printed nothing writes none.
TEST_F(PrinterEndToEnd, APdfIsTheFormOnOnePageWrittenWholeOrNotAtAll) {
  QA_NEEDS(paper::CairoUnavailable().empty(), paper::CairoUnavailable());
  QA_NEEDS(testlib::HaveProgram("pdftotext"), "poppler-utils is not installed");
  OrderformRun run = Run("QUILLA_PRINTER=pdf:form.pdf QUILLA_PAPER=letter ./orderform");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Replace("orderform: printer output (LPT1) went to the PDF file @/form.pdf (1 "
                             "Letter page), # bytes\n",
                             folder_));
  const testlib::PrintedPdf pdf = testlib::ReadPrintedPdf(Path("form.pdf"));
  ASSERT_EQ(pdf.pages.size(), 1u) << pdf.error;
  EXPECT_EQ(pdf.pages[0].width_pt, 612);
  EXPECT_EQ(pdf.pages[0].height_pt, 792);
  EXPECT_EQ(pdf.pages[0].lines, testlib::FormAsPrinted(ExpectedForm()));
  const std::string first = Read("form.pdf");

  run = Run("QUILLA_PRINTER=pdf:form.pdf ./orderform");
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(Read("form.pdf"), first);

  run = Run("bash -c 'ulimit -f 1; QUILLA_PRINTER=pdf:big.pdf exec ./orderform'");
  EXPECT_EQ(run.exit_code, term::kSpoolFailedExitCode);
  EXPECT_EQ(run.err, Replace("orderform: printing to the PDF file @/big.pdf failed after all # "
                             "bytes: the PDF could not be written: File too large (the file size "
                             "limit, ulimit -f); the PC saw no error, exit code 74\n",
                             folder_));

  run = Run("QUILLA_PRINTER=pdf:quit.pdf ./orderform", nullptr, true);
  EXPECT_EQ(run.exit_code, 131);
  // Only the first PDF, and the files of the runs' output.
  EXPECT_EQ(
      testlib::CommandOutput("cd '" + folder_ + "' && ls -A | grep -v '.txt$' | tr '\\n' ' '"),
      "form.pdf orderform tmux.conf ");
}

// A PDF is written with cairo: without one that loads, the program says so
// before the prompt, and nothing is made.
TEST_F(PrinterEndToEnd, APdfWithoutCairoIsRefusedBeforeThePrompt) {
  mkdir(Path("lib").c_str(), 0755);
  Put("lib/libcairo.so.2", "");  // not a library
  const OrderformRun run = Run("LD_LIBRARY_PATH=lib QUILLA_PRINTER=pdf:form.pdf ./orderform");
  EXPECT_FALSE(run.prompted);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err,
            "orderform: QUILLA_PRINTER=pdf:form.pdf needs cairo, and cairo (libcairo.so.2, "
            "Debian's libcairo2) cannot be loaded: lib/libcairo.so.2: file too short\n");
  EXPECT_FALSE(Exists("form.pdf"));
}

// The run ended out of paper once the file had taken `taken` bytes of the
// form after its `earlier` ones; `kept` holds what the file holds.
void ExpectOutOfPaper(const OrderformRun& run, const std::string& kept, const std::string& earlier,
                      size_t taken, const std::string& where, const std::string& reason) {
  EXPECT_EQ(run.exit_code, 159);
  EXPECT_EQ(run.out, ReportAt(159, taken));
  EXPECT_EQ(kept, earlier + ExpectedForm().substr(0, taken));
  const std::string bytes = std::to_string(taken) + " bytes";
  EXPECT_EQ(run.err, "orderform: printer output (LPT1) went to " + where + ", " + bytes +
                         "\norderform: printing to " + where + " failed after " + bytes + ": " +
                         reason +
                         "; the PC saw critical error 09h (out of paper), exit code 159\n");
}

// A file that can take no more is out of paper at the line where it filled
// up, and keeps exactly what came before.
TEST_F(PrinterEndToEnd, AFileSizeLimitIsOutOfPaperAtTheRightLine) {
  Put("LPT1.PRN", kEarlier);
  const OrderformRun run = Run("bash -c 'ulimit -f 1; exec ./orderform'");
  ExpectOutOfPaper(run, Read("LPT1.PRN"), kEarlier, 1024 - kEarlier.size(),
                   "the file " + Path("LPT1.PRN"),
                   "File too large (the file size limit, ulimit -f)");
}

TEST_F(PrinterEndToEnd, AFileSystemThatFillsUpIsOutOfPaperAtTheRightLine) {
  // A private mount namespace keeps the small file system to this test.
  const std::string unshare =
      std::string("unshare --mount") + (geteuid() == 0 ? "" : " --map-root-user");
  mkdir(Path("small").c_str(), 0755);
  const std::string mount = "mount -t tmpfs -o size=4k quilla-test small";
  QA_NEEDS(std::system(
               ("cd '" + folder_ + "' && " + unshare + " " + mount + " 2>/dev/null").c_str()) == 0,
           "no small file system can be mounted here (" + unshare + " " + mount +
               " fails); the full device case (/dev/full) stands for it");
  // 4096 bytes in all: 3000 earlier ones, and room for 1096 of the form.
  const std::string earlier(3000, 'E');
  Put("earlier", earlier);
  const OrderformRun run = Run(unshare + " sh -c '" + mount +
                               " && cp earlier small/LPT1.PRN && cd small && ../orderform; "
                               "rc=$?; cp LPT1.PRN ../kept; exit $rc'");
  ExpectOutOfPaper(run, Read("kept"), earlier, 4096 - earlier.size(),
                   "the file " + Path("small/LPT1.PRN"), "No space left on device");
}

// Another program printing to LPT1.PRN holds it (its lock, as orderform's
// own form does): orderform waits, and prints its whole form after the
// other's once it is let go within the time-out; held past the time-out,
// the printer is not ready and nothing of the form is printed.
TEST_F(PrinterEndToEnd, AFileAnotherProgramPrintsToIsWaitedForThenNotReady) {
  for (const bool let_go : {true, false}) {
    SCOPED_TRACE(let_go ? "let go" : "held");
    Put("LPT1.PRN", kEarlier);
    const int other = open(Path("LPT1.PRN").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    const std::string other_form = "OTHER FORM\r\n";
    ASSERT_EQ(write(other, other_form.data(), other_form.size()),
              static_cast<ssize_t>(other_form.size()));
    const OrderformRun run =
        Run(std::string("QUILLA_PRINTER_TIMEOUT=") + (let_go ? "20" : "1") + " ./orderform",
            [&](TmuxSession&) {
              if (!let_go) return;
              std::this_thread::sleep_for(std::chrono::milliseconds(500));
              close(other);  // the other form ends
            });
    if (!let_go) close(other);
    EXPECT_TRUE(run.prompted);
    if (let_go) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(Read("LPT1.PRN"), kEarlier + other_form + ExpectedForm());
    } else {
      EXPECT_EQ(run.exit_code, 152);
      EXPECT_EQ(run.out, "Runtime error 152 at 0002:0001.\n");
      EXPECT_EQ(run.err, "orderform: printing to the file " + Path("LPT1.PRN") +
                             " failed after 0 bytes: another program was printing to it for all "
                             "of 1 s; the PC saw critical error 02h (not ready), exit code 152\n");
      EXPECT_EQ(Read("LPT1.PRN"), kEarlier + other_form);
    }
  }
}

// Two orderforms, and six, printing to one LPT1.PRN at once, each slowed
// (strace delays every write() by 5 ms, as a slow disk or a loaded machine
// might) so that forms written line by line without the lock would
// interleave: the file holds the forms whole, one after the other.
class SharedPrinter : public PrinterEndToEnd, public testing::WithParamInterface<int> {};

TEST_P(SharedPrinter, SlowedOrderformsPrintWholeFormsOneAfterAnother) {
  QA_NEEDS(std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0,
           "strace is not installed or cannot trace here (Debian package strace)");
  const int programs = GetParam();
  std::vector<std::unique_ptr<TmuxSession>> panes;
  for (int i = 0; i < programs; ++i) {
    panes.push_back(std::make_unique<TmuxSession>(80, 25, "C.UTF-8", folder_));
    ASSERT_TRUE(panes.back()->ok());
    const std::string n = std::to_string(i);
    // LeakSanitizer cannot work under ptrace: an instrumented build's leak
    // check is off for these runs.
    const std::string slowed =
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -o /dev/null "
        "-e trace=write -e inject=write:delay_enter=5000 ./orderform";
    panes.back()->Type(
        slowed + " > out" + n + ".txt 2> err" + n + ".txt; echo $? > rc" + n + ".txt", true);
  }
  for (auto& pane : panes) ASSERT_TRUE(pane->WaitForText("press any key when ready"));
  for (auto& pane : panes) pane->Press("Space");
  for (int i = 0; i < programs; ++i) {
    const std::string rc = "rc" + std::to_string(i) + ".txt";
    ASSERT_TRUE(Eventually([&] { return Read(rc).find('\n') != std::string::npos; }));
    EXPECT_EQ(Read(rc), "0\n") << Read("err" + std::to_string(i) + ".txt");
  }
  std::string whole;
  for (int i = 0; i < programs; ++i) whole += ExpectedForm();
  EXPECT_EQ(Read("LPT1.PRN"), whole);
}

INSTANTIATE_TEST_SUITE_P(Programs, SharedPrinter, testing::Values(2, 6),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "_programs";
                         });

// A terminal held by XOFF takes nothing: while the printer waits the screen
// shows the program's own (the prompt is gone), and after the time-out the
// printer is not ready.
TEST_F(PrinterEndToEnd, AStalledTerminalIsNotReadyAfterTheTimeout) {
  const PtyPrinter line;
  ASSERT_TRUE(line.ok());
  ASSERT_TRUE(line.Hold());
  const std::string slave = line.path();

  bool prompt_gone = false;
  const OrderformRun run = Run("QUILLA_PRINTER=" + slave + " QUILLA_PRINTER_TIMEOUT=2 ./orderform",
                               [&](TmuxSession& pane) {
                                 prompt_gone = pane.WaitFor(
                                     [&](const std::vector<std::string>& rows) {
                                       for (const std::string& row : rows) {
                                         if (row.find("press any key") != std::string::npos)
                                           return false;
                                       }
                                       return !Exists("rc.txt");
                                     },
                                     std::chrono::milliseconds(1800));
                               });
  EXPECT_TRUE(run.prompted);
  EXPECT_TRUE(prompt_gone) << "the prompt stayed on the screen while the printer was waited for";
  EXPECT_EQ(run.exit_code, 152);
  EXPECT_EQ(run.out, "Runtime error 152 at 0002:0001.\n");
  EXPECT_EQ(run.err, "orderform: printing to the device " + slave +
                         " failed after 0 bytes: it took no byte for 2 s; the PC saw critical "
                         "error 02h (not ready), exit code 152\n");
}

}  // namespace
}  // namespace term_test
