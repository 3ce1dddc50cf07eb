/*
 * Checks that a dumped screen becomes a .txt and a .png file, that an unusable folder is reported,
 * and that the on-failure helper writes nothing for a passing test. Each test uses the same small
 * screen. The fixture only names a folder and removes it afterwards; nothing creates it
 * beforehand.
 */
#include "picture/screen_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "testing/dump_if_failed.h"

namespace picture {
namespace {

sim::Screen SmallScreen() {
  sim::Screen screen;
  screen.rows = 25;
  screen.columns = 80;
  // Each cell is two bytes, the character and then its attribute, so cell n starts at byte 2n.
  for (int i = 0; i < 25 * 80; ++i) screen.cells.insert(screen.cells.end(), {0x20, 0x07});
  const char text[] = "12+3=";
  for (int i = 0; text[i] != 0; ++i) {
    screen.cells[static_cast<size_t>(i * 2)] = static_cast<uint8_t>(text[i]);
    screen.cells[static_cast<size_t>(i * 2 + 1)] = 0x1E;
  }
  screen.cells[static_cast<size_t>(80 * 2)] = 0xC9;  // ╔ at the start of row 2
  screen.cursor_col = 5;
  screen.cursor_row = 0;
  return screen;
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ScreenDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("screen_dump_test_" + std::to_string(getpid()));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(ScreenDumpTest, WritesTextAndPictureSideBySide) {
  std::string error;
  ASSERT_TRUE(DumpScreen(SmallScreen(), folder_ / "deeper", "calc_sum", error)) << error;
  const std::string text = Read(folder_ / "deeper" / "calc_sum.txt");
  EXPECT_NE(text.find("|12+3=   "), std::string::npos) << text;
  EXPECT_NE(text.find("|\xE2\x95\x94   "), std::string::npos) << "the corner in UTF-8";
  // Five attributes of 1E for the text 12+3=, then the 07 of the first untouched cell.
  EXPECT_NE(text.find("1E1E1E1E1E07"), std::string::npos);
  // The screen counts from 0 and the dump from 1, so column 5, row 0 reads as 6 and 1.
  EXPECT_NE(text.find("cursor: column 6, row 1"), std::string::npos);
  const std::string png = Read(folder_ / "deeper" / "calc_sum.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(ScreenDumpTest, UnwritableFolderIsReported) {
  std::ofstream(folder_.string() + "-file") << "a file, not a folder";
  std::string error;
  EXPECT_FALSE(DumpScreen(SmallScreen(), folder_.string() + "-file", "x", error));
  EXPECT_FALSE(error.empty());
  // This file lies beside folder_, not inside it, so TearDown would leave it behind.
  std::filesystem::remove(folder_.string() + "-file");
}

TEST_F(ScreenDumpTest, PassingTestLeavesNothing) {
  setenv("QA_TEST_ARTIFACTS", folder_.c_str(), 1);
  testlib::DumpIfFailed(SmallScreen());
  unsetenv("QA_TEST_ARTIFACTS");
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

}  // namespace
}  // namespace picture
