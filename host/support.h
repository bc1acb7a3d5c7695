// Pieces that the stand-in components share (host-internal): late-bound
// member names, the kinds of call, argument counts, and settings read from
// the process environment.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "automation/automation.h"

namespace ostrel::host {

using automation::isMemberOf;
using automation::sameName;

// A method call or a property read (both read a value).
inline bool isRead(unsigned kind) noexcept {
  return (kind & (automation::InvokeKind::Method | automation::InvokeKind::Get)) != 0;
}

// Exactly `count` arguments: fewer raise 449, more raise 450.
void requireArguments(std::span<automation::Param> args, std::size_t count);

// Every stand-in object derives from this as well as from its automation
// base, so that the host knows how many of its objects are alive
// (liveObjects() in standins.h).
class Counted {
 protected:
  Counted() noexcept;
  Counted(const Counted&) noexcept;
  Counted& operator=(const Counted&) noexcept = default;
  ~Counted();
};

// A setting from the environment (on Windows the wide one, so that a
// non-ASCII setting or path arrives intact); `fallback` when it is not set.
std::u16string setting(const char* name, std::u16string_view fallback = {});

// Whether a setting, as the environment holds it, is a path as it stands
// (host/display.h isPathText); true when it is not set.
bool settingIsPathText(const char* name);

// Make `name` = `value` part of the process environment (seen by every
// module of the process); an empty value removes the setting.
void putSetting(const char* name, std::u16string_view value);

}  // namespace ostrel::host
