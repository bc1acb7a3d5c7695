#include "host/output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "automation/text.h"
#include "host/display.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ostrel::host {

namespace {

// The system's reason for the last failed write: its errno, or what the
// Windows call beneath it said.
struct WriteFailure {
  int error = 0;
  bool brokenPipe = false;
};

// The failure of the write just made to `stream`. On Windows the C
// runtime reports a pipe whose reader has gone as EINVAL (it has no
// mapping of the system's "the pipe is being closed"), so a write to a
// pipe that fails so is taken for that.
WriteFailure lastFailure(std::FILE* stream) {
  WriteFailure f;
  f.error = errno;
#ifdef _WIN32
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  f.brokenPipe = f.error == EPIPE || (f.error == EINVAL && handle != INVALID_HANDLE_VALUE &&
                                      GetFileType(handle) == FILE_TYPE_PIPE);
#else
  static_cast<void>(stream);
  f.brokenPipe = f.error == EPIPE;
#endif
  return f;
}

automation::ErrorState describe(const WriteFailure& f) {
  automation::ErrorState state;
  state.source = std::u16string(automation::ErrorSource::current());
  if (f.brokenPipe) {
    state.number = kBrokenPipe;
    state.description = u"Standard output could not be written: its reader has gone.";
    return state;
  }
  state.number = automation::errc::PathFileAccessError;
  state.description = u"Standard output could not be written";
  if (f.error != 0) {
    state.description += u": " + automation::fromUtf8(std::strerror(f.error));
  }
  state.description += u".";
  return state;
}

void prepareWrite() { errno = 0; }

}  // namespace

void writeOutput(std::string_view bytes) {
  if (bytes.empty()) return;
  prepareWrite();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    automation::raise(describe(lastFailure(stdout)));
  }
}

void flushOutput() {
  prepareWrite();
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    automation::raise(describe(lastFailure(stdout)));
}

std::optional<automation::ErrorState> closeOutput() {
  prepareWrite();
  // Whatever std::cout wrote went through stdout (they are in step), so its
  // failures show here too.
  const bool failedBefore = std::ferror(stdout) != 0;
  const bool pending = std::fflush(stdout) != 0;
  const WriteFailure flushed = lastFailure(stdout);
  if (failedBefore || pending) return describe(flushed);
  prepareWrite();
  if (std::fclose(stdout) != 0) {
    const int error = errno;
    // Nothing was written to a standard output that was never open.
    if (error != EBADF) return describe(WriteFailure{error, error == EPIPE});
  }
  return std::nullopt;
}

void reserveStandardStreams() {
#ifndef _WIN32
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself; opened for reading only,
    // it takes no write.
    const int reserved = ::open("/dev/null", O_RDONLY);
    if (reserved != fd && reserved >= 0) ::close(reserved);
  }
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void writeMessage(std::string_view text) {
  const std::string line = terminalLines(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string listInWords(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace ostrel::host
