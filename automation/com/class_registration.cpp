// Process-local classes over COM.
//
// A process-local class is a class object registered with
// CoRegisterClassObject (CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE) under a
// CLSID derived from its ProgID, and the ProgID <-> CLSID keys that
// CLSIDFromProgID reads. As measured under Wine 8: CoCreateInstance with
// CLSCTX_INPROC_SERVER does find such a class object, but only from the
// apartment that registered it (other apartments get REGDB_E_KEYMISSING, as
// the CLSID has no InprocServer32); and Wine's CLSIDFromProgID reads the
// machine's classes only, not the current user's. So the keys go under the
// current user's classes and, when HKEY_CLASSES_ROOT does not show them
// there, under HKEY_CLASSES_ROOT as well; and create() in this module falls
// back to this module's table for the other apartments.
#include <algorithm>
#include <map>
#include <vector>

#include "automation/com/interop.h"
#include "automation/com/module.h"
#include "automation/com/object.h"
#include "automation/server.h"
#include "automation/text.h"

namespace ostrel::automation {

namespace {

// The class identity of a ProgID registered here: the same ProgID always gives
// the same CLSID (a name-based GUID over its upper-cased text).
CLSID clsidFor(std::u16string_view key) noexcept {
  std::uint64_t h1 = 0xcbf29ce484222325ull, h2 = 0x84222325cbf29ce4ull;
  for (const char16_t c : key) {
    for (const unsigned char byte :
         {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)}) {
      h1 = (h1 ^ byte) * 0x100000001b3ull;
      h2 = (h2 ^ byte) * 0x100000001b3ull;
      h2 ^= h2 >> 29;
    }
  }
  h1 ^= 0x4F737472656C0001ull;  // keeps our identities apart from other schemes
  CLSID id;
  id.Data1 = static_cast<DWORD>(h1 >> 32);
  id.Data2 = static_cast<WORD>(h1 >> 16);
  id.Data3 = static_cast<WORD>((h1 & 0x0FFF) | 0x8000);  // version 8: custom
  for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<BYTE>(h2 >> (56 - 8 * i));
  id.Data4[0] = static_cast<BYTE>((id.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return id;
}

std::wstring wideString(std::u16string_view text) {
  return std::wstring(com::wide(text.data()), text.size());
}

// The keys of one ProgID under one classes root, and what they held before.
struct WrittenKeys {
  com::ClassesRoot root{};
  std::wstring progIdKey;  // <ProgID>
  std::wstring clsidKey;   // CLSID\\{...}
  bool hadProgIdKey = false;
  bool hadClsid = false;
  std::wstring previousClsid;
};

void restoreKeys(const WrittenKeys& keys) noexcept {
  try {
    if (!keys.hadProgIdKey) {
      com::removeRegistryTree(keys.root, keys.progIdKey);
    } else if (keys.hadClsid) {
      com::setRegistryText(keys.root, keys.progIdKey + L"\\CLSID", nullptr, keys.previousClsid);
    } else {
      com::removeRegistryTree(keys.root, keys.progIdKey + L"\\CLSID");
    }
    com::removeRegistryTree(keys.root, keys.clsidKey);
  } catch (...) {
    // Out of memory for a key's name: what cannot be named stays.
  }
}

// Point <ProgID>\\CLSID at the class and <CLSID>\\ProgID back at the ProgID
// under one classes root; false (with the keys restored) when a write fails.
bool writeKeys(WrittenKeys& keys, const com::ClassesRoot& root, const std::wstring& progId,
               const std::wstring& clsid) {
  keys.root = root;
  keys.progIdKey = progId;
  keys.clsidKey = L"CLSID\\" + clsid;
  keys.hadProgIdKey = com::registryKeyExists(root, keys.progIdKey);
  keys.hadClsid = keys.hadProgIdKey && com::readRegistryText(root, keys.progIdKey + L"\\CLSID",
                                                             nullptr, keys.previousClsid);
  if (FAILED(com::setRegistryText(root, keys.progIdKey + L"\\CLSID", nullptr, clsid)) ||
      FAILED(com::setRegistryText(root, keys.clsidKey + L"\\ProgID", nullptr, progId))) {
    restoreKeys(keys);
    return false;
  }
  return true;
}

// One ProgID registered by this module. Later registrations of the same
// ProgID stack up: the newest one answers until it ends.
struct Registered {
  DWORD cookie = 0;
  std::vector<WrittenKeys> written;
  std::vector<ClassRegistration::Impl*> stack;
};

struct Table {
  com::SrwLock lock;
  std::map<std::u16string, Registered> entries;
};

// Never destroyed: class objects may be called while a process ends.
Table& table() {
  static Table* instance = new Table;
  return *instance;
}

void restoreRegistry(const Registered& entry) noexcept {
  for (auto it = entry.written.rbegin(); it != entry.written.rend(); ++it) restoreKeys(*it);
}

// Make CLSIDFromProgID find the ProgID. The current user's classes are the
// place on Windows, where HKEY_CLASSES_ROOT merges them in; Wine's
// HKEY_CLASSES_ROOT (and its CLSIDFromProgID) reads the machine's classes
// only, so when the merged view does not show the key, it is written there
// too.
bool writeRegistry(Registered& entry, const std::wstring& progId, const std::wstring& clsid) {
  WrittenKeys user;
  if (!writeKeys(user, com::userClasses(), progId, clsid)) return false;
  entry.written.push_back(std::move(user));
  std::wstring seen;
  if (com::readRegistryText(com::mergedClasses(), progId + L"\\CLSID", nullptr, seen) &&
      seen == clsid) {
    return true;
  }
  WrittenKeys machine;
  if (!writeKeys(machine, com::mergedClasses(), progId, clsid)) {
    restoreRegistry(entry);
    return false;
  }
  entry.written.push_back(std::move(machine));
  return true;
}

}  // namespace

struct ClassRegistration::Impl {
  std::u16string key;
  Factory factory;
};

namespace {

// The factory of the newest registration of a ProgID (folded); a class whose
// registrations all ended is no longer available.
Factory currentFactory(const std::u16string& key) {
  const com::SrwLock::Held held(table().lock);
  const auto it = table().entries.find(key);
  if (it == table().entries.end() || it->second.stack.empty()) {
    raise(ErrorState{static_cast<std::int32_t>(CLASS_E_CLASSNOTAVAILABLE), {}, {}, {}, 0});
  }
  return it->second.stack.back()->factory;
}

// createRegistered's lookup (installed by registerClass).
Object createFromTable(std::u16string_view progId) {
  try {
    const Factory factory = currentFactory(nameKey(progId));
    return factory ? factory() : Object();
  } catch (...) {
    // No such class, or a factory that refuses: the class cannot be created
    // (429).
    return Object();
  }
}

}  // namespace

ClassRegistration::ClassRegistration(ClassRegistration&& other) noexcept : impl_(other.impl_) {
  other.impl_ = nullptr;
}

ClassRegistration& ClassRegistration::operator=(ClassRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    impl_ = other.impl_;
    other.impl_ = nullptr;
  }
  return *this;
}

ClassRegistration::~ClassRegistration() { reset(); }

void ClassRegistration::reset() noexcept {
  if (impl_ == nullptr) return;
  Impl* impl = impl_;
  impl_ = nullptr;
  DWORD revoke = 0;
  {
    const com::SrwLock::Held held(table().lock);
    const auto it = table().entries.find(impl->key);
    if (it != table().entries.end()) {
      auto& stack = it->second.stack;
      stack.erase(std::remove(stack.begin(), stack.end(), impl), stack.end());
      if (stack.empty()) {
        revoke = it->second.cookie;
        restoreRegistry(it->second);
        table().entries.erase(it);
      }
    }
  }
  if (revoke != 0) CoRevokeClassObject(revoke);
  delete impl;
}

ClassRegistration registerClass(std::u16string_view progId, Factory factory) {
  com::setRegisteredLookup(&createFromTable);
  auto impl = std::make_unique<ClassRegistration::Impl>();
  impl->key = nameKey(progId);
  impl->factory = std::move(factory);

  const com::SrwLock::Held held(table().lock);
  auto& entries = table().entries;
  auto it = entries.find(impl->key);
  if (it == entries.end()) {
    Registered entry;
    const CLSID clsid = clsidFor(impl->key);
    if (!writeRegistry(entry, wideString(progId), com::guidText(clsid))) {
      raise(errc::CannotCreateObject);
    }
    const auto classObject = com::makeClassFactory([key = impl->key] {
      const Factory factory = currentFactory(key);
      return factory ? factory() : Object();
    });
    // COM holds the class object while it is registered.
    const HRESULT hr = CoRegisterClassObject(clsid, classObject.get(), CLSCTX_INPROC_SERVER,
                                             REGCLS_MULTIPLEUSE, &entry.cookie);
    if (FAILED(hr)) {
      restoreRegistry(entry);
      com::raiseStatus(hr);
    }
    it = entries.emplace(impl->key, std::move(entry)).first;
  }
  it->second.stack.push_back(impl.get());
  return ClassRegistration(impl.release());
}

}  // namespace ostrel::automation
