#include "host/page_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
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
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrel::host {

namespace {

namespace fs = std::filesystem;

std::error_code fromErrno(int error) { return {error, std::generic_category()}; }

[[noreturn]] void refuse(std::u16string description) {
  automation::raise(automation::ErrorState{
      automation::errc::PathFileAccessError, u"VornViewer.Window", std::move(description), {}, 0});
}

[[noreturn]] void cannot(const char16_t* what, const fs::path& path, std::error_code error) {
  refuse(std::u16string(what) + path.generic_u16string() + u": " +
         automation::fromUtf8(error.message()) + u".");
}

// ------------------------------------------------------------ file identity

// A file as the system knows it, whatever name or link leads to it.
struct FileId {
  unsigned long long volume = 0;
  unsigned long long index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

#ifdef _WIN32
std::optional<FileId> idOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileId> idOf(const fs::path& path) {
  // No access asked for: only the file's identity is read.
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileId> id = idOfHandle(handle);
  CloseHandle(handle);
  return id;
}
#else
std::optional<FileId> idOf(const struct stat& st) {
  return FileId{static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino)};
}

std::optional<FileId> idOf(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return idOf(st);
}
#endif

// The database file that the host reads, when it reads one.
std::optional<FileId> databaseId() {
  const std::u16string database = setting("OSTREL_DATABASE");
  if (database.empty()) return std::nullopt;
  return idOf(fs::path(database));
}

// What is at `target` itself (a link not followed): nothing, a regular file
// or something else (a link, a folder, a FIFO, a device).
enum class Found { Nothing, RegularFile, Other };

Found whatIsAt(const fs::path& target) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Found::Nothing;
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0
             ? Found::Other
             : Found::RegularFile;
#else
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return Found::Nothing;
  return S_ISREG(st.st_mode) ? Found::RegularFile : Found::Other;
#endif
}

// ------------------------------------------------------------ the folder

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

// The folder is the user's own, or the page does not go there: a link in
// its place could lead the page anywhere, and a folder that others may
// write to lets them put one where the page goes.
void checkOwnFolder(const fs::path& dir) {
  const std::u16string shown = dir.generic_u16string();
  const std::u16string advice = u" Give the page a path with --html, or mend the folder.";
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    refuse(u"The report folder " + shown + u" is not a folder." + advice);
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refuse(u"The report folder " + shown + u" is a link, which is not followed." + advice);
  }
#else
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) {
    cannot(u"The report folder could not be read: ", dir, fromErrno(errno));
  }
  if (S_ISLNK(st.st_mode)) {
    refuse(u"The report folder " + shown + u" is a link, which is not followed." + advice);
  }
  if (!S_ISDIR(st.st_mode)) refuse(u"The report folder " + shown + u" is not a folder." + advice);
  if (st.st_uid != ::geteuid()) {
    refuse(u"The report folder " + shown + u" belongs to another user." + advice);
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refuse(u"The report folder " + shown + u" may be written by other users." + advice);
  }
#endif
}

// ------------------------------------------------------------ the new file's name

std::string randomSuffix(int length) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::string out;
  for (int i = 0; i < length; ++i) out.push_back(kDigits[device() % 36]);
  return out;
}

// Whether `c` continues a character begun before it (a UTF-8 continuation
// byte, a low surrogate): a name is not cut there.
template <typename Char>
bool continues(Char c) {
  if constexpr (sizeof(Char) == 1) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  } else {
    return c >= 0xDC00 && c <= 0xDFFF;
  }
}

