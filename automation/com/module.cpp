#include "automation/com/module.h"

#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "automation/com/handles.h"

// The linker's symbol at the start of the image this code is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ostrel::automation::com {

namespace {

HRESULT fromWin32(LSTATUS status) noexcept {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

std::wstring below(const ClassesRoot& root, const std::wstring& key) { return root.path + key; }

// The system kind of this module's type libraries, which is also the key
// they register under (TypeLib\{...}\1.0\0\win32 or \win64): a 32-bit and a
// 64-bit build register side by side.
constexpr SYSKIND kModuleSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
constexpr const wchar_t* kOtherSysKindKey = sizeof(void*) == 8 ? L"win32" : L"win64";
constexpr const wchar_t* kSysKindKey = sizeof(void*) == 8 ? L"win64" : L"win32";

// The registry view of the other width: on 64-bit Windows each width has its
// own CLSID keys, while the ProgIDs and TypeLib keys (and, under Wine, the
// interfaces that a type library registers) serve both. Where there is no
// other view the flag is ignored and the module's own view is read.
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// Whether the other width has an in-process server registered for the class.
bool registeredForOtherWidth(const ClassesRoot& root, REFCLSID clsid) {
  RegKey handle;
  const std::wstring key = below(root, L"CLSID\\" + guidText(clsid) + L"\\InprocServer32");
  return RegOpenKeyExW(root.key, key.c_str(), 0, KEY_READ | kOtherView, handle.put()) ==
         ERROR_SUCCESS;
}

}  // namespace

HMODULE moduleHandle() noexcept { return reinterpret_cast<HMODULE>(&__ImageBase); }

std::wstring modulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetModuleFileNameW(moduleHandle(), path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    // Truncated: try again with room for a long path.
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

void keepLoaded() noexcept {
  // Trivially destructible, so that nothing runs when the DLL is unloaded.
  static std::atomic<bool> pinned{false};
  if (pinned.exchange(true)) return;
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&__ImageBase), &self);
}

