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
// private folder in the temporary folder. Raises automation::Error (75, with
// the system's reason) when no folder can be made.
std::filesystem::path defaultPageFolder();

// A file that replaces `target` when committed. The new file is created
// beside the target under a name of its own (never opening an existing
// file, so a link there is not followed); commit() renames it over the
// target, which replaces a symbolic link at the target instead of writing
// through it. Without commit() the new file is removed. Errors raise
// automation::Error 75 whose description names the file and gives the
// system's reason.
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

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
};

}  // namespace ostrel::host