// The new file's name: "." + the start of the target's name + "." + ten
// random characters + ".tmp", the target's name shortened so that the
// whole is no longer than the target's name, or than 14 characters (the
// least that every file system takes) where that is shorter.
fs::path temporaryName(const fs::path& name) {
  using String = fs::path::string_type;
  static constexpr std::size_t kMark = 16;  // "." + "." + 10 + ".tmp"
  const String full = name.native();
  const std::size_t budget = std::max<std::size_t>(full.size(), 14);
  const int random = budget >= kMark ? 10 : static_cast<int>(budget) - 6;
  std::size_t keep = budget - (static_cast<std::size_t>(random) + 6);
  keep = std::min(keep, full.size());
  while (keep > 0 && keep < full.size() && continues(full[keep])) --keep;
  const std::string suffix = "." + randomSuffix(random) + ".tmp";
  String out(1, static_cast<typename String::value_type>('.'));
  out += full.substr(0, keep);
  out.append(suffix.begin(), suffix.end());
  return fs::path(out);
}

// ------------------------------------------------------------ interrupted writes

// The new file of the write in progress, for a signal (or the console's
// control handler) to remove: a plain buffer, set before it is marked.
std::atomic<bool> pendingSet{false};
#ifdef _WIN32
wchar_t pendingPath[32768];

BOOL WINAPI removeOnInterrupt(DWORD) {
  if (pendingSet.exchange(false)) DeleteFileW(pendingPath);
  return FALSE;  // and the default handler ends the process
}
#else
char pendingPath[PATH_MAX];
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];
bool handled[3] = {false, false, false};

extern "C" void removeOnSignal(int signal) {
  if (pendingSet.exchange(false)) ::unlink(pendingPath);
  // Then the signal does what it did before.
  for (std::size_t i = 0; i < 3; ++i) {
    if (kInterrupts[i] == signal && handled[i]) ::sigaction(signal, &previous[i], nullptr);
  }
  ::raise(signal);
}
#endif

// Marks `path` to be removed when the process is interrupted; false when it
// does not fit the buffer.
bool watch(const fs::path& path) {
  const auto& native = path.native();
  if (native.size() >= sizeof pendingPath / sizeof pendingPath[0]) return false;
  std::memcpy(pendingPath, native.c_str(), (native.size() + 1) * sizeof pendingPath[0]);
#ifdef _WIN32
  pendingSet = true;
  SetConsoleCtrlHandler(removeOnInterrupt, TRUE);
#else
  pendingSet = true;
  for (std::size_t i = 0; i < 3; ++i) {
    struct sigaction now;
    ::sigaction(kInterrupts[i], nullptr, &now);
    // A signal that the process ignores stays ignored.
    if (now.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removeOnSignal;
    sigemptyset(&action.sa_mask);
    handled[i] = ::sigaction(kInterrupts[i], &action, &previous[i]) == 0;
  }
#endif
  return true;
}

void unwatch() noexcept {
  pendingSet = false;
#ifdef _WIN32
  SetConsoleCtrlHandler(removeOnInterrupt, FALSE);
#else
  for (std::size_t i = 0; i < 3; ++i) {
    if (handled[i]) ::sigaction(kInterrupts[i], &previous[i], nullptr);
    handled[i] = false;
  }
#endif
}

}  // namespace

