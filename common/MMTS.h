// MMTS: the session context and localized text that the component reads from
// the host.
#pragma once

#include <cstdint>
#include <string>

#include "automation/automation.h"

namespace ostrel::MMTS {

using automation::Value;

// Session properties (session.cpp).
// One named property of the current process's login session.
Value GetConnectionProperty(std::u16string& name);
std::u16string GetUserName();
std::u16string GetPropsString();
// The same two as Text values, their characters not copied out.
Value GetUserNameText();
Value GetPropsStringText();

// Property string parsing (props.cpp).
std::u16string SplitToken(std::u16string& text, std::u16string_view delimiter);
std::u16string GetKeyToken(std::u16string& text);
std::u16string GetValueToken(std::u16string& text);
std::u16string GetPropsValue(std::u16string key);

// Localized text lookup (localtext.cpp).
std::u16string LoadLocalString(std::u16string text, std::int32_t& PadMode);
std::u16string LoadMultiString(const std::u16string& text);

// The source that errors raised inside MMTS carry.
inline constexpr char16_t kSource[] = u"Ostrel";

}  // namespace ostrel::MMTS
