// The Windows module (DLL or program) that this copy of the backend is
// linked into (module.cpp), the registry below a classes root
// (registry.cpp), the self-registration of a module's classes as one table
// (class_table.cpp), of its type library (type_library.cpp), and the backup
// that puts the registry back after a failed registration
// (registry_backup.cpp). Included by the Windows boundary code
// (component/com/, host/com/) and by the backend's process-local classes.
#pragma once

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::automation::com {

// This module (the DLL, or the program that links it in tests).
HMODULE moduleHandle() noexcept;
// The module's full file name; empty when it cannot be read.
std::wstring modulePath();

// Keep this module loaded for the rest of the process. The static C++
// runtime linked into a DLL takes a thread-local storage index each time the
// DLL is loaded and never gives it back, so a host that unloads it when it
// may (CoFreeUnusedLibraries) and loads it again would run out of indexes.
void keepLoaded() noexcept;

// "{...}" of a GUID.
std::wstring guidText(REFGUID guid);

// Where classes are registered: a registry root and the path of the classes
// below it ("" or ending in a backslash).
struct ClassesRoot {
  HKEY key;
  const wchar_t* path;
};
// HKEY_CLASSES_ROOT (the merged view; its writes go to the machine's
// classes unless the key is the current user's), the machine's classes
// (HKLM\Software\Classes) and the current user's (HKCU\Software\Classes).
ClassesRoot mergedClasses() noexcept;
ClassesRoot machineClasses() noexcept;
ClassesRoot userClasses() noexcept;

// Set a text value of `key` below the root (name null: the key's default
// value), creating the key.
HRESULT setRegistryText(const ClassesRoot& root, const std::wstring& key, const wchar_t* name,
                        const std::wstring& value);
// A text value of `key` (name null: the default value); false when there is
// none.
bool readRegistryText(const ClassesRoot& root, const std::wstring& key, const wchar_t* name,
                      std::wstring& value);
bool registryKeyExists(const ClassesRoot& root, const std::wstring& key);
bool registryKeyHasSubkeys(const ClassesRoot& root, const std::wstring& key);
// Remove a key with everything below it; a key that is not there is fine.
HRESULT removeRegistryTree(const ClassesRoot& root, const std::wstring& key);

// The status of a registry call's result.
inline HRESULT fromWin32(LSTATUS status) noexcept {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}
// The path of `key` below the root's own key.
inline std::wstring below(const ClassesRoot& root, const std::wstring& key) {
  return root.path + key;
}

// One class that a module registers as its in-process server.
struct ClassEntry {
  GUID clsid;
  std::wstring progId;                      // empty: created by class ID only
  const wchar_t* threading = L"Apartment";  // InprocServer32's ThreadingModel
  const GUID* typeLib = nullptr;            // the class's TypeLib key, if any
};

// One registry value that a class table writes: key below the classes root,
// value name (null: the default value) and text.
struct RegistryValue {
  std::wstring key;
  const wchar_t* name;
  std::wstring text;
};

// The values that registering `classes` with the server at `serverPath`
// writes, in the order they are written.
std::vector<RegistryValue> classRegistryValues(std::span<const ClassEntry> classes,
                                               const std::wstring& serverPath);
// The keys that own them, one per class and ProgID; removing these trees
// removes the registration.
std::vector<std::wstring> classRegistryKeys(std::span<const ClassEntry> classes);

// Write the classes under `root`; the first failing write stops it and is
// returned (the caller removes what was written).
HRESULT writeClasses(const ClassesRoot& root, std::span<const ClassEntry> classes,
                     const std::wstring& serverPath);
// Remove the classes' keys under `root`; every key is tried, the first
// failure is returned. A ProgID stays while the other width (a 32-bit and a
// 64-bit build side by side) still registers its class.
HRESULT removeClasses(const ClassesRoot& root, std::span<const ClassEntry> classes);

// Register the type library in the module's resource at `path`.
HRESULT registerTypeLibrary(const std::wstring& path);
// Unregister a type library registered by registerTypeLibrary (nothing to
// do when it is not registered), and its TypeLib key once nothing is left
// below it. While the other width's entry (win32 or win64) is registered,
// only this width's entry is removed and the result is S_FALSE: the rest,
// and the interfaces registered with the library, are the other width's too.
HRESULT unregisterTypeLibrary(REFGUID libId, WORD major, WORD minor);

// The type library in the module's resource at `path`, written below `root`
// as RegisterTypeLib writes it: the library's version key with its name, its
// FLAGS, HELPDIR (the file's folder) and the file for this platform (win32 or
// win64), and each automation interface it describes with the automation
// marshaller and the library. For the current user's classes, which the
// platform's own call cannot be trusted with (Wine's RegisterTypeLibForUser
// registers machine-wide).
HRESULT writeTypeLibrary(const ClassesRoot& root, const std::wstring& path);
// Remove what writeTypeLibrary wrote below `root`: the library's version key
// (and the library's key once nothing is left below it) and the interfaces.
// While the other width's entry is there, only this width's entry goes and
// the result is S_FALSE, as for unregisterTypeLibrary.
HRESULT removeTypeLibrary(const ClassesRoot& root, REFGUID libId, WORD major, WORD minor,
                          std::span<const GUID> interfaces);

// Registry trees below a root as they were when captured, so that a
// registration that fails part-way can put back what was there: restore()
// removes each tree and writes back what it held (nothing, for a tree that
// did not exist). Every value type is kept as it was.
class RegistryBackup {
 public:
  // Read the trees; a tree that cannot be read fails the capture, so that
  // nothing is changed that could not be put back.
  HRESULT capture(const ClassesRoot& root, std::vector<std::wstring> keys);
  HRESULT restore() const noexcept;

  struct Value {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };
  struct Key {
    std::wstring name;
    std::vector<Value> values;
    std::vector<Key> subkeys;
  };

 private:
  ClassesRoot root_{};
  std::vector<std::pair<std::wstring, std::optional<Key>>> trees_;
};

}  // namespace ostrel::automation::com
