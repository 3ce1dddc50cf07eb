#include "term/printers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

namespace term {
namespace {

using pc::machine::PrinterFault;

std::span<const uint8_t> Bytes(std::string_view text) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string TempPath(const char* name) {
  return ::testing::TempDir() + "/" + name + "." + std::to_string(getpid());
}

TEST(PrinterErrors, ErrnoToCriticalError) {
  struct Case {
    int error;
    PrinterFault fault;
  };
  const Case kCases[] = {
      {0, PrinterFault::kNone},          {ENOSPC, PrinterFault::kOutOfPaper},
      {ENODEV, PrinterFault::kNotReady}, {ENOENT, PrinterFault::kNotReady},
      {ENXIO, PrinterFault::kNotReady},  {EPIPE, PrinterFault::kWriteFault},
      {EIO, PrinterFault::kWriteFault},  {EACCES, PrinterFault::kGeneralFailure},
  };
  for (const Case& c : kCases) EXPECT_EQ(FaultForErrno(c.error), c.fault) << c.error;
}

TEST(PrinterErrors, DevFullIsOutOfPaper) {
  DevicePrinter printer("/dev/full");
  EXPECT_EQ(printer.Open(), 0);
  size_t accepted = 99;
  EXPECT_EQ(printer.Write(Bytes("FORM\r\n"), accepted), PrinterFault::kOutOfPaper);
  EXPECT_EQ(accepted, 0u);
}

TEST(PrinterErrors, MissingDeviceIsNotReady) {
  DevicePrinter printer("/dev/no-such-printer-here");
  EXPECT_EQ(printer.Open(), 0);  // LPT1 exists; the printer behind it does not answer
  size_t accepted = 0;
  EXPECT_EQ(printer.Write(Bytes("X"), accepted), PrinterFault::kNotReady);
}

TEST(PrinterErrors, FifoWithoutReaderIsNotReadyThenWriteFault) {
  signal(SIGPIPE, SIG_IGN);
  const std::string path = TempPath("lpt-fifo");
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  {
    // Nobody reads: opening does not hang, the printer is not ready.
    DevicePrinter printer(path);
    printer.Open();
    size_t accepted = 0;
    EXPECT_EQ(printer.Write(Bytes("X"), accepted), PrinterFault::kNotReady);
  }
  {
    // A reader that goes away: the pipe breaks, a write fault.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    DevicePrinter printer(path);
    printer.Open();
    size_t accepted = 0;
    EXPECT_EQ(printer.Write(Bytes("AB"), accepted), PrinterFault::kNone);
    EXPECT_EQ(accepted, 2u);
    close(reader);
    EXPECT_EQ(printer.Write(Bytes("CD"), accepted), PrinterFault::kWriteFault);
  }
  unlink(path.c_str());
}

TEST(FilePrinterTest, WritesBytesExactlyAndReplacesOldOutput) {
  const std::string path = TempPath("lpt1.prn");
  {
    std::ofstream old(path);
    old << "old output that must go";
  }
  FilePrinter printer(path);
  EXPECT_EQ(printer.Open(), 0);
  const std::string form = std::string("LINE\r\n\x00\xff", 8) + "\f";
  size_t accepted = 0;
  EXPECT_EQ(printer.Write(Bytes(form), accepted), PrinterFault::kNone);
  EXPECT_EQ(accepted, form.size());
  printer.Finish();
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), form);
  EXPECT_EQ(printer.Where(), "the file " + path);
  unlink(path.c_str());
}

TEST(FilePrinterTest, UnwritableFolderIsAnErrorNotACrash) {
  FilePrinter printer("/nonexistent-folder/lpt1.prn");
  EXPECT_EQ(printer.Open(), 0);
  size_t accepted = 0;
  EXPECT_EQ(printer.Write(Bytes("X"), accepted), PrinterFault::kNotReady);
}

TEST(QueuePrinterTest, BytesReachLpStdinAndAMissingLpIsNotReady) {
  // A stand-in for lp that keeps what it is given, with its arguments.
  const std::string out = TempPath("lp-out");
  const std::string fake = TempPath("fake-lp");
  {
    std::ofstream script(fake);
    script << "#!/bin/sh\necho \"$@\" > " << out << ".args\ncat > " << out << "\n";
  }
  chmod(fake.c_str(), 0700);
  {
    QueuePrinter printer("office", fake);
    printer.Open();
    size_t accepted = 0;
    EXPECT_EQ(printer.Write(Bytes("RAW\r\n\f"), accepted), PrinterFault::kNone);
    printer.Finish();
    EXPECT_EQ(printer.problem(), "");
  }
  std::ifstream in(out, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "RAW\r\n\f");
  std::ifstream args(out + ".args");
  std::string line;
  std::getline(args, line);
  EXPECT_EQ(line, "-d office -o raw");

  QueuePrinter missing("office", "/nonexistent/lp");
  missing.Open();
  size_t accepted = 0;
  EXPECT_EQ(missing.Write(Bytes("X"), accepted), PrinterFault::kNotReady);
  unlink(out.c_str());
  unlink((out + ".args").c_str());
  unlink(fake.c_str());
}

}  // namespace
}  // namespace term
