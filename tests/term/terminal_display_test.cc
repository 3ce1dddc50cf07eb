// The display's own choices, on a terminal that is a file: the characters a
// single-byte locale shows as themselves.
#include "term/terminal_display.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace term {
namespace {

std::string ReadAll(FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string bytes;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  return bytes;
}

TEST(TerminalDisplayTest, ASingleByteLocaleShowsTheCharactersItHas) {
  // An ISO-8859-1 locale of our own, built from the system's locale sources.
  const std::string folder = ::testing::TempDir() + "/locales." + std::to_string(getpid());
  mkdir(folder.c_str(), 0700);
  ASSERT_EQ(
      system(("localedef -i en_US -f ISO-8859-1 " + folder + "/en_US.ISO-8859-1 >/dev/null 2>&1")
                 .c_str()),
      0)
      << "localedef (Debian's locales) builds the test's locale";
  setenv("LOCPATH", folder.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "en_US.ISO-8859-1"), nullptr);

  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  {
    TerminalDisplay::Options options;
    options.out = out;
    options.term_type = "xterm-256color";
    options.utf8 = false;
    options.fixed_rows = 25;
    options.fixed_columns = 80;
    TerminalDisplay display(options);
    std::vector<uint8_t> cells(4000);
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    // é, ½ and ü are Latin-1's too; the smiley and the corner are not.
    const uint8_t kBytes[] = {0x82, 0xAB, 0x81, 0x01, 0xC9};
    for (size_t i = 0; i < sizeof kBytes; ++i) cells[(10 * 80 + i) * 2] = kBytes[i];
    pc::machine::VideoView view;
    view.cells = cells;
    display.Present(view);
    display.Stop();
  }
  const std::string bytes = ReadAll(out);
  std::fclose(out);
  std::fclose(in);
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  system(("rm -rf " + folder).c_str());

  EXPECT_NE(bytes.find("\xE9\xBD\xFC"), std::string::npos);  // as themselves, side by side
  EXPECT_EQ(bytes.find("eu"), std::string::npos);            // not their ASCII stand-ins
  // The smiley's stand-in, then the corner from the line-drawing set.
  EXPECT_NE(bytes.find("\xFCo"), std::string::npos);
}

}  // namespace
}  // namespace term
