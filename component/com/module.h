// Process-wide state of Ostrel.dll: its own module, the count of live
// instances and class factory locks, and the type library in its resource.
#pragma once

#include <string>

#include "component/com/win.h"

namespace ostrel::com {

// This module (the DLL, or the program that links the boundary in tests).
HMODULE moduleHandle() noexcept;
// The module's full file name; empty when it cannot be read.
std::wstring modulePath();

// Keep this module loaded for the rest of the process, from the first
// request for the class object on. The static C++ runtime linked into the
// DLL takes a thread-local storage index each time the DLL is loaded and
// never gives it back, so a host that unloads it when it may
// (CoFreeUnusedLibraries) and loads it again would run out of indexes and
// crash after about a thousand rounds. DllCanUnloadNow still answers as
// the counts say.
void keepLoaded() noexcept;

// Live clsATP instances and LockServer locks, across all threads.
void instanceCreated() noexcept;
void instanceDestroyed() noexcept;
void lockServer(bool lock) noexcept;
long liveInstances() noexcept;
long serverLocks() noexcept;

// The type information of _clsATP from the module's own TYPELIB resource:
// the dispatch view (what GetTypeInfo hands out) and the interface view
// (whose slots ITypeInfo::Invoke calls). The caller owns both references.
HRESULT loadTypeInfo(ITypeInfo** dispatchView, ITypeInfo** interfaceView) noexcept;

}  // namespace ostrel::com
