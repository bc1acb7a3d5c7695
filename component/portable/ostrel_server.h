// libostrel: clsATP as an in-process server on Linux, with the same four
// entry points as Ostrel.dll on Windows, over the portable backend's
// in-process registry of classes.
//
// A host either links the library or loads it with dlopen and looks the
// entry points up by name. After DllRegisterServer, automation::create
// ("Ostrel.clsATP") makes a clsATP that is called late-bound, by name, as a
// Windows client calls it through IDispatch. Show's arguments may be any
// number, Boolean, date or Empty, by value or by reference; unlike the
// Windows conversion, text is not read as a number here (type mismatch).
#pragma once

#include <cstdint>

namespace ostrel::server {

// Statuses, as the Windows entry points return them.
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kFalse = 1;
inline constexpr std::int32_t kPointer = static_cast<std::int32_t>(0x80004003u);
inline constexpr std::int32_t kOutOfMemory = static_cast<std::int32_t>(0x8007000Eu);
inline constexpr std::int32_t kClassNotAvailable = static_cast<std::int32_t>(0x80040111u);

// The class identity of clsATP, as text (the same as on Windows).
inline constexpr char16_t kClassId[] = u"{B67EEA05-8F3C-492F-9DF6-582807D65BBF}";
inline constexpr char16_t kProgId[] = u"Ostrel.clsATP";

}  // namespace ostrel::server

extern "C" {

// Registers "Ostrel.clsATP" in this process. Registering again changes
// nothing. Returns kOk, or a failing status.
std::int32_t DllRegisterServer();

// Removes the registration (kOk also when there was none).
std::int32_t DllUnregisterServer();

// For kClassId (letter case and braces as given, case ignored), stores in
// *classObject a handle for automation::Object::attach: the class object,
// with the methods CreateInstance() (a new, independent clsATP) and
// LockServer(lock As Boolean). Any other identity: kClassNotAvailable and a
// null handle.
std::int32_t DllGetClassObject(const char16_t* classId, void** classObject);

// kOk when the library may be unloaded: no clsATP made by it is alive, no
// lock on its class object is held, and it is not registered (the
// in-process registry calls into this library). Otherwise kFalse.
std::int32_t DllCanUnloadNow();

}  // extern "C"
