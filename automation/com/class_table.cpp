// A module's classes as one table: the registry values that register them,
// written and removed below a classes root.
#include <string>

#include "automation/com/handles.h"
#include "automation/com/module.h"

namespace ostrel::automation::com {

namespace {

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

}  // namespace ostrel::automation::com
