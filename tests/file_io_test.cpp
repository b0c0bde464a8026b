// Whole-file reading with a limit, and saving that never leaves a half-written file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/file_io.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

struct FileIoTest : ::testing::Test {
  ScratchDir dir;
  std::string write(const char* name, const std::string& text) {
    write_file(dir.file(name), text);
    return dir.file(name).string();
  }
};

TEST_F(FileIoTest, ReadingIsBounded) {
  const std::string ten = write("ten", "0123456789");
  struct Case {
    std::string path;
    size_t limit;
    bool opened, too_large;
    size_t size;
  };
  const Case cases[] = {
      {ten, 10, true, false, 10},  {ten, 9, true, true, 0},           {write("empty", ""), 5, true, false, 0},
      {dir.path().string(), 5, false, false, 0}, {dir.file("missing").string(), 5, false, false, 0},
      {"", 5, false, false, 0},
  };
  for (const Case& c : cases) {
    const FileContents file = read_whole_file(c.path, c.limit);
    EXPECT_EQ(file.opened, c.opened) << c.path;
    EXPECT_EQ(file.too_large, c.too_large) << c.path;
    EXPECT_EQ(file.bytes.size(), c.size) << c.path;
    EXPECT_EQ(file.error.empty(), c.opened) << c.path;
  }
  EXPECT_EQ(read_file_start(ten, 4).bytes.size(), 4u);
  EXPECT_EQ(read_file_start(ten, 4).size, 10u);
  EXPECT_EQ(read_file_start(ten, 40).bytes.size(), 10u);
  EXPECT_TRUE(read_file_start(dir.path().string(), 4).bytes.empty());
}

TEST_F(FileIoTest, SavingReplacesWholeOrNotAtAll) {
  const std::string path = write("data.bin", "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
  EXPECT_EQ(save_file_atomically(path, bytes), "");
  EXPECT_EQ(read_text(path), "new");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  EXPECT_NE(save_file_atomically((dir.file("no") / "x.bin").string(), bytes), "");
  EXPECT_FALSE(fs::exists(dir.file("no")));
  fs::create_directories(dir.file("folder"));
  EXPECT_NE(save_file_atomically(dir.file("folder").string(), bytes).find("is a directory"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir.file("folder")));
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

// Special files are refused at once, never read: a FIFO without a writer would block a
// read forever, a device never ends.
TEST_F(FileIoTest, OnlyRegularFilesAreRead) {
  const std::string fifo = dir.file("fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.file("link").string();
  const std::string ten = write("ten", "0123456789");
  fs::create_symlink(ten, link);
  struct Case {
    std::string path;
    const char* problem;
  };
  const Case cases[] = {
      {fifo, "is not a regular file"},   {"/dev/zero", "is not a regular file"},
      {dir.path().string(), "is a directory"}, {link, ""},  // a link to a regular file is one
  };
  for (const Case& c : cases) {
    if (!fs::exists(c.path)) continue;
    EXPECT_EQ(regular_file_problem(c.path), c.problem) << c.path;
    const FileContents whole = read_whole_file(c.path, 100, true);
    const FileContents start = read_file_start(c.path, 4);
    EXPECT_EQ(whole.opened, *c.problem == 0) << c.path;
    EXPECT_EQ(start.opened, *c.problem == 0) << c.path;
    EXPECT_EQ(whole.error, c.problem) << c.path;
  }
  EXPECT_EQ(describe_read_problem(fifo, "is not a regular file"), fifo + " is not a regular file");
  EXPECT_EQ(describe_read_problem("x", "No such file or directory"), "cannot read x: No such file or directory");
}

// A save keeps to the file that was read: a path that names another file now (swapped for
// a link to elsewhere, or replaced) is not written, and that other file stays whole.
TEST_F(FileIoTest, SavingKeepsToTheFileThatWasRead) {
  const std::string image = write("w.dsk", "mine");
  const std::string other = write("other.dsk", "someone else's");
  const FileIdentity read = read_whole_file(image, 100).identity;
  ASSERT_TRUE(read.known);
  const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
  EXPECT_EQ(save_file_atomically(image, bytes, &read), "");
  EXPECT_EQ(read_text(image), "new");

  const FileIdentity now = file_identity(image);  // the saved file is a new one
  fs::remove(image);
  fs::create_symlink(other, image);
  const std::string refused = save_file_atomically(image, bytes, &now);
  EXPECT_NE(refused.find("is no longer the file that was read"), std::string::npos) << refused;
  EXPECT_EQ(read_text(other), "someone else's");
  // Without a file to keep to, a link is written through, not replaced.
  EXPECT_EQ(save_file_atomically(image, bytes), "");
  EXPECT_EQ(read_text(other), "new");
  EXPECT_TRUE(fs::is_symlink(image));
}

// A file with more than one name keeps them all: the new contents go into the file itself.
TEST_F(FileIoTest, SavingKeepsHardLinksTogether) {
  const std::string first = write("first", "old");
  const std::string second = dir.file("second").string();
  fs::create_hard_link(first, second);
  const std::vector<uint8_t> bytes = {'n', 'e', 'w', '!'};
  EXPECT_EQ(save_file_atomically(first, bytes), "");
  EXPECT_EQ(read_text(first), "new!");
  EXPECT_EQ(read_text(second), "new!");
  EXPECT_EQ(fs::hard_link_count(first), 2u);
  EXPECT_EQ(save_file_atomically(second, std::vector<uint8_t>{'x'}), "");  // shorter: no old tail left
  EXPECT_EQ(read_text(first), "x");
}

// Saved by root, another user's file stays that user's, with its mode.
TEST_F(FileIoTest, SavingKeepsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: giving a file to another user needs root";
  const std::string path = write("theirs", "old");
  ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(save_file_atomically(path, std::vector<uint8_t>{'n'}), "");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 4322u);
  EXPECT_EQ(status.st_mode & 0777, 0604u);
  EXPECT_EQ(read_text(path), "n");
}

// A file written over time (a recording) appears only when complete; until then, and when
// it is given up, the old file stays whole.
TEST_F(FileIoTest, PendingFilesReplaceTheTargetOnlyWhenCommitted) {
  const std::string target = write("rec.wav", "old");
  PendingFile pending;
  ASSERT_EQ(begin_file(target, pending), "");
  std::fputs("new", pending.file.get());
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(commit_file(pending), "");
  EXPECT_EQ(read_text(target), "new");
  ASSERT_EQ(begin_file(target, pending), "");
  std::fputs("lost", pending.file.get());
  discard_file(pending);
  EXPECT_EQ(read_text(target), "new");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

}  // namespace