fs::path defaultPageFolder() {
#ifdef _WIN32
  const std::u16string local = setting("LOCALAPPDATA");
  if (!local.empty()) {
    const fs::path dir = fs::path(local) / "Ostrel";
    makeFolder(dir);
    checkOwnFolder(dir);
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
  if (!cache.empty() && fs::path(cache).is_absolute()) {
    base = fs::path(cache);
  } else if (!home.empty() && fs::path(home).is_absolute()) {
    base = fs::path(home) / ".cache";
  }
  if (!base.empty()) {
    const fs::path dir = base / "ostrel";
    makeFolder(dir);
    checkOwnFolder(dir);
    return dir;
  }
  // No home: a new folder of this process's own in the shared temporary one.
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  std::string pattern = (temp / "ostrel-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    cannot(u"The report folder could not be made in ", temp, fromErrno(errno));
  }
  return fs::path(pattern);
#endif
}

void checkPageTarget(const fs::path& target) {
  const std::u16string shown = target.generic_u16string();
  const std::optional<FileId> database = databaseId();
  if (database && idOf(target) == database) {
    refuse(u"The report page would replace the database that the report reads: " + shown +
           u". Give the page another path.");
  }
  if (whatIsAt(target) == Found::Other) {
    refuse(u"The report page would replace " + shown +
           u", which is not a regular file (a link, a folder or a device): only a file is "
           u"replaced. Give the page another path.");
  }
}

void checkOutputIsNotDatabase() {
  const std::optional<FileId> database = databaseId();
  if (!database) return;
#ifdef _WIN32
  const std::optional<FileId> output = idOfHandle(GetStdHandle(STD_OUTPUT_HANDLE));
#else
  struct stat st;
  const std::optional<FileId> output =
      ::fstat(STDOUT_FILENO, &st) == 0 ? idOf(st) : std::optional<FileId>();
#endif
  if (output == database) {
    refuse(
        u"Standard output is the database that the report reads: the report would be written "
        u"into it. Send the output elsewhere.");
  }
}

ReplacingFile::ReplacingFile(fs::path target) : target_(std::move(target)) {
  checkPageTarget(target_);
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = folder / temporaryName(target_.filename());
    if (!watch(temporary_)) {
      temporary_.clear();
      cannot(u"The report could not be written to ", target_, fromErrno(ENAMETOOLONG));
    }
#ifdef _WIN32
    // Shared for deletion, so that the console's control handler can
    // remove it while it is open.
    const HANDLE handle =
        CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    int fd = -1;
    errno = 0;
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD failure = GetLastError();
      errno = failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS      ? EEXIST
              : failure == ERROR_PATH_NOT_FOUND || failure == ERROR_FILE_NOT_FOUND ? ENOENT
              : failure == ERROR_ACCESS_DENIED                                     ? EACCES
                                                                                   : EIO;
    } else {
      fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      if (fd < 0) CloseHandle(handle);
    }
    if (fd >= 0) file_ = _fdopen(fd, "wb");
#else
    const int fd =
        ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) file_ = ::fdopen(fd, "wb");
#endif
    const int error = errno;
    if (fd < 0) unwatch();
    if (fd < 0 && error == EEXIST) continue;
    if (fd < 0) {
      temporary_.clear();
      cannot(u"The report could not be written to ", target_, fromErrno(error));
    }
    if (file_ == nullptr) {
#ifdef _WIN32
      _close(fd);
#else
      ::close(fd);
#endif
      failWith(fromErrno(error));
    }
    return;
  }
  temporary_.clear();
  cannot(u"The report could not be written to ", target_, fromErrno(EEXIST));
}

ReplacingFile::~ReplacingFile() { forget(); }

void ReplacingFile::forget() noexcept {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
    temporary_.clear();
  }
  unwatch();
}

void ReplacingFile::failWith(std::error_code error) {
  forget();
  cannot(u"The report could not be written to ", target_, error);
}

void ReplacingFile::write(std::string_view bytes) {
  if (file_ == nullptr) failWith(fromErrno(EBADF));
  errno = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failWith(fromErrno(errno != 0 ? errno : EIO));
  }
}

void ReplacingFile::commit() {
  if (file_ == nullptr) failWith(fromErrno(EBADF));
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) failWith(fromErrno(errno != 0 ? errno : EIO));
#ifdef _WIN32
  if (_commit(_fileno(file_)) != 0) failWith(fromErrno(errno));
#else
  if (::fsync(::fileno(file_)) != 0) failWith(fromErrno(errno));
#endif
  errno = 0;
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) failWith(fromErrno(errno != 0 ? errno : EIO));
  // What is at the target may have changed while the page was written.
  try {
    checkPageTarget(target_);
  } catch (...) {
    forget();
    throw;
  }
#ifdef _WIN32
  if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failWith(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
  }
#else
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) failWith(fromErrno(errno));
#endif
  temporary_.clear();
  unwatch();
}

}  // namespace ostrel::host