std::wstring guidText(REFGUID guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

namespace {

// A number in digits of base 10 or 16 (lower case) without leading zeros, as
// the registry's type library keys write versions, locales and flags.
std::wstring digitsText(unsigned value, unsigned base) {
  wchar_t text[16];
  wchar_t* p = text + 16;
  do {
    *--p = L"0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  return std::wstring(p, text + 16);
}

std::wstring hexText(unsigned value) { return digitsText(value, 16); }

std::wstring versionText(WORD major, WORD minor) { return hexText(major) + L"." + hexText(minor); }

}  // namespace

ClassesRoot mergedClasses() noexcept { return {HKEY_CLASSES_ROOT, L""}; }
ClassesRoot machineClasses() noexcept { return {HKEY_LOCAL_MACHINE, L"Software\\Classes\\"}; }
ClassesRoot userClasses() noexcept { return {HKEY_CURRENT_USER, L"Software\\Classes\\"}; }

HRESULT setRegistryText(const ClassesRoot& root, const std::wstring& key, const wchar_t* name,
                        const std::wstring& value) {
  RegKey handle;
  LSTATUS status = RegCreateKeyExW(root.key, below(root, key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, handle.put(), nullptr);
  if (status != ERROR_SUCCESS) return fromWin32(status);
  status =
      RegSetValueExW(handle.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  return fromWin32(status);
}

bool readRegistryText(const ClassesRoot& root, const std::wstring& key, const wchar_t* name,
                      std::wstring& value) {
  RegKey handle;
  if (RegOpenKeyExW(root.key, below(root, key).c_str(), 0, KEY_QUERY_VALUE, handle.put()) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(handle.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(handle.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                       &size) != ERROR_SUCCESS) {
    return false;
  }
  value.assign(buffer.c_str());
  return true;
}

bool registryKeyExists(const ClassesRoot& root, const std::wstring& key) {
  RegKey handle;
  return RegOpenKeyExW(root.key, below(root, key).c_str(), 0, KEY_READ, handle.put()) ==
         ERROR_SUCCESS;
}

bool registryKeyHasSubkeys(const ClassesRoot& root, const std::wstring& key) {
  RegKey handle;
  if (RegOpenKeyExW(root.key, below(root, key).c_str(), 0, KEY_READ, handle.put()) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD subkeys = 0;
  const LSTATUS status =
      RegQueryInfoKeyW(handle.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr);
  return status == ERROR_SUCCESS && subkeys > 0;
}

HRESULT removeRegistryTree(const ClassesRoot& root, const std::wstring& key) {
  const std::wstring path = below(root, key);
  const LSTATUS status = RegDeleteTreeW(root.key, path.c_str());
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return fromWin32(status);
  // The tree call removes the key itself too; make sure of it.
  if (!registryKeyExists(root, key)) return S_OK;
  return fromWin32(RegDeleteKeyW(root.key, path.c_str()));
}

std::vector<RegistryValue> classRegistryValues(std::span<const ClassEntry> classes,
                                               const std::wstring& serverPath) {
  std::vector<RegistryValue> out;
  for (const ClassEntry& entry : classes) {
    const std::wstring clsid = guidText(entry.clsid);
    const std::wstring key = L"CLSID\\" + clsid;
    out.push_back({key, nullptr, entry.progId});
    out.push_back({key + L"\\InprocServer32", nullptr, serverPath});
    out.push_back({key + L"\\InprocServer32", L"ThreadingModel", entry.threading});
    if (!entry.progId.empty()) out.push_back({key + L"\\ProgID", nullptr, entry.progId});
    if (entry.typeLib) out.push_back({key + L"\\TypeLib", nullptr, guidText(*entry.typeLib)});
    if (!entry.progId.empty()) {
      out.push_back({entry.progId, nullptr, entry.progId});
      out.push_back({entry.progId + L"\\CLSID", nullptr, clsid});
    }
  }
  return out;
}

std::vector<std::wstring> classRegistryKeys(std::span<const ClassEntry> classes) {
  std::vector<std::wstring> out;
  for (const ClassEntry& entry : classes) {
    out.push_back(L"CLSID\\" + guidText(entry.clsid));
    if (!entry.progId.empty()) out.push_back(entry.progId);
  }
  return out;
}

HRESULT writeClasses(const ClassesRoot& root, std::span<const ClassEntry> classes,
                     const std::wstring& serverPath) {
  for (const RegistryValue& value : classRegistryValues(classes, serverPath)) {
    const HRESULT hr = setRegistryText(root, value.key, value.name, value.text);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT removeClasses(const ClassesRoot& root, std::span<const ClassEntry> classes) {
  HRESULT result = S_OK;
  auto keep = [&](HRESULT hr) {
    if (SUCCEEDED(result) && FAILED(hr)) result = hr;
  };
  for (const ClassEntry& entry : classes) {
    keep(removeRegistryTree(root, L"CLSID\\" + guidText(entry.clsid)));
    // The ProgID is shared by both widths: it stays while the class is
    // still registered for the other one.
    if (!entry.progId.empty() && !registeredForOtherWidth(root, entry.clsid)) {
      keep(removeRegistryTree(root, entry.progId));
    }
  }
  return result;
}

HRESULT registerTypeLibrary(const std::wstring& path) {
  ComPtr<ITypeLib> lib;
  const HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put());
  if (FAILED(hr)) return hr;
  return RegisterTypeLib(lib.get(), const_cast<LPOLESTR>(path.c_str()), nullptr);
}

HRESULT unregisterTypeLibrary(REFGUID libId, WORD major, WORD minor) {
  const ClassesRoot root = mergedClasses();
  const std::wstring key = L"TypeLib\\" + guidText(libId);
  const std::wstring version = L"\\" + versionText(major, minor);
  // While the other width's entry is there, only this width's goes: the
  // library's version key and its interfaces serve the other width too.
  if (registryKeyExists(root, key + version + L"\\0\\" + kOtherSysKindKey)) {
    const HRESULT hr = removeRegistryTree(root, key + version + L"\\0\\" + kSysKindKey);
    return FAILED(hr) ? hr : S_FALSE;
  }
  if (registryKeyExists(root, key + version)) {
    const HRESULT hr = UnRegisterTypeLib(libId, major, minor, LOCALE_NEUTRAL, kModuleSysKind);
    if (FAILED(hr)) return hr;
  }
  if (registryKeyExists(root, key) && !registryKeyHasSubkeys(root, key)) {
    return removeRegistryTree(root, key);
  }
  return S_OK;
}

namespace {

// The automation marshaller, which marshals every interface described by a
// registered type library.
constexpr wchar_t kAutomationMarshaller[] = L"{00020424-0000-0000-C000-000000000046}";

// The interfaces of a type library that the automation marshaller serves:
// dispatch interfaces and dual or automation-compatible ones.
struct DescribedInterface {
  GUID iid;
  std::wstring name;
};
HRESULT automationInterfaces(ITypeLib* lib, std::vector<DescribedInterface>& out) {
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind = TKIND_MAX;
    HRESULT hr = lib->GetTypeInfoType(i, &kind);
    if (FAILED(hr)) return hr;
    if (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) continue;
    ComPtr<ITypeInfo> info;
    hr = lib->GetTypeInfo(i, info.put());
    if (FAILED(hr)) return hr;
    TYPEATTR* attr = nullptr;
    hr = info->GetTypeAttr(&attr);
    if (FAILED(hr)) return hr;
    const GUID iid = attr->guid;
    const bool served = kind == TKIND_DISPATCH ||
                        (attr->wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL)) != 0;
    info->ReleaseTypeAttr(attr);
    if (!served) continue;
    Bstr name;
    hr = lib->GetDocumentation(static_cast<INT>(i), name.put(), nullptr, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    out.push_back({iid, name.get() ? std::wstring(name.get()) : std::wstring()});
  }
  return S_OK;
}

LSTATUS readTree(HKEY parent, const std::wstring& name, RegistryBackup::Key& out) {
  RegKey key;
  LSTATUS status = RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, key.put());
  if (status != ERROR_SUCCESS) return status;
  out.name = name;
  DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
  status = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr,
                            &values, &longestName, &longestData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  std::wstring buffer(std::max(longestSubkey, longestName) + 1, L'\0');
  for (DWORD i = 0; i < values; ++i) {
    RegistryBackup::Value value;
    value.data.resize(longestData);
    DWORD nameLength = static_cast<DWORD>(buffer.size());
    DWORD size = longestData;
    status = RegEnumValueW(key.get(), i, buffer.data(), &nameLength, nullptr, &value.type,
                           value.data.empty() ? nullptr : value.data.data(), &size);
    if (status != ERROR_SUCCESS) return status;
    value.name.assign(buffer.data(), nameLength);
    value.data.resize(size);
    out.values.push_back(std::move(value));
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD nameLength = static_cast<DWORD>(buffer.size());
    status =
        RegEnumKeyExW(key.get(), i, buffer.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return status;
    RegistryBackup::Key subkey;
    status = readTree(key.get(), std::wstring(buffer.data(), nameLength), subkey);
    if (status != ERROR_SUCCESS) return status;
    out.subkeys.push_back(std::move(subkey));
  }
  return ERROR_SUCCESS;
}

LSTATUS writeTree(HKEY parent, const RegistryBackup::Key& tree) {
  RegKey key;
  LSTATUS status = RegCreateKeyExW(parent, tree.name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                   key.put(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  for (const RegistryBackup::Value& value : tree.values) {
    status = RegSetValueExW(key.get(), value.name.empty() ? nullptr : value.name.c_str(), 0,
                            value.type, value.data.empty() ? nullptr : value.data.data(),
                            static_cast<DWORD>(value.data.size()));
    if (status != ERROR_SUCCESS) return status;
  }
  for (const RegistryBackup::Key& subkey : tree.subkeys) {
    status = writeTree(key.get(), subkey);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

}  // namespace

HRESULT writeTypeLibrary(const ClassesRoot& root, const std::wstring& path) {
  ComPtr<ITypeLib> lib;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put());
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  const GUID libId = attr->guid;
  const std::wstring version = versionText(attr->wMajorVerNum, attr->wMinorVerNum);
  const std::wstring locale = hexText(attr->lcid);
  const std::wstring flags = digitsText(attr->wLibFlags, 10);
  lib->ReleaseTLibAttr(attr);

  Bstr name, doc;
  hr = lib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr);
  if (FAILED(hr)) return hr;
  const wchar_t* title = doc.get() && *doc.get() ? doc.get() : name.get();
  std::vector<DescribedInterface> interfaces;
  hr = automationInterfaces(lib.get(), interfaces);
  if (FAILED(hr)) return hr;

  const std::wstring libText = guidText(libId);
  const std::wstring key = L"TypeLib\\" + libText + L"\\" + version;
  const std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));
  const RegistryValue values[] = {
      {key, nullptr, title ? title : L""},
      {key + L"\\FLAGS", nullptr, flags},
      {key + L"\\" + locale + L"\\" + kSysKindKey, nullptr, path},
      {key + L"\\HELPDIR", nullptr, folder},
  };
  for (const RegistryValue& value : values) {
    hr = setRegistryText(root, value.key, value.name, value.text);
    if (FAILED(hr)) return hr;
  }
  for (const DescribedInterface& described : interfaces) {
    const std::wstring iface = L"Interface\\" + guidText(described.iid);
    const RegistryValue entries[] = {
        {iface, nullptr, described.name},
        {iface + L"\\ProxyStubClsid", nullptr, kAutomationMarshaller},
        {iface + L"\\ProxyStubClsid32", nullptr, kAutomationMarshaller},
        {iface + L"\\TypeLib", nullptr, libText},
        {iface + L"\\TypeLib", L"Version", version},
    };
    for (const RegistryValue& value : entries) {
      hr = setRegistryText(root, value.key, value.name, value.text);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT removeTypeLibrary(const ClassesRoot& root, REFGUID libId, WORD major, WORD minor,
                          std::span<const GUID> interfaces) {
  const std::wstring key = L"TypeLib\\" + guidText(libId);
  const std::wstring version = key + L"\\" + versionText(major, minor);
  // While the other width's entry is there, only this width's goes: the
  // library's version key and its interfaces serve the other width too.
  if (registryKeyExists(root, version + L"\\0\\" + kOtherSysKindKey)) {
    const HRESULT hr = removeRegistryTree(root, version + L"\\0\\" + kSysKindKey);
    return FAILED(hr) ? hr : S_FALSE;
  }
  HRESULT result = removeRegistryTree(root, version);
  if (SUCCEEDED(result) && registryKeyExists(root, key) && !registryKeyHasSubkeys(root, key)) {
    result = removeRegistryTree(root, key);
  }
  for (const GUID& iid : interfaces) {
    const HRESULT hr = removeRegistryTree(root, L"Interface\\" + guidText(iid));
    if (SUCCEEDED(result) && FAILED(hr)) result = hr;
  }
  return result;
}

HRESULT RegistryBackup::capture(const ClassesRoot& root, std::vector<std::wstring> keys) {
  root_ = root;
  trees_.clear();
  for (std::wstring& key : keys) {
    Key tree;
    const LSTATUS status = readTree(root.key, below(root, key), tree);
    if (status == ERROR_FILE_NOT_FOUND) {
      trees_.emplace_back(std::move(key), std::nullopt);
    } else if (status == ERROR_SUCCESS) {
      trees_.emplace_back(std::move(key), std::move(tree));
    } else {
      return fromWin32(status);
    }
  }
  return S_OK;
}

HRESULT RegistryBackup::restore() const noexcept {
  HRESULT result = S_OK;
  try {
    for (const auto& [key, tree] : trees_) {
      HRESULT hr = removeRegistryTree(root_, key);
      if (SUCCEEDED(hr) && tree) hr = fromWin32(writeTree(root_.key, *tree));
      if (SUCCEEDED(result) && FAILED(hr)) result = hr;
    }
  } catch (...) {
    return statusFromCaught();
  }
  return result;
}

}  // namespace ostrel::automation::com
