# cmake -DOUTPUT=<file.cpp> -DSCHEMA=<schema.sql> -DSEED=<seed.sql> -P embed.cmake
# Writes the sample database's SQL into a C++ source as raw string literals.
set(delimiter "ostrel_sql")
file(READ ${SCHEMA} schema)
file(READ ${SEED} seed)
foreach(text schema seed)
  string(FIND "${${text}}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${text} contains the raw string delimiter )${delimiter}\"")
  endif()
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from host/sql/*.sql by host/sql/embed.cmake; do not edit.
#include \"host/sqlite.h\"

namespace ostrel::host::sqlite {

std::string_view sampleSchemaSql() {
  static constexpr char kText[] = R\"${delimiter}(${schema})${delimiter}\";
  return {kText, sizeof kText - 1};
}

std::string_view sampleSeedSql() {
  static constexpr char kText[] = R\"${delimiter}(${seed})${delimiter}\";
  return {kText, sizeof kText - 1};
}

}  // namespace ostrel::host::sqlite
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
