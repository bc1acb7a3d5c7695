// A module's type library: registered with the platform's call (the
// machine's classes) or written by our own writer (the user's), and removed
// again; a 32-bit and a 64-bit build side by side each keep their own entry.
#include <string>
#include <vector>

#include "automation/com/handles.h"
#include "automation/com/module.h"

namespace ostrel::automation::com {

namespace {

// The system kind of this module's type libraries, which is also the key
// they register under (TypeLib\{...}\1.0\0\win32 or \win64): a 32-bit and a
// 64-bit build register side by side.
constexpr SYSKIND kModuleSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
constexpr const wchar_t* kOtherSysKindKey = sizeof(void*) == 8 ? L"win32" : L"win64";
constexpr const wchar_t* kSysKindKey = sizeof(void*) == 8 ? L"win64" : L"win32";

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

}  // namespace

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

}  // namespace ostrel::automation::com
