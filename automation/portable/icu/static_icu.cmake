# ICU for the portable backend. Where the system has ICU's static archives
# (Debian's libicu-dev does), ICU goes into libostrel_automation itself and
# stays inside it: a process then neither loads ICU's three libraries nor
# resolves their thousands of symbols when it starts. Elsewhere, or with
# -DOSTREL_STATIC_ICU=OFF, the shared libraries.
#
# The archives are compiled for programs. One object in them, the platform
# code (putil), reads the C library's timezone and tzname directly, which a
# shared library cannot link: a copy of the archive has that object's
# references renamed to the copies in putil_libc.c.
option(OSTREL_STATIC_ICU "Link ICU's static archives into libostrel_automation" ON)
find_library(OSTREL_ICU_UC_STATIC libicuuc.a)
find_library(OSTREL_ICU_I18N_STATIC libicui18n.a)
find_library(OSTREL_ICU_DATA_STATIC libicudata.a)
if(NOT (OSTREL_STATIC_ICU AND OSTREL_ICU_UC_STATIC AND OSTREL_ICU_I18N_STATIC
        AND OSTREL_ICU_DATA_STATIC AND CMAKE_OBJCOPY))
  message(STATUS "ICU: shared libraries")
  target_link_libraries(ostrel_automation PRIVATE ICU::uc ICU::i18n ${CMAKE_DL_LIBS})
  return()
endif()
message(STATUS "ICU: static archives, inside libostrel_automation")

set(icu_dir ${CMAKE_CURRENT_BINARY_DIR}/icu)
set(icu_uc ${icu_dir}/libicuuc.a)
file(MAKE_DIRECTORY ${icu_dir}/putil)
add_custom_command(
  OUTPUT ${icu_uc}
  COMMAND ${CMAKE_COMMAND} -E copy ${OSTREL_ICU_UC_STATIC} ${icu_uc}.tmp
  COMMAND ${CMAKE_AR} x ${icu_uc}.tmp putil.ao
  COMMAND ${CMAKE_OBJCOPY} --redefine-sym __timezone=ostrel_icu_timezone
          --redefine-sym tzname=ostrel_icu_tzname --redefine-sym tzset=ostrel_icu_tzset
          --redefine-sym localtime_r=ostrel_icu_localtime_r putil.ao
  COMMAND ${CMAKE_AR} r ${icu_uc}.tmp putil.ao
  COMMAND ${CMAKE_COMMAND} -E rename ${icu_uc}.tmp ${icu_uc}
  WORKING_DIRECTORY ${icu_dir}/putil
  DEPENDS ${OSTREL_ICU_UC_STATIC} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "ICU's common archive with its platform code's C library variables renamed")
add_custom_target(ostrel_icu_uc_static DEPENDS ${icu_uc})
add_dependencies(ostrel_automation ostrel_icu_uc_static)

# The C library's variables as that code reads them (third-party interface:
# without our warning flags).
target_sources(ostrel_automation PRIVATE ${CMAKE_CURRENT_LIST_DIR}/putil_libc.c)
target_include_directories(ostrel_automation SYSTEM PRIVATE ${ICU_INCLUDE_DIRS})
target_link_libraries(ostrel_automation PRIVATE ${OSTREL_ICU_I18N_STATIC} ${icu_uc}
                                                ${OSTREL_ICU_DATA_STATIC} ${CMAKE_DL_LIBS})
set_property(TARGET ostrel_automation APPEND PROPERTY LINK_DEPENDS ${icu_uc})
target_link_options(ostrel_automation PRIVATE
                    "LINKER:--exclude-libs,libicui18n.a:libicuuc.a:libicudata.a")
