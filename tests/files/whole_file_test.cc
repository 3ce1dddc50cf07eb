#include "files/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/ordinary_user.h"
#include "testing/scratch_folder.h"

namespace files {
namespace {

namespace fs = std::filesystem;

class WholeFileTest : public testlib::ScratchFolderTest {
 protected:
  static std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
  }
};

TEST_F(WholeFileTest, ReplacesTheFileOrWhatALinkLeadsTo) {
  std::string error;
  ASSERT_TRUE(WriteWhole(Path("new.png"), Bytes("new"), error)) << error;
  EXPECT_EQ(Read("new.png"), "new");
  // An earlier file is replaced, with its permissions.
  Put("old.png", "an earlier picture");
  fs::permissions(Path("old.png"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteWhole(Path("old.png"), Bytes("2nd"), error)) << error;
  EXPECT_EQ(Read("old.png"), "2nd");
  EXPECT_EQ(fs::status(Path("old.png")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Through a link: the file it leads to, and the link stays.
  fs::create_symlink("old.png", folder_ / "link.png");
  ASSERT_TRUE(WriteWhole(Path("link.png"), Bytes("3rd"), error)) << error;
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.png"));
  EXPECT_EQ(Read("old.png"), "3rd");
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.png", "new.png", "old.png"}));
  // A device takes the bytes where it is.
  EXPECT_TRUE(WriteWhole("/dev/null", Bytes("x"), error)) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(WholeFileTest, RefusesWhatCannotBeWrittenAtOnce) {
  fs::create_directories(folder_ / "dir");
  fs::create_symlink("nowhere/x.png", folder_ / "dangling.png");
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {Path("dir"), "Is a directory"},
      {Path("dangling.png"), "a symbolic link to nothing"},
      {Path("no/such/folder/x.png"), "No such file or directory"},
      // Its open would wait for a reader for ever.
      {Path("fifo"), "a FIFO without a reader"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteWhole(c.path, Bytes("x"), error)) << c.path;
    EXPECT_EQ(error, "cannot write " + c.path + ": " + c.says);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.png", "dir", "fifo"}));
}

// A file its user may not write is not replaced behind their back. Root
// may write any file: then the write runs as another user.
TEST_F(WholeFileTest, AFileTheUserMayNotWriteStaysAsItWas) {
  Put("kept.png", "kept");
  fs::permissions(Path("kept.png"), fs::perms::owner_read);
  const auto refused = [&] {
    std::string error;
    return !WriteWhole(Path("kept.png"), Bytes("new"), error) &&
           error == "cannot write " + Path("kept.png") + ": Permission denied";
  };
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder_.c_str(), testlib::kNobody, testlib::kNobody), 0);
    ASSERT_EQ(::chown(Path("kept.png").c_str(), testlib::kNobody, testlib::kNobody), 0);
  }
  EXPECT_EQ(testlib::AsAnOrdinaryUser([&] { return refused() ? 0 : 1; }), 0)
      << "refused as an ordinary user";
  EXPECT_EQ(Read("kept.png"), "kept");
  EXPECT_EQ(Names(), std::vector<std::string>{"kept.png"});
}

// A full disk, as the file-size limit makes one: the earlier file stays
// whole and nothing cut is left (the limit's signal does not end the process).
TEST_F(WholeFileTest, AFailedWriteLeavesTheEarlierFileAndNoCutOne) {
  Put("anim.png", "an earlier animation");
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool wrote = WriteWhole(Path("anim.png"), std::vector<uint8_t>(10'000, 'x'), error);
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(error, "cannot write " + Path("anim.png") + ": File too large");
  EXPECT_EQ(Read("anim.png"), "an earlier animation");
  EXPECT_EQ(Names(), std::vector<std::string>{"anim.png"});
}

// A FIFO with a reader is written; one whose reader takes nothing fails
// after the stall's bound instead of blocking for ever.
TEST_F(WholeFileTest, AFifosReaderThatStallsFailsTheWrite) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  const int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  EXPECT_TRUE(WriteWhole(Path("fifo"), Bytes("fits"), error)) << error;
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 4);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteWhole(Path("fifo"), std::vector<uint8_t>(1 << 20, 'x'), error, 100));
  EXPECT_EQ(error, "cannot write " + Path("fifo") + ": its reader took nothing for 100 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ::close(reader);
}

}  // namespace
}  // namespace files
