// The forms of what goes to standard output, by their names on the command
// line (--format of show and items) and in OSTREL_REPORT_FORMAT, and the
// table of a subject's writers, one per form: the report's in the viewer
// (host/report.cpp), the item list's in ostrel-host (apps/items.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::host {

enum class OutputFormat : unsigned char { Table, Csv, Json };

struct OutputFormatName {
  std::string_view name;
  OutputFormat format;
};

// Every form, the default first, in the order of the enumeration.
inline constexpr std::array<OutputFormatName, 3> kOutputFormats{{
    {"table", OutputFormat::Table},
    {"csv", OutputFormat::Csv},
    {"json", OutputFormat::Json},
}};

static_assert(kOutputFormats[0].format == OutputFormat::Table &&
              kOutputFormats[1].format == OutputFormat::Csv &&
              kOutputFormats[2].format == OutputFormat::Json);

template <typename Char>
constexpr std::optional<OutputFormat> outputFormatNamed(std::basic_string_view<Char> name) {
  for (const auto& f : kOutputFormats) {
    if (std::equal(name.begin(), name.end(), f.name.begin(), f.name.end())) return f.format;
  }
  return std::nullopt;
}

// The names, in the table's order (for the command line's check).
inline std::vector<std::string> outputFormatNames() {
  std::vector<std::string> out;
  for (const auto& f : kOutputFormats) out.emplace_back(f.name);
  return out;
}

// A subject's writers, one for each form: made with all of them, so that a
// new form cannot be left without one.
template <typename... Args>
class FormatWriters {
 public:
  using Writer = void (*)(Args...);
  constexpr FormatWriters(Writer table, Writer csv, Writer json) : writers_{table, csv, json} {}
  constexpr Writer operator[](OutputFormat format) const {
    return writers_[static_cast<std::size_t>(format)];
  }

 private:
  std::array<Writer, kOutputFormats.size()> writers_;
};

}  // namespace ostrel::host
