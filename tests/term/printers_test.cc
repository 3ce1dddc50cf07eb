#include "term/printers/printers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos.h"
#include "term/printers/pdf_printer.h"
#include "term/printers/printer_report.h"
#include "testing/ordinary_user.h"
#include "tests/term/pty_printer.h"

namespace term {
namespace {

using pc::machine::PrinterFault;
using Seen = PrinterFailure::Seen;
using std::chrono::milliseconds;

// Short, so that the waits for a stalled printer take little of the suite.
constexpr milliseconds kTimeout(200);

// The span points into the caller's text, so a temporary string may be passed only where the call
// uses it up in the same expression. A bare literal ends at its first NUL byte, which is why forms
// holding one are built as std::string with a length.
std::span<const uint8_t> Bytes(std::string_view text) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A fresh folder for one test.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, writing to a FIFO or pipe whose reader has gone would kill the test process;
    // ignored, the write returns EPIPE, which the tests expect to see as a fault.
    signal(SIGPIPE, SIG_IGN);  // as the front end has it
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and holds
    // the real folder name afterwards.
    std::string pattern = ::testing::TempDir() + "/printers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // A file that cannot be opened reads as an empty string. Binary mode keeps CR, NUL and form feed
  // bytes as they are.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    return got.str();
  }
  // Replaces what the file held. The stream is a temporary, so it is flushed and closed before the
  // next statement can open the path.
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string folder_;
};

TEST(PrinterErrors, ErrnoToCriticalError) {
  struct Case {
    int error;
    PrinterFault fault;
  };
  // Three different ways of running out of room count as paper, a device that is absent or does
  // not answer as not ready, and a broken transfer as a write fault.
  const Case kCases[] = {
      {0, PrinterFault::kNone},
      {ENOSPC, PrinterFault::kOutOfPaper},
      {EFBIG, PrinterFault::kOutOfPaper},
      {EDQUOT, PrinterFault::kOutOfPaper},
      {ENODEV, PrinterFault::kNotReady},
      {ENOENT, PrinterFault::kNotReady},
      {ENXIO, PrinterFault::kNotReady},
      {ETIMEDOUT, PrinterFault::kNotReady},
      {EPIPE, PrinterFault::kWriteFault},
      {EIO, PrinterFault::kWriteFault},
      {EACCES, PrinterFault::kGeneralFailure},
  };
  for (const Case& c : kCases) EXPECT_EQ(FaultForErrno(c.error), c.fault) << c.error;
}

TEST(PrinterErrors, DevFullIsOutOfPaper) {
  // This Linux device opens normally and refuses each write with ENOSPC, so the fault has to come
  // from Write and not from Open.
  DevicePrinter printer("/dev/full");
  EXPECT_EQ(printer.Open(), 0);
  // Starts at a wrong value so that the check for 0 proves Write sets the count even when it
  // fails.
  size_t accepted = 99;
  EXPECT_EQ(printer.Write(Bytes("FORM\r\n"), accepted), PrinterFault::kOutOfPaper);
  EXPECT_EQ(accepted, 0u);
  ASSERT_TRUE(printer.failure());
  EXPECT_EQ(printer.failure()->seen, Seen::kCriticalError);
  EXPECT_EQ(printer.failure()->reason, "No space left on device");
  EXPECT_EQ(printer.Where(), "the device /dev/full");
}

TEST(PrinterErrors, MissingDeviceIsNotReady) {
  DevicePrinter printer("/dev/no-such-printer-here");
  EXPECT_EQ(printer.Open(), 0);  // LPT1 exists; the printer behind it does not answer
  size_t accepted = 0;
  EXPECT_EQ(printer.Write(Bytes("X"), accepted), PrinterFault::kNotReady);
  // The reason names the failed open although Write reports it, since Open had already returned
  // success.
  EXPECT_EQ(printer.failure()->reason, "it could not be opened: No such file or directory");
}

// --- Files ----------------------------------------------------------------------

