// RegistryBackup: what a registration that fails part-way puts back. A tree
// that existed comes back with every value (of any type) and subkey as it
// was, whatever was changed, added or removed after the capture; a tree that
// did not exist is removed again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "automation/com/module.h"

namespace ostrel::comtest {
namespace {

namespace kit = automation::com;

// kRoot.path is joined straight onto key names in create and dump, so it must be empty or end in a
// backslash.
const kit::ClassesRoot kRoot = kit::userClasses();
const std::wstring kTree = L"OstrelTest.Backup";
const std::wstring kAbsent = L"OstrelTest.BackupAbsent";

// RegCreateKeyExW opens the key if it exists and also makes missing parents, so a deep path such
// as Inner\Deeper needs no earlier call. The caller closes the handle.
HKEY create(const std::wstring& key) {
  HKEY handle = nullptr;
  EXPECT_EQ(RegCreateKeyExW(kRoot.key, (kRoot.path + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  return handle;
}

// size counts bytes, not characters. The handle is closed before returning, so no key of the tree
// is still open when a later step removes it.
void set(const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY handle = create(key);
  EXPECT_EQ(RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}
// The size given for REG_SZ takes in the terminator: "new" is stored as 4 wide characters, 8
// bytes.
void setText(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  set(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Every key and value below `key`, one line each, in enumeration order.
void dump(HKEY parent, const std::wstring& key, std::vector<std::string>& out) {
  HKEY handle = nullptr;
  // A key that cannot be opened adds no line, so the dump of an absent tree is empty.
  if (RegOpenKeyExW(parent, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
  out.push_back("key " + std::string(key.begin(), key.end()));
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    BYTE data[512];
    // RegEnumValueW overwrites both lengths with what it found, so they are set back to the full
    // capacity on each turn.
    DWORD nameLength = 256, size = sizeof data, type = 0;
    // Any failure ends the loop, ERROR_MORE_DATA included, so test values must fit in 512 bytes.
    if (RegEnumValueW(handle, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
      break;
    std::string line =
        "  " + std::string(name, name + nameLength) + " type " + std::to_string(type) + ":";
    // Bytes are printed in stored order: the DWORD 0x12345678 gives "78 56 34 12".
    for (DWORD b = 0; b < size; ++b) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", data[b]);
      line += hex;
    }
    out.push_back(line);
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(handle, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    dump(handle, std::wstring(name, nameLength), out);
  }
  RegCloseKey(handle);
}
std::vector<std::string> dump(const std::wstring& key) {
  std::vector<std::string> out;
  dump(kRoot.key, kRoot.path + key, out);
  return out;
}

class RegistryBackupTest : public ::testing::Test {
 protected:
  // Clears what an interrupted earlier run may have left behind.
  void SetUp() override { TearDown(); }
  void TearDown() override {
    kit::removeRegistryTree(kRoot, kTree);
    kit::removeRegistryTree(kRoot, kAbsent);
  }
};

TEST_F(RegistryBackupTest, PutsBackWhatWasThereAndRemovesWhatWasNot) {
  setText(kTree, nullptr, L"default text");
  const DWORD number = 0x12345678;
  set(kTree, L"Number", REG_DWORD, &number, sizeof number);
  const BYTE bytes[] = {0, 1, 2, 0xFF};
  set(kTree + L"\\Inner", L"Bytes", REG_BINARY, bytes, sizeof bytes);
  // The literal's own terminator supplies the second null that ends a REG_MULTI_SZ list, so sizeof
  // covers 9 characters.
  const wchar_t list[] = L"one\0two\0";
  set(kTree + L"\\Inner\\Deeper", L"List", REG_MULTI_SZ, list, sizeof list);
  set(kTree + L"\\Empty", L"Nothing", REG_SZ, L"", sizeof(wchar_t));
  const std::vector<std::string> before = dump(kTree);
  // Four keys and five values make nine lines. An empty dump would let the later comparisons pass
  // without proving anything.
  ASSERT_GE(before.size(), 8u);

  kit::RegistryBackup backup;
  ASSERT_EQ(backup.capture(kRoot, {kTree, kAbsent}), S_OK);

  // What a registration might do before it fails.
  setText(kTree, nullptr, L"overwritten");
  setText(kTree, L"Added", L"new");
  setText(kTree + L"\\New\\Key", nullptr, L"new key");
  ASSERT_EQ(kit::removeRegistryTree(kRoot, kTree + L"\\Inner"), S_OK);
  setText(kAbsent + L"\\Below", nullptr, L"written");
  // Shows that the changes took effect, without which the restore check would mean nothing.
  ASSERT_NE(dump(kTree), before);

  EXPECT_EQ(backup.restore(), S_OK);
  EXPECT_EQ(dump(kTree), before);
  EXPECT_FALSE(kit::registryKeyExists(kRoot, kAbsent));
  // Restoring again gives the same.
  EXPECT_EQ(backup.restore(), S_OK);
  EXPECT_EQ(dump(kTree), before);
}

}  // namespace
}  // namespace ostrel::comtest
