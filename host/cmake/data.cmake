# The data stand-ins: SQLite and the sample database embedded in the binary.

# SQLite: the amalgamation, built here as a static C library (third-party
# code: without our warning flags), with the column metadata that the
# gateway's recordset reads. Linked into the host itself, SQLite costs the
# loader no symbol lookups when a process starts, and every platform runs
# the same version.
set(OSTREL_SQLITE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/.deps/sqlite
    CACHE PATH "Folder with the SQLite amalgamation (sqlite3.c, sqlite3.h)")
if(NOT EXISTS ${OSTREL_SQLITE_SOURCE_DIR}/sqlite3.c)
  message(FATAL_ERROR "SQLite amalgamation not found in ${OSTREL_SQLITE_SOURCE_DIR} "
                      "(scripts/setup.sh fetches it; or set OSTREL_SQLITE_SOURCE_DIR)")
endif()
add_library(ostrel_sqlite3 STATIC ${OSTREL_SQLITE_SOURCE_DIR}/sqlite3.c)
target_include_directories(ostrel_sqlite3 SYSTEM PUBLIC ${OSTREL_SQLITE_SOURCE_DIR})
target_compile_definitions(ostrel_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_ENABLE_COLUMN_METADATA
                                                  SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_DEPRECATED
                                                  SQLITE_DEFAULT_PCACHE_INITSZ=0)
if(WIN32)
  target_compile_definitions(ostrel_sqlite3 PRIVATE SQLITE_WIN32_MALLOC)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(ostrel_sqlite3 PUBLIC Threads::Threads m)
  # Its calls keep their lazy PLT slots (the build's -fno-plt is for our own
  # code): much of what it names in the C library (threads, time, sync,
  # temporary files) a report never calls, and what it does call often
  # (memcpy, memset, strlen and the like) our code names too, so that it is
  # bound at load for both.
  target_compile_options(ostrel_sqlite3 PRIVATE -fplt)
endif()
target_compile_options(ostrel_sqlite3 PRIVATE -w)
target_link_libraries(ostrel_standins PRIVATE ostrel_sqlite3)

# The sample database: its file as the sqlite3 shell makes it from the schema
# and seed data at build time, compiled in as bytes and opened in memory.
# host/sql/*.sql stay the one source of the data.
find_program(OSTREL_SQLITE3_SHELL sqlite3 NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ostrel_sample_sql ${CMAKE_CURRENT_SOURCE_DIR}/sql/schema.sql
                      ${CMAKE_CURRENT_SOURCE_DIR}/sql/seed.sql)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/sample_image.cpp
  COMMAND ${CMAKE_COMMAND} -DSQLITE3=${OSTREL_SQLITE3_SHELL}
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/sample_image.cpp
          -DSCHEMA=${CMAKE_CURRENT_SOURCE_DIR}/sql/schema.sql
          -DSEED=${CMAKE_CURRENT_SOURCE_DIR}/sql/seed.sql -P ${CMAKE_CURRENT_SOURCE_DIR}/sql/embed.cmake
  DEPENDS ${ostrel_sample_sql} ${CMAKE_CURRENT_SOURCE_DIR}/sql/embed.cmake
  COMMENT "Making the sample database's image")
target_sources(ostrel_standins PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/sample_image.cpp)
