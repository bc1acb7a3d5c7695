# The data stand-ins: SQLite and the sample database's SQL embedded in the
# binary.

# SQLite: Debian's library on Linux; for Windows the amalgamation, built here
# as a static C library (third-party code: without our warning flags), with
# the column metadata that Debian's library has too.
set(OSTREL_SQLITE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/.deps/sqlite
    CACHE PATH "Folder with the SQLite amalgamation (sqlite3.c, sqlite3.h) for Windows")
if(WIN32)
  if(NOT EXISTS ${OSTREL_SQLITE_SOURCE_DIR}/sqlite3.c)
    message(FATAL_ERROR "SQLite amalgamation not found in ${OSTREL_SQLITE_SOURCE_DIR} "
                        "(scripts/setup.sh fetches it; or set OSTREL_SQLITE_SOURCE_DIR)")
  endif()
  add_library(ostrel_sqlite3 STATIC ${OSTREL_SQLITE_SOURCE_DIR}/sqlite3.c)
  target_include_directories(ostrel_sqlite3 SYSTEM PUBLIC ${OSTREL_SQLITE_SOURCE_DIR})
  target_compile_definitions(ostrel_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_ENABLE_COLUMN_METADATA
                                                    SQLITE_OMIT_LOAD_EXTENSION
                                                    SQLITE_OMIT_DEPRECATED SQLITE_WIN32_MALLOC)
  target_compile_options(ostrel_sqlite3 PRIVATE -w)
  target_link_libraries(ostrel_standins PRIVATE ostrel_sqlite3)
else()
  find_package(SQLite3 REQUIRED)
  target_link_libraries(ostrel_standins PRIVATE SQLite::SQLite3)
endif()

# The schema and seed data, compiled in as raw string literals.
set(ostrel_sample_sql ${CMAKE_CURRENT_SOURCE_DIR}/sql/schema.sql
                      ${CMAKE_CURRENT_SOURCE_DIR}/sql/seed.sql)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/sample_sql.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/sample_sql.cpp
          -DSCHEMA=${CMAKE_CURRENT_SOURCE_DIR}/sql/schema.sql
          -DSEED=${CMAKE_CURRENT_SOURCE_DIR}/sql/seed.sql -P ${CMAKE_CURRENT_SOURCE_DIR}/sql/embed.cmake
  DEPENDS ${ostrel_sample_sql} ${CMAKE_CURRENT_SOURCE_DIR}/sql/embed.cmake
  COMMENT "Embedding the sample database's SQL")
target_sources(ostrel_standins PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/sample_sql.cpp)
