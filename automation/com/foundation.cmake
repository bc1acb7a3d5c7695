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
# for targets before Windows 8 adoint.h would switch to adoint_backcompat.h,
# whose 32-bit vtables are the same under the older IIDs (00000556-...), and
# the recordset code accepts both.
find_file(OSTREL_ADOINT_H adoint.h REQUIRED)
file(READ ${OSTREL_ADOINT_H} adoint_text)
string(REGEX REPLACE "\n#ifdef __cplusplus\n  [A-Za-z]+;\n#endif" "" adoint_text "${adoint_text}")
string(REPLACE "#if !defined (NTDDI_VERSION) || (NTDDI_VERSION < 0x06020000)" "#if 0" adoint_text
               "${adoint_text}")
file(WRITE ${foundation_out}/adoint_cxx.h.new "${adoint_text}")
file(COPY_FILE ${foundation_out}/adoint_cxx.h.new ${foundation_out}/adoint_cxx.h ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSTREL_ADOINT_H})