TEST_F(PrinterTest, AFileKeepsWhatWasPrintedBeforeAndGetsTheBytesExactly) {
  const std::string path = Path("LPT1.PRN");
  Put(path, "EARLIER PAGE\r\n\f");
  // The explicit length carries the string past its NUL: 4 letters, CR, LF, 0x00 and 0xFF make 8
  // bytes, and the form feed makes the form 9.
  const std::string form = std::string("LINE\r\n\x00\xff", 8) + "\f";
  // The second round uses a new printer on the same path, so it shows that opening appends: 15
  // earlier bytes and two forms of 9 leave 33.
  for (int run = 0; run < 2; ++run) {
    FilePrinter printer(path, false, kTimeout);
    EXPECT_EQ(printer.Open(), 0);
    size_t accepted = 0;
    EXPECT_EQ(printer.Write(Bytes(form), accepted), PrinterFault::kNone);
    EXPECT_EQ(accepted, form.size());
    printer.Finish();
    EXPECT_EQ(printer.bytes_delivered(), form.size());
    EXPECT_FALSE(printer.failure());
    EXPECT_EQ(printer.Where(), "the file " + path);
  }
  EXPECT_EQ(Read(path), "EARLIER PAGE\r\n\f" + form + form);
}

// A file not there yet is made by the first byte, so that a run that
// prints nothing (the quit key at the prompt) leaves no empty file; the
// PDF printer writes nothing then either, nor for a run ended from outside.
TEST_F(PrinterTest, ARunThatPrintsNothingLeavesNoFile) {
  const auto exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
  {
    FilePrinter printer(Path("LPT1.PRN"), false, kTimeout);
    EXPECT_EQ(printer.Open(), 0);
    printer.Finish();
  }
  EXPECT_FALSE(exists(Path("LPT1.PRN")));
  for (const bool abandoned : {false, true}) {
    PdfPrinter printer(Path("form.pdf"), *paper::PaperNamed("a4"));
    EXPECT_EQ(printer.Open(), 0);
    size_t accepted = 0;
    if (abandoned) {
      EXPECT_EQ(printer.Write(Bytes("HALF A FORM\r\n"), accepted), PrinterFault::kNone);
      printer.Abandon();
    } else {
      printer.Finish();
    }
    EXPECT_FALSE(printer.failure());
    EXPECT_EQ(printer.bytes_delivered(), 0u);
  }
  EXPECT_FALSE(exists(Path("form.pdf")));
  FilePrinter printer(Path("LPT1.PRN"), false, kTimeout);
  EXPECT_EQ(printer.Open(), 0);
  size_t accepted = 0;
  EXPECT_EQ(printer.Write(Bytes("FORM"), accepted), PrinterFault::kNone);
  printer.Finish();
  EXPECT_EQ(Read(Path("LPT1.PRN")), "FORM");
}

