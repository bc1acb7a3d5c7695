// The report page written through a new file renamed over the old one, and
// its default folder of the user's own.
#include "host/page_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "automation/error.h"
#include "automation/text.h"
#include "tests/support/test_helpers.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace ostrel::host {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that the bytes compare exactly as stored. A file that cannot be opened gives
// an empty string, not an error.
std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class PageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("ostrel-page-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same seed and test name lead to the same path, so a folder left by a run that never
    // reached TearDown has to go first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Only the named files are in the folder: nothing half-written is left.
  void expectOnly(std::initializer_list<const char*> names) {
    // The loop catches strangers, the count catches absentees: with "report.html" expected and an
    // empty folder, the loop body never runs and only 0 against 1 fails.
    std::size_t count = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
      ++count;
      bool known = false;
      for (const char* n : names) known = known || e.path().filename() == n;
      EXPECT_TRUE(known) << e.path();
    }
    EXPECT_EQ(count, names.size());
  }

  // A throw from the constructor or from write skips commit, so the target is then left as after
  // an unfinished page.
  static void write(const fs::path& target, const std::string& text) {
    ReplacingFile file(target);
    file.write(text);
    file.commit();
  }

  fs::path dir_;
};

TEST_F(PageFile, ReplacesThePreviousPageOnlyWhenComplete) {
  const fs::path page = dir_ / "report.html";
  write(page, "first");
  EXPECT_EQ(contents(page), "first");
  write(page, "second page");
  EXPECT_EQ(contents(page), "second page");
  {
    // The inner block makes the destructor run before the checks below, which look at both the old
    // text and the leftovers.
    ReplacingFile unfinished(page);
    unfinished.write("half a pa");
    // Ends without commit, as when the viewer fails halfway.
  }
  EXPECT_EQ(contents(page), "second page");
  expectOnly({"report.html"});
}

TEST_F(PageFile, SaysWhyAFileCannotBeWritten) {
  const fs::path page = dir_ / "missing" / "report.html";
  try {
    write(page, "x");
    FAIL() << "no error";
  } catch (const automation::Error& e) {
    EXPECT_EQ(e.number(), 75);
    const std::string text = automation::toUtf8(e.state().description);
    EXPECT_NE(text.find("report.html"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
  }
}

// A name as long as the folder takes: the new file's name is no longer.
TEST_F(PageFile, ANameOfTheLongestLengthCanBeReplaced) {
  for (const std::size_t length : {std::size_t{1}, std::size_t{20}, std::size_t{255}}) {
    const fs::path page = dir_ / std::string(length, 'p');
    write(page, "first");
    write(page, "second");
    EXPECT_EQ(contents(page), "second") << length;
    fs::remove(page);
  }
  expectOnly({});
}

#ifndef _WIN32
// Only a regular file is replaced: a link, a FIFO or a folder at the target
// is refused, and left as it was.
TEST_F(PageFile, OnlyARegularFileIsReplaced) {
  const fs::path victim = dir_ / "someone-elses.txt";
  write(victim, "keep me");
  const fs::path link = dir_ / "link.html", fifo = dir_ / "fifo.html", folder = dir_ / "dir.html";
  fs::create_symlink(victim, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  for (const fs::path& page : {link, fifo, folder}) {
    try {
      write(page, "the page");
      ADD_FAILURE() << "replaced " << page;
    } catch (const automation::Error& e) {
      EXPECT_EQ(e.number(), 75);
      EXPECT_NE(automation::toUtf8(e.state().description).find("not a regular file"),
                std::string::npos);
    }
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(contents(victim), "keep me");
  expectOnly({"someone-elses.txt", "link.html", "fifo.html", "dir.html"});
}

// Interrupted while the page is written, the process leaves no new file.
TEST_F(PageFile, AnInterruptedWriteLeavesNoNewFile) {
  const fs::path page = dir_ / "report.html";
  write(page, "previous");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          ReplacingFile file(page);
          file.write("half a pa");
          ::raise(signal);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_EQ(contents(page), "previous");
    expectOnly({"report.html"});
  }
}

TEST_F(PageFile, AWriteThatFailsHalfwayKeepsThePreviousPage) {
  const fs::path page = dir_ / "report.html";
  write(page, "previous");
  // Files may grow to 4 KiB only: the write fails as on a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
  // With the signal ignored, a write past the limit returns an error instead of ending the
  // process.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit changes, so the saved value can be put back without special rights.
  rlimit small = saved;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // Kept outside the try block so that the checks run after the limit is restored; it holds for
  // every file this process writes.
  std::string error;
  try {
    // 1 << 20 is 1048576 bytes, 256 times the limit, so the text cannot fit.
    write(page, std::string(1 << 20, 'x'));
  } catch (const automation::Error& e) {
    error = automation::toUtf8(e.state().description);
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(contents(page), "previous");
  expectOnly({"report.html"});
}

TEST_F(PageFile, TheDefaultFolderIsTheUsersOwn) {
  const std::string home = dir_.string();
  ostrel::testing::setEnv("XDG_CACHE_HOME", home + "/cache");
  EXPECT_EQ(defaultPageFolder(), fs::path(home) / "cache" / "ostrel");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "cache" / "ostrel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ostrel::testing::setEnv("XDG_CACHE_HOME", "");
  ostrel::testing::setEnv("HOME", home);
  EXPECT_EQ(defaultPageFolder(), fs::path(home) / ".cache" / "ostrel");

  // A link in the folder's place is not followed, and a folder that others
  // may write to is not used.
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory(dir_ / "linked");
  fs::create_directory_symlink(elsewhere, dir_ / "linked" / "ostrel");
  fs::create_directories(dir_ / "shared" / "ostrel");
  fs::permissions(dir_ / "shared" / "ostrel", fs::perms::all);
  for (const char* base : {"linked", "shared"}) {
    ostrel::testing::setEnv("XDG_CACHE_HOME", home + "/" + base);
    EXPECT_THROW(defaultPageFolder(), automation::Error) << base;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  ostrel::testing::setEnv("XDG_CACHE_HOME", "");

  // Without a home: a new private folder each time, never a fixed name.
  ostrel::testing::setEnv("HOME", "");
  const fs::path a = defaultPageFolder(), b = defaultPageFolder();
  EXPECT_NE(a, b);
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove(a);
  fs::remove(b);
}
#endif

}  // namespace
}  // namespace ostrel::host
