// Prints the version resource of a file as Windows reads it
// (GetFileVersionInfoW): the numeric file and product versions, the language
// of the texts, and each text of the release fields, one line each, for the
// test script to compare. Exit status 1 when the file has no version resource.
//
// Usage: version_info.exe FILE
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string dotted(DWORD high, DWORD low) {
  char text[64];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
                static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                static_cast<unsigned long>(LOWORD(low)));
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_info.exe FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) {
    std::printf("no version resource (error %lu)\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(argv[1], 0, size, data.data())) return 1;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
    return 1;
  }
  std::printf("FILEVERSION %s\n", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
  std::printf("PRODUCTVERSION %s\n",
              dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());

  struct Translation {
    WORD language;
    WORD codepage;
  }* translation = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof(Translation)) {
    std::printf("no translation\n");
    return 1;
  }
  wchar_t block[64];
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
           translation->codepage);
  std::printf("Translation %04x %04x\n", translation->language, translation->codepage);
  for (const wchar_t* name :
       {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
        L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    wchar_t* text = nullptr;
    const std::wstring path = std::wstring(block) + name;
    if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) &&
        text) {
      std::printf("%s: %s\n", narrow(name).c_str(), narrow(text).c_str());
    }
  }
  return 0;
}
