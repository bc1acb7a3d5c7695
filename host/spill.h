// A file of the viewer's own for what it would otherwise keep in memory (the
// encoded rows of a long report, its short periods): an unnamed temporary
// file in the system's temporary folder that nobody else can open and that
// goes with its handle, written at its end and read back from any place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel::host {

class SpillFile {
 public:
  // Nothing is created until the first append.
  SpillFile() = default;
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  std::uint64_t size() const noexcept { return size_; }
  // Both raise automation::Error 75 (path/file access error) with the
  // system's reason when the file cannot be made, written or read.
  void append(const void* bytes, std::size_t count);
  void read(std::uint64_t offset, void* bytes, std::size_t count) const;

 private:
  void open();
#ifdef _WIN32
  void* handle_ = nullptr;  // HANDLE; nullptr while nothing is written
#else
  int fd_ = -1;
#endif
  std::uint64_t size_ = 0;
};

}  // namespace ostrel::host
