/*
 * Picks the folder for the report page and writes the page so that the target changes in one step.
 * A ReplacingFile opens a randomly named file beside its target, takes the text through write(),
 * and moves it over the target in commit(). Its state lies in file_ and temporary_: both are
 * cleared once the commit is done or has failed, and the destructor cleans up whatever they still
 * hold. System failures end in cannot(), which raises the automation error.
 */
#include "host/page_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "automation/error.h"
#include "host/support.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrel::host {

namespace {

namespace fs = std::filesystem;

std::error_code fromErrno(int error) { return {error, std::generic_category()}; }

// The parts join to a text such as "The report could not be written to /x/a.html: No space left on
// device."
[[noreturn]] void cannot(const char16_t* what, const fs::path& path, std::error_code error) {
  automation::raise(automation::ErrorState{automation::errc::PathFileAccessError,
                                           u"VornViewer.Window",
                                           std::u16string(what) + path.generic_u16string() + u": " +
                                               automation::fromUtf8(error.message()) + u".",
                                           {},
                                           0});
}

// Makes `dir` (and its parents) when missing; the last one for this user
// only.
void makeFolder(const fs::path& dir) {
  std::error_code ec;
  // A folder that already exists is used as it is; its permissions are not changed.
  if (fs::is_directory(dir, ec)) return;
  // A failure here is not reported at once: the creation of the last folder below then fails too
  // and gives the reason.
  fs::create_directories(dir.parent_path(), ec);
#ifdef _WIN32
  if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    cannot(u"The report folder could not be made: ", dir,
           std::error_code(static_cast<int>(GetLastError()), std::system_category()));
  }
#else
  // EEXIST is accepted because another process may make the folder after the check above.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    cannot(u"The report folder could not be made: ", dir, fromErrno(errno));
  }
#endif
}

// Ten of 36 characters give about 3.7e15 names, so a clash is rare; the exclusive open is what
// rules out sharing a file.
std::string randomSuffix() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::string out;
  for (int i = 0; i < 10; ++i) out.push_back(kDigits[device() % 36]);
  return out;
}

}  // namespace

fs::path defaultPageFolder() {
#ifdef _WIN32
  const std::u16string local = setting("LOCALAPPDATA");
  if (!local.empty()) {
    const fs::path dir = fs::path(local) / "Ostrel";
    makeFolder(dir);
    return dir;
  }
  // The temporary folder of a Windows user is that user's own.
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) cannot(u"There is no temporary folder: ", fs::path(), ec);
  return temp;
#else
  const std::u16string cache = setting("XDG_CACHE_HOME");
  const std::u16string home = setting("HOME");
  fs::path base;
  // Relative paths are skipped, since they would depend on the working directory. With
  // XDG_CACHE_HOME=cache and HOME=/home/u the result is /home/u/.cache/ostrel.
  if (!cache.empty() && fs::path(cache).is_absolute()) {
    base = fs::path(cache);
  } else if (!home.empty() && fs::path(home).is_absolute()) {
    base = fs::path(home) / ".cache";
  }
  if (!base.empty()) {
    const fs::path dir = base / "ostrel";
    makeFolder(dir);
    return dir;
  }
  // No home: a new folder of this process's own in the shared temporary one.
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  std::string pattern = (temp / "ostrel-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in pattern, so the string must be writable and is
  // itself the result. Each call makes another folder.
  if (::mkdtemp(pattern.data()) == nullptr) {
    cannot(u"The report folder could not be made in ", temp, fromErrno(errno));
  }
  return fs::path(pattern);
#endif
}

ReplacingFile::ReplacingFile(fs::path target) : target_(std::move(target)) {
  // A bare name such as a.html has no parent, so its temporary goes to the current folder. Both
  // names must share a folder, because a rename cannot cross file systems.
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = folder / ("." + target_.filename().string() + "." + randomSuffix() + ".tmp");
#ifdef _WIN32
    const int fd = _wopen(temporary_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
    if (fd >= 0) file_ = _fdopen(fd, "wb");
#else
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) file_ = ::fdopen(fd, "wb");
#endif
    // The name is taken, so another suffix is tried, up to 100 times; any other error ends the
    // search at once.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      const int error = errno;
      temporary_.clear();
      cannot(u"The report could not be written to ", target_, fromErrno(error));
    }
    if (file_ == nullptr) {
      const int error = errno;
#ifdef _WIN32
      // No FILE took over the descriptor, so it has to be closed here.
      _close(fd);
#else
      ::close(fd);
#endif
      // The destructor does not run for a constructor that throws, so the new file must be removed
      // through failWith.
      failWith(fromErrno(error));
    }
    return;
  }
  temporary_.clear();
  cannot(u"The report could not be written to ", target_, fromErrno(EEXIST));
}

ReplacingFile::~ReplacingFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
}

// The stream is closed first because Windows does not delete a file that is open this way. The
// error arrives by value, so the cleanup cannot overwrite the reason through errno.
void ReplacingFile::failWith(std::error_code error) {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  std::error_code ec;
  fs::remove(temporary_, ec);
  temporary_.clear();
  cannot(u"The report could not be written to ", target_, error);
}

void ReplacingFile::write(std::string_view bytes) {
  if (file_ == nullptr) failWith(fromErrno(EBADF));
  // Success only means that stdio took the bytes; a full disk may not show until the flush in
  // commit().
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failWith(fromErrno(errno != 0 ? errno : EIO));
  }
}

// The order matters: flush stdio's buffer, force the data to disk, close, then rename. Renaming
// earlier could leave the target's name on an incomplete page after a crash.
void ReplacingFile::commit() {
  if (file_ == nullptr) failWith(fromErrno(EBADF));
  errno = 0;
  if (std::fflush(file_) != 0) failWith(fromErrno(errno != 0 ? errno : EIO));
#ifdef _WIN32
  if (_commit(_fileno(file_)) != 0) failWith(fromErrno(errno));
#else
  if (::fsync(::fileno(file_)) != 0) failWith(fromErrno(errno));
#endif
  const int closed = std::fclose(file_);
  // Cleared before the result is checked, since a stream must not be closed again even when fclose
  // fails.
  file_ = nullptr;
  if (closed != 0) failWith(fromErrno(errno != 0 ? errno : EIO));
#ifdef _WIN32
  if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failWith(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
  }
#else
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) failWith(fromErrno(errno));
#endif
  // The temporary name no longer exists, so the destructor has nothing left to remove.
  temporary_.clear();
}

}  // namespace ostrel::host