// Each run writes a PDF of its own: one there already, a folder, a missing
// folder are the DOS open failure, as a file's are.
TEST_F(PrinterTest, APdfThatCannotBeMadeIsTheDosOpenFailure) {
  mkdir(Path("folder").c_str(), 0755);
  Put(Path("form.pdf"), "EARLIER");
  struct Case {
    std::string path;
    uint16_t dos_error;
    const char* reason;
  };
  const Case kCases[] = {
      {Path("form.pdf"), pc::dos::kAccessDenied,
       "it exists already, and each run writes a PDF of its own (remove it, or name another file "
       "in QUILLA_PRINTER)"},
      {Path("folder"), pc::dos::kAccessDenied, "Is a directory"},
      {Path("missing/form.pdf"), pc::dos::kPathNotFound, "No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    PdfPrinter printer(c.path, *paper::PaperNamed("letter"));
    EXPECT_EQ(printer.Open(), c.dos_error);
    ASSERT_TRUE(printer.failure());
    EXPECT_EQ(printer.failure()->seen, Seen::kOpenError);
    EXPECT_EQ(printer.failure()->reason, c.reason);
    EXPECT_EQ(printer.Where(), "the PDF file " + c.path);
  }
  EXPECT_EQ(Read(Path("form.pdf")), "EARLIER");
}

// Programs printing at once to one file or device print one whole form
// after another: six printers, each slowed between its lines so that
// unlocked writes would interleave, leave six whole forms.
TEST_F(PrinterTest, PrintersSharingAPathPrintWholeFormsOneAfterAnother) {
  const std::string path = Path("LPT1.PRN");
  constexpr int kPrinters = 6;
  constexpr int kLines = 8;
  std::vector<std::thread> programs;
  std::vector<PrinterFault> faults(kPrinters * kLines, PrinterFault::kNone);
  for (int p = 0; p < kPrinters; ++p) {
    // p is captured by value because the loop goes on changing it while the threads run.
    programs.emplace_back([&, p] {
      // Every form waits for the five others at most: 5 x 8 x 2 ms.
      FilePrinter printer(path, true, milliseconds(5000));
      for (int line = 0; line < kLines; ++line) {
        const std::string text =
            "FORM " + std::to_string(p) + " LINE " + std::to_string(line) + "\n";
        size_t accepted = 0;
        faults[static_cast<size_t>(p * kLines + line)] = printer.Write(Bytes(text), accepted);
        std::this_thread::sleep_for(milliseconds(2));
      }
      printer.Finish();
    });
  }
  // The joins come before any look at faults or the file, so that all writes and Finish calls are
  // over by then.
  for (std::thread& t : programs) t.join();
  for (PrinterFault fault : faults) EXPECT_EQ(fault, PrinterFault::kNone);
  std::istringstream printed(Read(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(printed, line);) lines.push_back(line);
  // Fatal on a mismatch, because the loops below index lines up to 47 without checking.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kPrinters * kLines));
  std::set<char> forms;
  for (size_t form = 0; form < kPrinters; ++form) {
    const char which = lines[form * kLines][5];
    forms.insert(which);
    for (int line = 0; line < kLines; ++line) {
      EXPECT_EQ(lines[form * kLines + static_cast<size_t>(line)],
                std::string("FORM ") + which + " LINE " + std::to_string(line));
    }
  }
  // Six different digits show that no form was printed twice in place of another.
  EXPECT_EQ(forms.size(), static_cast<size_t>(kPrinters));
}

// A form that another program holds for the whole time-out is "not ready"
// and prints nothing; one it gives up within the time-out prints after it,
// and so does a retry once the other is done.
TEST_F(PrinterTest, APrinterHeldByAnotherFormWaitsThenIsNotReady) {
  const std::string path = Path("LPT1.PRN");
  for (bool as_device : {false, true}) {
    SCOPED_TRACE(as_device ? "device" : "file");
    const auto make = [&](milliseconds timeout) {
      return as_device ? std::unique_ptr<HostPrinter>(new DevicePrinter(path, timeout))
                       : std::unique_ptr<HostPrinter>(new FilePrinter(path, true, timeout));
    };
    // Empties the file for the second round, which would otherwise still hold the lines of the
    // first.
    Put(path, "");
    std::unique_ptr<HostPrinter> first = make(kTimeout);
    size_t accepted = 0;
    ASSERT_EQ(first->Open(), 0);
    // This write without a Finish is what keeps the printer held; the form stays open until the
    // thread below ends it.
    ASSERT_EQ(first->Write(Bytes("FIRST "), accepted), PrinterFault::kNone);

    std::unique_ptr<HostPrinter> second = make(kTimeout);
    int waits = 0;
    second->SetBeforeWait([&waits] { ++waits; });
    ASSERT_EQ(second->Open(), 0);
    const auto start = std::chrono::steady_clock::now();
    // The text has no line end here, unlike the retry, so a refused write that leaked through
    // would show in the final comparison.
    EXPECT_EQ(second->Write(Bytes("SECOND"), accepted), PrinterFault::kNotReady);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kTimeout);
    EXPECT_EQ(accepted, 0u);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(second->failure()->reason, "another program was printing to it for all of 0.2 s");

    // The first form ends while the second waits (its retry): the second follows it.
    std::thread ending([&] {
      // 50 ms is well inside the second printer's 200 ms, so its write is already waiting when the
      // first form ends.
      std::this_thread::sleep_for(milliseconds(50));
      ASSERT_EQ(first->Write(Bytes("END\n"), accepted), PrinterFault::kNone);
      first->Finish();
    });
    EXPECT_EQ(second->Write(Bytes("SECOND\n"), accepted), PrinterFault::kNone);
    ending.join();
    second->Finish();
    // The first form's two writes stand together although the second printer tried between them.
    EXPECT_EQ(Read(path), "FIRST END\nSECOND\n");
  }
}

// A file that cannot be made is the DOS open failure, with the code DOS
// gives for it; nothing is written anywhere.
TEST_F(PrinterTest, AFileThatCannotBeOpenedIsTheDosOpenFailure) {
  mkdir(Path("folder").c_str(), 0755);
  Put(Path("plain"), "KEPT");
  Put(Path("target"), "TARGET");
  symlink(Path("target").c_str(), Path("LPT1.PRN").c_str());
  struct Case {
    std::string path;
    bool follow_links;
    uint16_t dos_error;
    const char* reason;
  };
  // The first two differ in why the path fails, a missing folder and a plain file used as one, yet
  // DOS has one code for both.
  const Case kCases[] = {
      {Path("missing/LPT1.PRN"), true, pc::dos::kPathNotFound, "No such file or directory"},
      {Path("plain/LPT1.PRN"), true, pc::dos::kPathNotFound, "Not a directory"},
      {Path("folder"), true, pc::dos::kAccessDenied, "Is a directory"},
      {Path("LPT1.PRN"), false, pc::dos::kAccessDenied,
       "it is a symbolic link, and the default printer file is never opened through one "
       "(remove the link, or name the file in QUILLA_PRINTER)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    FilePrinter printer(c.path, c.follow_links, kTimeout);
    EXPECT_EQ(printer.Open(), c.dos_error);
    ASSERT_TRUE(printer.failure());
    // An open error is seen by the program as a failed DOS open, not as a critical error during a
    // write.
    EXPECT_EQ(printer.failure()->seen, Seen::kOpenError);
    EXPECT_EQ(printer.failure()->dos_error, c.dos_error);
    EXPECT_EQ(printer.failure()->reason, c.reason);
  }
  // The refused opens must neither truncate nor add to what was there, including the file behind
  // the link.
  EXPECT_EQ(Read(Path("plain")), "KEPT");
  EXPECT_EQ(Read(Path("target")), "TARGET");

  // A path the user named is theirs to have followed.
  FilePrinter named(Path("LPT1.PRN"), true, kTimeout);
  EXPECT_EQ(named.Open(), 0);
  size_t accepted = 0;
  EXPECT_EQ(named.Write(Bytes("+FORM"), accepted), PrinterFault::kNone);
  named.Finish();
  EXPECT_EQ(Read(Path("target")), "TARGET+FORM");
}

// Root may write to a read-only file: the printer is opened as an ordinary user.
TEST_F(PrinterTest, AReadOnlyFileIsAccessDenied) {
  Put(Path("ro"), "KEPT");
  chmod(Path("ro").c_str(), 0444);
  chmod(folder_.c_str(), 0755);
  const int code = testlib::AsAnOrdinaryUser([&] {
    FilePrinter printer(Path("ro"), true, kTimeout);
    if (printer.Open() != pc::dos::kAccessDenied) return 1;
    return printer.failure() && printer.failure()->reason == "Permission denied" ? 0 : 2;
  });
  EXPECT_EQ(code, 0) << "1: the open was not refused with access denied; 2: the reason was not "
                        "the system's; -1: root could not be given up";
  EXPECT_EQ(Read(Path("ro")), "KEPT");
}

// --- FIFOs and terminals: nothing blocks without a bound -------------------------------

TEST_F(PrinterTest, AFifoWithoutAReaderOpensAtOnceAndIsNotReadyAfterTheTimeout) {
  const std::string path = Path("fifo");
  // A plain open of a FIFO for writing blocks until a reader comes, so Open has to return without
  // one and leave the waiting to Write.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (bool as_device : {false, true}) {
    SCOPED_TRACE(as_device ? "device" : "file");
    std::unique_ptr<HostPrinter> printer =
        as_device ? std::unique_ptr<HostPrinter>(new DevicePrinter(path, kTimeout))
                  : std::unique_ptr<HostPrinter>(new FilePrinter(path, true, kTimeout));
    int waits = 0;
    printer->SetBeforeWait([&waits] { ++waits; });
    EXPECT_EQ(printer->Open(), 0);
    // Taken after Open, so the measured time is that of Write alone.
    const auto start = std::chrono::steady_clock::now();
    size_t accepted = 0;
    EXPECT_EQ(printer->Write(Bytes("X"), accepted), PrinterFault::kNotReady);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kTimeout);
    EXPECT_EQ(waits, 1);  // the screen is shown once before the wait
    EXPECT_EQ(printer->failure()->reason, "no program opened it for reading within 0.2 s");
    EXPECT_EQ(printer->Where(), "the FIFO " + path);
  }
}

