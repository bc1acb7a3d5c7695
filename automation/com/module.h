// The Windows module (DLL or program) that this copy of the backend is
// linked into, and its self-registration under HKEY_CLASSES_ROOT. Included by
// the Windows boundary code (component/com/, host/com/).
#pragma once

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <string>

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

// Set a text value below HKEY_CLASSES_ROOT (name null: the key's default
// value), creating the key.
HRESULT setRegistryText(const std::wstring& key, const wchar_t* name, const std::wstring& value);
bool registryKeyExists(const std::wstring& key);
// Remove a key with everything below it; a key that is not there is fine.
HRESULT removeRegistryTree(const std::wstring& key);

// Register the type library in the module's resource at `path`.
HRESULT registerTypeLibrary(const std::wstring& path);

}  // namespace ostrel::automation::com
