/*
 * Appends bytes to a temporary file and reads them back by offset, once with the Windows file API
 * and once with POSIX calls. The first append opens the file; size_ is both its length and the
 * place of the next write, while reads bring their own offset. Both directions loop until the
 * whole count has moved, and a failure leaves through cannot(), which raises. Appending changes
 * size_ without a lock, so it must not overlap another call on the same object.
 */
#include "host/spill.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "automation/error.h"
#include "automation/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace ostrel::host {

namespace {

// `what` is a verb that has to fit the sentence: "make" gives "The viewer could not make its
// temporary file ...".
[[noreturn]] void cannot(const char16_t* what, std::error_code error) {
  automation::raise(automation::ErrorState{automation::errc::PathFileAccessError,
                                           u"VornViewer.Window",
                                           std::u16string(u"The viewer could not ") + what +
                                               u" its temporary file of the report's rows: " +
                                               automation::fromUtf8(error.message()) + u".",
                                           {},
                                           0});
}

#ifdef _WIN32
std::error_code lastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }
#else
std::error_code fromErrno(int error) { return {error, std::generic_category()}; }
#endif

}  // namespace

#ifdef _WIN32

SpillFile::~SpillFile() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

void SpillFile::open() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) cannot(u"make", lastError());
  // GetTempFileNameW makes an empty file of a new name; it is opened again
  // to go when its handle closes, shared with nobody.
  if (GetTempFileNameW(folder, L"osr", 0, name) == 0) cannot(u"make", lastError());
  const HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Taken before DeleteFileW, which may overwrite the thread's last error.
    const std::error_code error = lastError();
    // The name already exists on disk, and with no open handle nothing else would delete it.
    DeleteFileW(name);
    cannot(u"make", error);
  }
  // Set only on success, so nullptr keeps meaning "not open" and a later append tries again.
  handle_ = handle;
}

void SpillFile::append(const void* bytes, std::size_t count) {
  if (handle_ == nullptr) open();
  const auto* at = static_cast<const char*>(bytes);
  while (count > 0) {
    OVERLAPPED place{};
    // The 64-bit place goes in as two halves: 5 GiB (0x140000000) gives Offset 0x40000000 and
    // OffsetHigh 1.
    place.Offset = static_cast<DWORD>(size_);
    place.OffsetHigh = static_cast<DWORD>(size_ >> 32);
    // WriteFile counts in 32 bits, so large blocks go in pieces of at most 1 GiB: 2.5 GiB takes at
    // least three rounds.
    const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), at, chunk, &written, &place) || written == 0) {
      cannot(u"write", lastError());
    }
    at += written;
    count -= written;
    size_ += written;
  }
}

void SpillFile::read(std::uint64_t offset, void* bytes, std::size_t count) const {
  auto* at = static_cast<char*>(bytes);
  while (count > 0) {
    // Reached when nothing was ever appended; a read of zero bytes returns without needing a file.
    if (handle_ == nullptr) cannot(u"read", std::make_error_code(std::errc::bad_file_descriptor));
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), at, chunk, &got, &place)) {
      cannot(u"read", lastError());
    }
    // A successful read of nothing would repeat this loop forever, so running past the end is an
    // error.
    if (got == 0) cannot(u"read", std::make_error_code(std::errc::io_error));
    at += got;
    count -= got;
    offset += got;
  }
}

#else

SpillFile::~SpillFile() {
  if (fd_ >= 0) ::close(fd_);
}

void SpillFile::open() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) cannot(u"make", ec);
  // A file without a name where the system has them; else one made under a
  // new name and unlinked at once.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors are taken to mean that O_TMPFILE is not supported here; others, such as a denied
  // permission, are reported without a second try.
  if (fd < 0 && (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL)) {
    std::string name = (folder / "ostrel-rows-XXXXXX").string();
    // Replaces the Xs inside `name` itself, so unlink gets the real name.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) cannot(u"make", fromErrno(errno));
  fd_ = fd;
}

void SpillFile::append(const void* bytes, std::size_t count) {
  if (fd_ < 0) open();
  const auto* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = ::pwrite(fd_, at, count, static_cast<off_t>(size_));
    // A signal came before anything was written; the same piece is tried again.
    if (written < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno, so ENOSPC stands in for the reason.
    if (written <= 0) cannot(u"write", fromErrno(written < 0 ? errno : ENOSPC));
    at += written;
    count -= static_cast<std::size_t>(written);
    size_ += static_cast<std::uint64_t>(written);
  }
}

void SpillFile::read(std::uint64_t offset, void* bytes, std::size_t count) const {
  auto* at = static_cast<char*>(bytes);
  while (count > 0) {
    // Without an open file, errno is set by hand so that the check below reports it like a failed
    // pread.
    const ssize_t got =
        fd_ < 0 ? (errno = EBADF, -1) : ::pread(fd_, at, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // 0 means the end of the file came before `count` bytes were read, reported as EIO.
    if (got <= 0) cannot(u"read", fromErrno(got < 0 ? errno : EIO));
    at += got;
    count -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
}

#endif

}  // namespace ostrel::host