TEST_F(PrinterTest, AFifoReaderThatComesLatePrintsAndOneThatGoesIsAWriteFault) {
  const std::string path = Path("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // The time-out is far above the reader's delay of 100 ms, so a slow machine does not turn the
  // late reader into a fault.
  FilePrinter printer(path, true, milliseconds(5000));
  EXPECT_EQ(printer.Open(), 0);
  int reader = -1;
  std::thread late([&] {
    std::this_thread::sleep_for(milliseconds(100));
    reader = open(path.c_str(), O_RDONLY);
  });
  size_t accepted = 0;
  EXPECT_EQ(printer.Write(Bytes("AB"), accepted), PrinterFault::kNone);
  // The thread sets reader, so it may be looked at only after the join.
  late.join();
  ASSERT_GE(reader, 0);
  char got[2] = {};
  EXPECT_EQ(read(reader, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "AB");
  // With the last reader closed, the next write gets EPIPE instead of waiting for a new reader.
  close(reader);
  EXPECT_EQ(printer.Write(Bytes("CD"), accepted), PrinterFault::kWriteFault);
  EXPECT_EQ(printer.failure()->reason, "Broken pipe");
  // Only "AB" counts; the two bytes of the failed write are not added.
  EXPECT_EQ(printer.bytes_written(), 2u);
}

// A terminal held by XOFF takes nothing: after the timeout it is not
// ready, and what it took before stays counted.
TEST_F(PrinterTest, ATerminalHeldByXoffIsNotReadyAfterTheTimeout) {
  const term_test::PtyPrinter line;
  ASSERT_TRUE(line.ok());
  DevicePrinter printer(line.path(), kTimeout);
  EXPECT_EQ(printer.Open(), 0);
  size_t accepted = 0;
  EXPECT_EQ(printer.Write(Bytes("LINE 1\r\n"), accepted), PrinterFault::kNone);
  char got[16] = {};
  EXPECT_EQ(read(line.master(), got, sizeof got), 8);
  ASSERT_TRUE(line.Hold());
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(printer.Write(Bytes("LINE 2\r\n"), accepted), PrinterFault::kNotReady);
  EXPECT_EQ(accepted, 0u);
  EXPECT_EQ(printer.bytes_written(), 8u);
  EXPECT_EQ(printer.failure()->reason, "it took no byte for 0.2 s");
}

// --- CUPS queues, with stand-ins for lp -------------------------------------------------

class QueuePrinterTest : public PrinterTest {
 protected:
  // A stand-in for lp: records its arguments, then runs `body`.
  std::string FakeLp(const std::string& body) {
    const std::string path = Path("lp");
    // The arguments go to their own file before the body runs, so they are recorded even if the
    // body fails at once. echo joins them with single spaces and adds a line end.
    Put(path, "#!/bin/sh\necho \"$@\" > " + Path("args") + "\n" + body + "\n");
    chmod(path.c_str(), 0700);
    return path;
  }
};

// lp gets the job's options and the PC's bytes: all of them in a raw job;
// in a text job, the line end after a form feed only where text follows
// it. What lp says is kept, but for the job's id, which names the job.
TEST_F(QueuePrinterTest, TheBytesReachLpAsATextOrARawJob) {
  struct Case {
    QueueJob job;
    const char* args;
    const char* job_sent;
    const char* where;
  };
  const Case kCases[] = {
      {QueueJob::kText,
       "-d office -o document-format=text/plain -o cpi=10 -o lpi=6 -o page-left=18 -o "
       "page-right=0 -o page-top=0 -o page-bottom=0",
       "A\r\n\f\r\nB\r\n\f", "the CUPS queue office as the text job office-7"},
      {QueueJob::kRaw, "-d office -o raw", "A\r\n\f\r\nB\r\n\f\r\n ",
       "the CUPS queue office as the raw job office-7"},
  };
  const std::vector<std::string> writes = {"A\r\n\f", "\r\n", "B\r\n\f", "\r\n "};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    const std::string lp =
        FakeLp("cat > " + Path("job") +
               "\necho 'request id is office-7 (0 file(s))'\necho 'lp: a remark' >&2");
    QueuePrinter printer("office", c.job, lp, kTimeout);
    EXPECT_EQ(printer.Open(), 0);
    size_t accepted = 0;
    size_t sent = 0;
    for (const std::string& bytes : writes) {
      EXPECT_EQ(printer.Write(Bytes(bytes), accepted), PrinterFault::kNone);
      EXPECT_EQ(accepted, bytes.size());
      sent += bytes.size();
    }
    EXPECT_EQ(printer.Where(), "the CUPS queue office as a " +
                                   std::string(c.job == QueueJob::kText ? "text" : "raw") +
                                   " job");  // before lp has said the job's id
    printer.Finish();
    EXPECT_FALSE(printer.failure());
    EXPECT_EQ(Read(Path("job")), c.job_sent);
    EXPECT_EQ(Read(Path("args")), std::string(c.args) + "\n");
    EXPECT_EQ(printer.bytes_delivered(), sent);  // the PC's, paper movement included
    EXPECT_EQ(printer.job_id(), "office-7");
    EXPECT_EQ(printer.remarks(), std::vector<std::string>{"lp: a remark"});
    EXPECT_EQ(printer.Where(), c.where);
  }
}

// However quickly or slowly lp fails, the outcome is the same: a write lp
// did not read is "not ready"; a job that fails after lp read it all is an
// error of its own after the program. lp's messages are kept.
TEST_F(QueuePrinterTest, AFailingLpIsAFailureWhateverItsTiming) {
  struct Case {
    const char* name;
    const char* body;
    Seen seen;
    const char* reason;  // after the command
  };
  const Case kCases[] = {
      {"quick", "echo 'lp: no such queue' >&2; exit 1", Seen::kCriticalError,
       " ended with exit code 1 before it had read all of the form"},
      {"slow", "sleep 0.3; echo 'lp: no such queue' >&2; exit 1", Seen::kCriticalError,
       " ended with exit code 1 before it had read all of the form"},
      {"after reading", "cat > /dev/null; echo 'lp: no such queue' >&2; exit 1", Seen::kNothing,
       " ended with exit code 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string lp = FakeLp(c.body);
    QueuePrinter printer("office", QueueJob::kText, lp, milliseconds(2000));
    printer.Open();
    size_t accepted = 0;
    const PrinterFault fault = printer.Write(Bytes("LINE\r\n"), accepted);
    printer.Finish();
    ASSERT_TRUE(printer.failure());
    EXPECT_EQ(printer.failure()->seen, c.seen);
    EXPECT_EQ(fault, c.seen == Seen::kNothing ? PrinterFault::kNone : PrinterFault::kNotReady);
    EXPECT_EQ(printer.failure()->reason, lp + " -d office" + c.reason);
    EXPECT_EQ(printer.remarks(), std::vector<std::string>{"lp: no such queue"});
    EXPECT_EQ(printer.bytes_delivered(), 0u);
    EXPECT_EQ(PrinterExitCode(printer, 0), c.seen == Seen::kNothing ? kSpoolFailedExitCode : 0);
    EXPECT_EQ(PrinterExitCode(printer, 152), 152);
  }
}

TEST_F(QueuePrinterTest, AnLpThatStopsReadingIsNotReadyAfterTheTimeout) {
  const std::string lp = FakeLp("exec sleep 30");
  QueuePrinter printer("office", QueueJob::kRaw, lp, kTimeout);
  printer.Open();
  size_t accepted = 0;
  EXPECT_EQ(printer.Write(Bytes("LINE\r\n"), accepted), PrinterFault::kNotReady);
  EXPECT_EQ(printer.failure()->reason, lp + " -d office -o raw read nothing for 0.2 s");
  const auto start = std::chrono::steady_clock::now();
  printer.Finish();  // it does not end by itself: stopped after the timeout
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(5000));
  EXPECT_EQ(printer.bytes_delivered(), 0u);
}

TEST_F(QueuePrinterTest, AMissingLpIsNotReady) {
  QueuePrinter printer("office", QueueJob::kRaw, Path("no-lp"), kTimeout);
  EXPECT_EQ(printer.Open(), 0);
  size_t accepted = 0;
  EXPECT_EQ(printer.Write(Bytes("X"), accepted), PrinterFault::kNotReady);
  EXPECT_EQ(printer.failure()->reason,
            Path("no-lp") + " -d office -o raw could not be started: No such file or directory");
}

// A run that prints nothing (Ctrl-C at the prompt) asks nothing of lp, and
// lp's complaint about an empty job is no failure.
TEST_F(QueuePrinterTest, NothingPrintedIsNoFailure) {
  const std::string lp =
      FakeLp("cat > /dev/null; echo 'lp: No file in print request.' >&2; exit 1");
  QueuePrinter printer("office", QueueJob::kText, lp, kTimeout);
  printer.Open();
  printer.Finish();
  EXPECT_FALSE(printer.failure());
  EXPECT_TRUE(printer.remarks().empty());
  EXPECT_TRUE(PrinterReport("orderform", printer, 0).empty());
}

}  // namespace
}  // namespace term
