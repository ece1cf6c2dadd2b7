// Replacing a file whole: the new content in place, or on any failure the old file as it was and
// nothing left beside it; the old file's mode kept, and a file its owner made read-only kept too.

#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "support/temp_folder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::ptrdiff_t entriesIn(const fs::path& folder) {
  return std::distance(fs::directory_iterator(folder), fs::directory_iterator{});
}

TEST(ReplaceFile, ReplacesTheFileKeepingItsModeAndLeavesNoTemporary) {
  test::TempFolder dir;
  const fs::path file = dir.path() / "sub" / "PelorinZBR.ini";
  ASSERT_EQ(replaceFile(file, "first\n", {.newFileMode = 0600, .createFolder = true}), std::error_code{});
  EXPECT_EQ(modeOf(file), 0600u);  // a new file
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(replaceFile(file, "second\n"), std::error_code{});
  EXPECT_EQ(contentOf(file), "second\n");
  EXPECT_EQ(modeOf(file), 0640u);  // the mode of the file it replaced
  EXPECT_EQ(entriesIn(file.parent_path()), 1);
}

// Every way a replacement can fail: the old file stays as it was, with its mode, and nothing is
// left beside it.
TEST(ReplaceFile, AFailureKeepsTheOldFileAndLeavesNothingBeside) {
  struct Case {
    const char* what;
    int error;
    std::function<std::error_code(const fs::path&)> replace;
  };
  const std::string longer(64 * 1024, 'n');
  const Case cases[] = {
      {"the disk refuses more bytes midway", EFBIG,
       [&](const fs::path& file) {
         // A file size limit that the new content passes: its writes fail part way through.
         const auto previous = std::signal(SIGXFSZ, SIG_IGN);
         rlimit old{};
         ::getrlimit(RLIMIT_FSIZE, &old);
         rlimit small = old;
         small.rlim_cur = 4096;
         ::setrlimit(RLIMIT_FSIZE, &small);
         const std::error_code error = replaceFile(file, longer);
         ::setrlimit(RLIMIT_FSIZE, &old);
         std::signal(SIGXFSZ, previous);
         return error;
       }},
      {"a folder holding something where the file should be", EISDIR,
       [&](const fs::path& file) {
         fs::remove(file);
         fs::create_directories(file / "inside");
         return replaceFile(file, "x");
       }},
      {"its owner made it read-only", EACCES,
       [&](const fs::path& file) {
         ::chmod(file.c_str(), 0444);
         return replaceFile(file, "new");
       }},
      {"abandoned before its commit", 0,
       [&](const fs::path& file) {
         FileReplacement replacement(file);
         EXPECT_TRUE(replacement.write(std::string_view("half")));
         return std::error_code{};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder dir;
    const fs::path file = dir.path() / "Rozklad.ZBR";
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0640);
    const unsigned before = modeOf(file);
    EXPECT_EQ(c.replace(file).value(), c.error);
    if (fs::is_regular_file(file)) {
      EXPECT_EQ(contentOf(file), "old");
      EXPECT_EQ(modeOf(file), c.error == EACCES ? 0444u : before);
    } else {
      EXPECT_TRUE(fs::is_directory(file / "inside"));
    }
    EXPECT_EQ(entriesIn(dir.path()), 1);
  }
}

TEST(ReplaceFile, TheFolderIsMadeOnlyWhenAsked) {
  test::TempFolder dir;
  const fs::path file = dir.path() / "none" / "PelorinZBR.desktop";
  EXPECT_EQ(replaceFile(file, "x").value(), ENOENT);
  EXPECT_FALSE(fs::exists(file.parent_path()));
  EXPECT_EQ(replaceFile(file, "x", {.createFolder = true}), std::error_code{});
  EXPECT_EQ(contentOf(file), "x");
}

}  // namespace
}  // namespace pelorin
