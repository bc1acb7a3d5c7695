// The registry below a classes root: text values, keys and trees.
#include <string>

#include "automation/com/handles.h"
#include "automation/com/module.h"

namespace ostrel::automation::com {

// Registry access for class registration: each function appends the key to the root's path with
// below() and works under the root's HKEY, so the same code serves the merged, machine and user
// classes. Nothing is kept between calls; each opens or creates its key anew. Writing and removing
// report an HRESULT through fromWin32, while the reading functions turn any failure into false.
ClassesRoot mergedClasses() noexcept { return {HKEY_CLASSES_ROOT, L""}; }
ClassesRoot machineClasses() noexcept { return {HKEY_LOCAL_MACHINE, L"Software\\Classes\\"}; }
ClassesRoot userClasses() noexcept { return {HKEY_CURRENT_USER, L"Software\\Classes\\"}; }

HRESULT setRegistryText(const ClassesRoot& root, const std::wstring& key, const wchar_t* name,
                        const std::wstring& value) {
  RegKey handle;
  LSTATUS status = RegCreateKeyExW(root.key, below(root, key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, handle.put(), nullptr);
  if (status != ERROR_SUCCESS) return fromWin32(status);
  // The byte count of a REG_SZ includes its terminating NUL: "ab" is stored as (2 + 1) * 2 = 6
  // bytes.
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
  // The first query asks for type and size alone; a value of another type, even REG_EXPAND_SZ,
  // counts as none.
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(handle.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // Stored text need not end in a NUL, so one zeroed character is added: 6 bytes give a buffer of
  // 4.
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(handle.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                       &size) != ERROR_SUCCESS) {
    return false;
  }
  // Assigning from c_str() stops at the first NUL, dropping the terminator and the spare
  // character.
  value.assign(buffer.c_str());
  return true;
}

bool registryKeyExists(const ClassesRoot& root, const std::wstring& key) {
  RegKey handle;
  // Any failure to open counts as absent, denied access included.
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

// The key must not be empty, since the path would then be the classes root itself.
HRESULT removeRegistryTree(const ClassesRoot& root, const std::wstring& key) {
  const std::wstring path = below(root, key);
  const LSTATUS status = RegDeleteTreeW(root.key, path.c_str());
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return fromWin32(status);
  // The tree call removes the key itself too; make sure of it.
  if (!registryKeyExists(root, key)) return S_OK;
  return fromWin32(RegDeleteKeyW(root.key, path.c_str()));
}

}  // namespace ostrel::automation::com
