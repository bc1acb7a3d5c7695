// Registry trees kept as they were, to put back after a registration that
// failed part-way.
#include <string>
#include <vector>

#include "automation/com/boundary.h"
#include "automation/com/handles.h"
#include "automation/com/module.h"

namespace ostrel::automation::com {

namespace {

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
