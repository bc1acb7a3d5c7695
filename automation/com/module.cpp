// This module: its handle, its file, keeping it loaded, and the text of a
// GUID.
#include "automation/com/module.h"

#include <atomic>
#include <string>

// The linker's symbol at the start of the image this code is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ostrel::automation::com {

// The image's base address is its module handle, so this gives the DLL when the code is linked
// into one, not the executable of the process.
HMODULE moduleHandle() noexcept { return reinterpret_cast<HMODULE>(&__ImageBase); }

std::wstring modulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // The return value is the length without the terminator when the path fits, and the full
    // buffer size when it was cut off. So n < size means complete, and n == size means a larger
    // buffer is needed.
    const DWORD n =
        GetModuleFileNameW(moduleHandle(), path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    // Truncated: try again with room for a long path.
    if (path.size() >= 32768) return {};
    // Sizes run 260, 520, 1040 and so on up to 33280, the first one past the limit; if the path
    // does not fit there either, the result is empty, the same as for a failed call.
    path.resize(path.size() * 2);
  }
}

void keepLoaded() noexcept {
  // Trivially destructible, so that nothing runs when the DLL is unloaded.
  static std::atomic<bool> pinned{false};
  // The exchange lets exactly one caller through, even when several threads arrive together; the
  // others return at once, possibly before the pin is in place.
  if (pinned.exchange(true)) return;
  HMODULE self = nullptr;
  // FROM_ADDRESS takes an address inside the module in place of a name. PIN keeps the module
  // loaded until the process ends, whatever number of FreeLibrary calls follow, so there is no
  // handle to give back.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&__ImageBase), &self);
}

std::wstring guidText(REFGUID guid) {
  // The braced form takes 38 characters and a terminator, so 40 is enough and the call cannot run
  // out of room.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

}  // namespace ostrel::automation::com
