// Whole-file reading with a limit, and saving that never leaves a half-written file.
#include <gtest/gtest.h>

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

}  // namespace
