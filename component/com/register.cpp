// Self-registration, machine-wide (DllRegisterServer) or for the current
// user alone (DllInstall with "user": regsvr32 /n /i:user): the type library
// from the DLL's own resource with the interface it describes, and the class
// table (clsATP with its in-process server, the ProgID both ways and its type
// library). Both write the same keys, below HKEY_CLASSES_ROOT or below
// HKEY_CURRENT_USER\Software\Classes. A registration that fails part-way
// puts back what was there before it; unregistration removes all of it.
#include <string>
#include <vector>

#include "Ostrel_h.h"
#include "automation/com/boundary.h"
#include "automation/com/interop.h"
#include "automation/com/module.h"
#include "automation/text.h"
#include "component/com/module.h"
#include "component/com/win.h"

namespace ostrel::com {

namespace {

namespace kit = automation::com;

constexpr WORD kMajor = 1;
constexpr WORD kMinor = 0;
const GUID kInterfaces[] = {IID__clsATP};

// Every tree that a registration writes below its root.
std::vector<std::wstring> registrationKeys() {
  std::vector<std::wstring> keys = kit::classRegistryKeys(classTable());
  keys.push_back(L"TypeLib\\" + kit::guidText(LIBID_Ostrel));
  for (const GUID& iid : kInterfaces) keys.push_back(L"Interface\\" + kit::guidText(iid));
  return keys;
}

HRESULT unregisterMachine() {
  const HRESULT classes = kit::removeClasses(kit::mergedClasses(), classTable());
  HRESULT lib = kit::unregisterTypeLibrary(LIBID_Ostrel, kMajor, kMinor);
  // The interface was registered with the library; make sure it is gone
  // even when the library's file could not be read back. S_FALSE: the
  // library stays registered for the other width, and the interface with it.
  if (lib == S_OK) {
    lib = kit::removeTypeLibrary(kit::mergedClasses(), LIBID_Ostrel, kMajor, kMinor, kInterfaces);
  }
  if (FAILED(classes)) return classes;
  return FAILED(lib) ? lib : S_OK;
}

HRESULT unregisterUser() {
  const HRESULT classes = kit::removeClasses(kit::userClasses(), classTable());
  const HRESULT lib =
      kit::removeTypeLibrary(kit::userClasses(), LIBID_Ostrel, kMajor, kMinor, kInterfaces);
  if (FAILED(classes)) return classes;
  return FAILED(lib) ? lib : S_OK;
}

// Register below `root`, first saving what is there; on a failure, put it
// back and return the failure.
HRESULT registerBelow(const kit::ClassesRoot& root, bool machine) {
  const std::wstring path = modulePath();
  if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
  kit::RegistryBackup before;
  HRESULT hr = before.capture(root, registrationKeys());
  if (FAILED(hr)) return hr;
  // The platform's own call for the machine's classes (it writes below
  // HKEY_CLASSES_ROOT); our own writer for the user's.
  hr = machine ? kit::registerTypeLibrary(path) : kit::writeTypeLibrary(root, path);
  if (SUCCEEDED(hr)) hr = kit::writeClasses(root, classTable(), path);
  if (FAILED(hr)) before.restore();
  return hr;
}

// DllInstall's command line "user", in any ASCII case: the current user's
// registration.
bool isUser(const wchar_t* command) {
  return command && automation::sameName(automation::com::narrow16(command), u"user");
}

}  // namespace

// Made when asked (registration is rare), not kept: a table of static
// storage would need a guarded first-use initialisation.
std::vector<automation::com::ClassEntry> classTable() {
  return {{CLSID_clsATP, L"Ostrel.clsATP", L"Apartment", &LIBID_Ostrel}};
}

}  // namespace ostrel::com

STDAPI DllRegisterServer() {
  try {
    return ostrel::com::registerBelow(ostrel::automation::com::mergedClasses(), true);
  } catch (...) {
    return ostrel::automation::com::statusFromCaught();
  }
}

STDAPI DllUnregisterServer() {
  try {
    return ostrel::com::unregisterMachine();
  } catch (...) {
    return ostrel::automation::com::statusFromCaught();
  }
}

// regsvr32 /n /i:user registers for the current user (no administrator
// rights needed) and regsvr32 /u /n /i:user removes that registration; the
// machine's classes are not touched. An empty command line means the
// machine-wide registration, as DllRegisterServer.
STDAPI DllInstall(BOOL install, LPCWSTR command) {
  using namespace ostrel::com;
  try {
    if (isUser(command)) {
      return install ? registerBelow(ostrel::automation::com::userClasses(), false)
                     : unregisterUser();
    }
    if (command && *command) return E_INVALIDARG;
    return install ? registerBelow(ostrel::automation::com::mergedClasses(), true)
                   : unregisterMachine();
  } catch (...) {
    return ostrel::automation::com::statusFromCaught();
  }
}
