// The sample database's schema and seed data as they are in host/sql
// (generated at build time), for tests that compare the embedded image with
// what running them gives.
#pragma once

#include <string_view>

namespace ostrel::testing {

std::string_view sampleSchemaSql();
std::string_view sampleSeedSql();

}  // namespace ostrel::testing
