// Process-wide state of Ostrel.dll: its own module, the count of live
// instances and class factory locks, and the type library in its resource.
#pragma once

#include <string>
#include <vector>

#include "automation/com/handles.h"
#include "automation/com/module.h"
#include "automation/server.h"
#include "component/com/win.h"

namespace ostrel::com {

// This module (the DLL, or the program that links the boundary in tests)
// and its full file name.
using automation::com::moduleHandle;
using automation::com::modulePath;

// Ostrel.dll stays loaded for the rest of the process from the first request
// for the class object on (a new load would cost a thread-local storage
// index that is never given back; about a thousand rounds of unloading and
// loading would crash). DllCanUnloadNow still answers as the counts say.
using automation::com::keepLoaded;

// Live clsATP instances, and the LockServer locks of its class object,
// across all threads.
void instanceCreated() noexcept;
void instanceDestroyed() noexcept;
long liveInstances() noexcept;
automation::LockCount& serverLocks() noexcept;

// The classes that the DLL registers (clsATP).
std::vector<automation::com::ClassEntry> classTable();

// The type information of _clsATP from the module's own TYPELIB resource:
// the dispatch view (what GetTypeInfo hands out) and the interface view
// (whose slots ITypeInfo::Invoke calls).
HRESULT loadTypeInfo(automation::com::ComPtr<ITypeInfo>& dispatchView,
                     automation::com::ComPtr<ITypeInfo>& interfaceView) noexcept;

}  // namespace ostrel::com
