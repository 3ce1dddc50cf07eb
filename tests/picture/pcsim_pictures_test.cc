/*
 * Checks that WritePictures turns a run's final screen and its snapshots into PNG files where
 * asked, writes nothing when both paths are empty, and names the path when it fails. Hand-made
 * screens stand in for a run, and PngSize judges each file by its header alone, so pixels are not
 * compared here. The fixture loads the font once per test and names a folder that the tests
 * themselves create when they need it.
 */
#include "apps/pcsim_pictures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace apps {
namespace {

sim::Screen Screen(int rows) {
  sim::Screen screen;
  screen.rows = rows;
  // Two bytes a cell, character then attribute: 25 rows give 2000 cells and 4000 bytes.
  for (int i = 0; i < rows * 80; ++i) screen.cells.insert(screen.cells.end(), {'x', 0x1E});
  return screen;
}

// Width and height from a PNG's header, or zeros.
std::pair<uint32_t, uint32_t> PngSize(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
  // The header's fields end at byte 24: 8 of signature, 4 of chunk length, 4 of type (bytes 12 to
  // 15), then width at 16 and height at 20.
  if (b.size() < 24 || b[1] != 'P' || b[12] != 'I' || b[13] != 'H') return {0, 0};
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
  };
  return {be32(16), be32(20)};
}

class PcsimPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const picture::FontLoad load = picture::LoadVgaFont();
    ASSERT_TRUE(load.ok) << load.error;
    font_ = load.font;
    // The process id keeps test programs running at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("pcsim_pictures_test_" + std::to_string(getpid()));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  picture::CodePageFont font_;
  std::filesystem::path folder_;
};

TEST_F(PcsimPicturesTest, FinalScreenAndEachSnapshotBecomeAPicture) {
  sim::Outcome outcome;
  outcome.screen = Screen(25);
  outcome.snapshots = {Screen(25), Screen(50)};
  // Only the parent is made here; the snaps folder is left for WritePictures to create.
  std::filesystem::create_directories(folder_);
  std::string error;
  ASSERT_TRUE(WritePictures(outcome, font_, (folder_ / "final.png").string(),
                            (folder_ / "snaps").string(), error))
      << error;
  EXPECT_EQ(PngSize(folder_ / "final.png"), std::make_pair(720u, 400u));
  EXPECT_EQ(PngSize(folder_ / "snaps" / "snap-1.png"), std::make_pair(720u, 400u));
  // 50 rows of 16 lines make 800, against 400 for 25 rows; numbering starts at 1.
  EXPECT_EQ(PngSize(folder_ / "snaps" / "snap-2.png"), std::make_pair(720u, 800u));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "snaps" / "snap-0.png"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "snaps" / "snap-3.png"));
}

TEST_F(PcsimPicturesTest, NothingAskedNothingWritten) {
  sim::Outcome outcome;
  outcome.screen = Screen(25);
  std::string error;
  EXPECT_TRUE(WritePictures(outcome, font_, "", "", error));
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(PcsimPicturesTest, FailuresNameThePath) {
  sim::Outcome outcome;
  outcome.screen = Screen(25);
  outcome.snapshots = {Screen(25)};
  std::filesystem::create_directories(folder_);
  std::ofstream(folder_ / "plain-file") << "not a folder";
  std::string error;
  EXPECT_FALSE(
      WritePictures(outcome, font_, (folder_ / "no" / "such" / "x.png").string(), "", error));
  EXPECT_NE(error.find("x.png"), std::string::npos) << error;
  // Without this, the first failure's text could still be there when the second is checked.
  error.clear();
  EXPECT_FALSE(WritePictures(outcome, font_, "", (folder_ / "plain-file").string(), error));
  EXPECT_NE(error.find("plain-file"), std::string::npos) << error;
}

}  // namespace
}  // namespace apps
