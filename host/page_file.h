// Writing the report page: by default into a folder of the user's own, and
// always through a new file in the target's folder that is renamed over the
// target once it is complete, so that a failed write (a full disk) leaves
// the previous page as it was and never half a page.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace ostrel::host {

// The folder of the page when no path is given, made (for this user only)
// when it does not exist: on Linux $XDG_CACHE_HOME/ostrel or
// ~/.cache/ostrel, on Windows %LOCALAPPDATA%\Ostrel; without either, a new
// private folder in the temporary folder. The folder must be the user's
// own: not a link, and on Linux owned by the user and writable by nobody
// else. Raises automation::Error (75, with the system's reason) when no
// folder can be made or the one there is not so.
std::filesystem::path defaultPageFolder();

// Refuses a page path before anything is written: raises automation::Error
// 75 when `target` is the database that the host reads (OSTREL_DATABASE;
// the same file, also through a link or under another name) or something
// other than a regular file (a link, a folder, a FIFO, a device): only a
// regular file is ever replaced.
void checkPageTarget(const std::filesystem::path& target);

// Raises automation::Error 75 when standard output is the database file
// that the host reads (a report appended to it would damage it).
void checkOutputIsNotDatabase();

// A file that replaces `target` when committed. The new file is created
// beside the target under a name of its own, no longer than the target's
// (or than 14 characters, which every file system takes), never opening an
// existing file, so a link there is not followed; commit() renames it over
// the target. Without commit() the new file is removed, and so it is when
// the process is interrupted meanwhile (SIGINT, SIGTERM, SIGHUP; Ctrl+C or
// closing the console on Windows). The target is checked as by
// checkPageTarget, when the file is made and again before the rename.
// Errors raise automation::Error 75 whose description names the file and
// gives the system's reason.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::filesystem::path target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void write(std::string_view bytes);
  void commit();

  const std::filesystem::path& target() const noexcept { return target_; }

 private:
  [[noreturn]] void failWith(std::error_code error);

  void forget() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
};

}  // namespace ostrel::host
