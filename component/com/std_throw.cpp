// Ostrel.dll's own definitions of the C++ runtime's throw helpers, which the
// standard containers and strings call when a size or position is out of
// range. The runtime's own definitions sit in one object file with all the
// others, whose std::logic_error and std::runtime_error members pull in two
// whole instantiations of std::string (about 70 KB of the DLL). These throw
// the same kinds where that costs nothing (std::bad_alloc,
// std::bad_array_new_length) and otherwise an exception of this file with the
// runtime's message: nothing in the DLL tells them apart, since the
// boundaries catch std::exception and report its message. As with the
// terminate handler, a helper that is missing here makes the link fail
// (two definitions), never pass silently.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>

namespace __gnu_cxx {
// The runtime's small formatter (%s, %zu, %%) that its own helpers use.
int __snprintf_lite(char* buffer, std::size_t size, const char* format, va_list arguments);
}  // namespace __gnu_cxx

namespace {

// A misuse of a container or a string, with the runtime's message.
class RangeFault final : public std::exception {
 public:
  explicit RangeFault(const char* message) noexcept : message_(message) {}
  RangeFault(const char* format, va_list arguments) noexcept : message_(text_) {
    __gnu_cxx::__snprintf_lite(text_, sizeof text_, format, arguments);
  }
  RangeFault(const RangeFault& other) noexcept : std::exception(other) { copy(other); }
  RangeFault& operator=(const RangeFault& other) noexcept {
    copy(other);
    return *this;
  }
  const char* what() const noexcept override { return message_; }

 private:
  void copy(const RangeFault& other) noexcept {
    if (other.message_ == other.text_) {
      for (std::size_t i = 0; i < sizeof text_; ++i) text_[i] = other.text_[i];
      message_ = text_;
    } else {
      message_ = other.message_;
    }
  }

  const char* message_;
  char text_[160] = {};
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }

void __throw_bad_array_new_length() { throw bad_array_new_length(); }

void __throw_length_error(const char* message) { throw RangeFault(message); }

void __throw_logic_error(const char* message) { throw RangeFault(message); }

void __throw_out_of_range(const char* message) { throw RangeFault(message); }

void __throw_out_of_range_fmt(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  RangeFault fault(format, arguments);
  va_end(arguments);
  throw fault;
}

}  // namespace std
