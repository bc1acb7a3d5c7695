# The foundation library's IDL: widl writes the C++ header with the
# interfaces (automation/com/foundation_idl.h under the build tree), the
# interface identifiers and the type library VornFoundation.tlb.
find_program(OSTREL_WIDL NAMES i686-w64-mingw32-widl widl REQUIRED)
set(foundation_idl ${CMAKE_CURRENT_SOURCE_DIR}/com/foundation.idl)
set(foundation_out ${PROJECT_BINARY_DIR}/automation/com)
set(foundation_h ${foundation_out}/foundation_idl.h)
set(foundation_i ${foundation_out}/foundation_idl_i.c)
set(foundation_tlb ${foundation_out}/VornFoundation.tlb)
add_custom_command(
  OUTPUT ${foundation_h} ${foundation_i} ${foundation_tlb}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${foundation_out}
  COMMAND ${OSTREL_WIDL} --win32 -I/usr/include/wine/wine/windows
          -L/usr/lib/i386-linux-gnu/wine/i386-windows -h -H ${foundation_h} -u -U ${foundation_i}
          -t -T ${foundation_tlb} ${foundation_idl}
  DEPENDS ${foundation_idl}
  COMMENT "widl: foundation library"
  VERBATIM)
add_custom_target(ostrel_foundation_idl DEPENDS ${foundation_h} ${foundation_i} ${foundation_tlb})
target_sources(ostrel_automation PRIVATE ${foundation_h} ${foundation_i})
target_include_directories(ostrel_automation PUBLIC ${PROJECT_BINARY_DIR})
add_dependencies(ostrel_automation ostrel_foundation_idl)
# The type library for a server that embeds it (resource TYPELIB) or
# registers it: get_property(tlb GLOBAL PROPERTY OSTREL_FOUNDATION_TLB).
set_property(GLOBAL PROPERTY OSTREL_FOUNDATION_TLB ${foundation_tlb})
