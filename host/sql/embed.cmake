# cmake -DSQLITE3=<shell> -DOUTPUT=<file.cpp> -DSCHEMA=<schema.sql> -DSEED=<seed.sql> -P embed.cmake
#   The sample database as a C++ source: the image of the database file that
#   the sqlite3 shell makes from the schema and seed data, as bytes.
# cmake -DMODE=sql -DOUTPUT=<file.cpp> -DSCHEMA=<schema.sql> -DSEED=<seed.sql> -P embed.cmake
#   The schema and seed data themselves, as raw string literals (the tests
#   compare the image with what running them gives).
if(MODE STREQUAL "sql")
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
#include \"tests/host_data/sample_sql.h\"

namespace ostrel::testing {

std::string_view sampleSchemaSql() {
  static constexpr char kText[] = R\"${delimiter}(${schema})${delimiter}\";
  return {kText, sizeof kText - 1};
}

std::string_view sampleSeedSql() {
  static constexpr char kText[] = R\"${delimiter}(${seed})${delimiter}\";
  return {kText, sizeof kText - 1};
}

}  // namespace ostrel::testing
")
else()
  # A new file each time: the shell adds to a database that is there.
  set(db ${OUTPUT}.db)
  file(REMOVE ${db})
  execute_process(COMMAND ${SQLITE3} -bail ${db} ".read '${SCHEMA}'" ".read '${SEED}'"
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    file(REMOVE ${db})
    message(FATAL_ERROR "The sample database could not be made: ${errors}")
  endif()
  file(READ ${db} hex HEX)
  file(REMOVE ${db})
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes to a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  file(WRITE ${OUTPUT}.tmp
"// Generated from host/sql/*.sql by host/sql/embed.cmake; do not edit.
#include \"host/sqlite.h\"

namespace ostrel::host::sqlite {

std::span<const unsigned char> sampleImage() {
  alignas(8) static constexpr unsigned char kImage[${size}] = {
    ${bytes}};
  return kImage;
}

}  // namespace ostrel::host::sqlite
")
endif()
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
