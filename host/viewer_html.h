// Text made safe for HTML element content and attribute values, shared by the
// viewer's page and chart.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::host {

void appendEscapedHtml(std::string& out, std::string_view text);
std::string escapeHtml(std::string_view text);
std::string escapeHtml(std::u16string_view text);

}  // namespace ostrel::host
