/*
 * Counts the live Counted objects of the process, checks argument counts, and reads and writes
 * settings in the environment, through wide-character calls on Windows and UTF-8 elsewhere.
 */
#include "host/support.h"

#include <atomic>
#include <cstdlib>
#include <cwchar>

#include "host/display.h"
#include "host/standins.h"

namespace ostrel::host {

namespace {
// Relaxed atomic updates lose no count, but order no other memory between threads.
std::atomic<int> live{0};
}  // namespace

Counted::Counted() noexcept { live.fetch_add(1, std::memory_order_relaxed); }
// An implicit copy constructor would not count the copy, yet its destructor would subtract it.
Counted::Counted(const Counted&) noexcept { live.fetch_add(1, std::memory_order_relaxed); }
Counted::~Counted() { live.fetch_sub(1, std::memory_order_relaxed); }

int liveObjects() noexcept { return live.load(std::memory_order_relaxed); }

void requireArguments(std::span<automation::Param> args, std::size_t count) {
  if (args.size() < count) automation::raise(automation::errc::ArgumentNotOptional);
  if (args.size() > count) automation::raise(automation::errc::WrongArgumentCount);
}

// The fallback serves only an unset variable, not one that is set but empty.
std::u16string setting(const char* name, std::u16string_view fallback) {
#ifdef _WIN32
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  if (const wchar_t* v = _wgetenv(wide.c_str())) return std::u16string(v, v + std::wcslen(v));
#else
  if (const char* v = std::getenv(name)) return automation::fromUtf8(v);
#endif
  return std::u16string(fallback);
}

bool settingIsPathText(const char* name) {
#ifdef _WIN32
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  const wchar_t* v = _wgetenv(wide.c_str());
  // An unset variable passes.
  return v == nullptr || isPathText(std::u16string(v, v + std::wcslen(v)));
#else
  const char* v = std::getenv(name);
  return v == nullptr || isPathText(std::string_view(v));
#endif
}

void putSetting(const char* name, std::u16string_view value) {
#ifdef _WIN32
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  const std::wstring wideValue(value.begin(), value.end());
  _wputenv_s(wideName.c_str(), wideValue.c_str());
#else
  // setenv would leave an empty variable set, and setting() would then skip its fallback;
  // _wputenv_s removes it by itself.
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, automation::toUtf8(value).c_str(), 1);
  }
#endif
}

}  // namespace ostrel::host
