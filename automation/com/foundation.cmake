# The foundation library's IDL: widl writes the C++ header with the
# interfaces (automation/com/foundation_idl.h under the build tree), the
# interface identifiers and the type library VornFoundation.tlb.
set(foundation_out ${PROJECT_BINARY_DIR}/automation/com)
set(foundation_h ${foundation_out}/foundation_idl.h)
set(foundation_i ${foundation_out}/foundation_idl_i.c)
set(foundation_tlb ${foundation_out}/VornFoundation.tlb)
ostrel_widl(ostrel_foundation_idl IDL ${CMAKE_CURRENT_SOURCE_DIR}/com/foundation.idl
            BITS ${OSTREL_TARGET_BITS} HEADER ${foundation_h} IID ${foundation_i} TLB ${foundation_tlb})
target_sources(ostrel_automation PRIVATE ${foundation_h} ${foundation_i})
target_include_directories(ostrel_automation PUBLIC ${PROJECT_BINARY_DIR})
add_dependencies(ostrel_automation ostrel_foundation_idl)
# The type library for a server that embeds it (resource TYPELIB) or
# registers it: get_property(tlb GLOBAL PROPERTY OSTREL_FOUNDATION_TLB).
set_property(GLOBAL PROPERTY OSTREL_FOUNDATION_TLB ${foundation_tlb})

# ADO's interfaces as mingw-w64's adoint.h declares them. Its coclass lines
# ("#ifdef __cplusplus / Connection; / #endif", six of them) declare nothing
# and are errors for a C++ compiler, so the recordset code includes a copy
# without them: automation/com/adoint_cxx.h under the build tree. The copy
# always takes adoint.h's own declarations (IID__Recordset 00001556-...);
# for targets before Windows 8 adoint.h would switch to adoint_backcompat.h.
#
# adoint_backcompat.h declares the same interfaces under their older IIDs
# (00000556-...), where the sizes, counts and positions (RecordCount,
# AbsolutePosition, MaxRecords, Move, ...) are ADO_LONGPTR: 8 bytes on
# 64-bit Windows, where adoint.h has long. Its copy,
# automation/com/adoint_backcompat_cxx.h, has its include guards renamed and
# its forward declarations spelt out so that it can follow adoint_cxx.h
# inside a namespace of its own (automation/com/recordset_stubs.h).
function(ostrel_ado_header header out guard_suffix)
  find_file(OSTREL_${guard_suffix}_H ${header} REQUIRED)
  file(READ ${OSTREL_${guard_suffix}_H} text)
  string(REGEX REPLACE "\n#ifdef __cplusplus\n  [A-Za-z]+;\n#endif" "" text "${text}")
  string(REPLACE "#if !defined (NTDDI_VERSION) || (NTDDI_VERSION < 0x06020000)" "#if 0" text
                 "${text}")
  if(NOT guard_suffix STREQUAL "ADOINT")
    string(REPLACE "_DEFINED__" "_${guard_suffix}_DEFINED__" text "${text}")
    string(REPLACE "_ADOINT_H_" "_${guard_suffix}_H_" text "${text}")
    string(REPLACE "__ado10_h__" "__${guard_suffix}_ado10_h__" text "${text}")
    # "typedef interface X Y;" would name the global X of adoint_cxx.h from
    # inside the namespace; declare the namespace's own X first.
    string(REGEX REPLACE "typedef interface ([A-Za-z0-9_]+) ([A-Za-z0-9_]+);"
                         "interface \\1; typedef \\1 \\2;" text "${text}")
  endif()
  file(WRITE ${foundation_out}/${out}.new "${text}")
  file(COPY_FILE ${foundation_out}/${out}.new ${foundation_out}/${out} ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSTREL_${guard_suffix}_H})
endfunction()
ostrel_ado_header(adoint.h adoint_cxx.h ADOINT)
ostrel_ado_header(adoint_backcompat.h adoint_backcompat_cxx.h ADOINT_BACKCOMPAT)
