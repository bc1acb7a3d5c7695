// clsATP's members as clients call them: names, DISPIDs, parameters in
// order with their types, which may be omitted and what an omitted one is.
//
// Declared once here and read by both boundaries (Ostrel.dll's Invoke and
// its repacking for the interface's own slots, component/com/; libostrel's
// late-bound server, component/portable/) and by ostrel-host. The type
// library is written in component/com/Ostrel.idl; the Windows tests hold this
// table against the type library that Ostrel.dll embeds, so the two cannot
// drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "automation/value.h"

namespace ostrel::contract {

using automation::VarType;

struct Parameter {
  std::u16string_view name;
  VarType type;
  // May be omitted; then it is `omitted` (an I4 or a Date's day number).
  bool optional = false;
  // The type library records `omitted` as the parameter's default value;
  // without it, an omitted parameter still reads as `omitted` (the zero
  // date), which the library does not say.
  bool recordedDefault = false;
  double omitted = 0;
};

struct Member {
  std::u16string_view name;
  std::int32_t dispid;
  std::span<const Parameter> parameters;
  VarType result;

  // The number of parameters that must be given (the leading ones that are
  // not optional).
  constexpr std::size_t required() const noexcept {
    std::size_t n = 0;
    while (n < parameters.size() && !parameters[n].optional) ++n;
    return n;
  }
};

// Show(aItemID, [aDate], [lBomInterID = 0]) As Boolean.
inline constexpr Parameter kShowParameters[] = {
    {u"aItemID", VarType::I4},
    {u"aDate", VarType::Date, true, false, 0.0},
    {u"lBomInterID", VarType::I4, true, true, 0.0},
};
// The positions of Show's parameters in kShowParameters (and in a call).
inline constexpr std::size_t kItemID = 0;
inline constexpr std::size_t kDate = 1;
inline constexpr std::size_t kBomInterID = 2;

inline constexpr Member kShow{u"Show", 0x60030000, kShowParameters, VarType::Bool};
inline constexpr Member kGetLocalCnn{u"GetLocalCnn", 0x60030001, {}, VarType::Text};

// Every member, in the interface's slot order.
inline constexpr const Member* kMembers[] = {&kShow, &kGetLocalCnn};

static_assert(kShow.parameters[kItemID].name == u"aItemID");
static_assert(kShow.parameters[kDate].name == u"aDate");
static_assert(kShow.parameters[kBomInterID].name == u"lBomInterID");
static_assert(kShow.required() == 1 && kShow.parameters.size() == 3);
static_assert(kGetLocalCnn.required() == 0 && kGetLocalCnn.parameters.empty());

}  // namespace ostrel::contract
