# widl, Wine's IDL compiler, for the target's pointer width.
#
# ostrel_widl(<target> IDL <file> BITS <32|64> HEADER <file> IID <file> TLB <file>)
#
# Writes the C/C++ header, the interface identifiers and the type library of
# one IDL file in one run, and adds <target> to build them. BITS chooses
# widl's --win32 or --win64 mode: the type library's SYS_WIN32/SYS_WIN64 and
# its structure layouts, and the standard OLE type library (stdole2.tlb) of
# the same width that our libraries import.
find_program(OSTREL_WIDL NAMES widl i686-w64-mingw32-widl x86_64-w64-mingw32-widl REQUIRED)
# The platform's IDL files (oaidl.idl, ocidl.idl, ...) from Wine's
# development files.
find_path(OSTREL_WIDL_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)

function(ostrel_widl target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "IDL;BITS;HEADER;IID;TLB" "")
  if(arg_BITS STREQUAL "32")
    set(windows_dir i386-windows)
    set(lib_dirs /usr/lib/i386-linux-gnu/wine /usr/lib/wine /usr/lib32/wine)
  elseif(arg_BITS STREQUAL "64")
    set(windows_dir x86_64-windows)
    set(lib_dirs /usr/lib/x86_64-linux-gnu/wine /usr/lib64/wine /usr/lib/wine)
  else()
    message(FATAL_ERROR "ostrel_widl: BITS is 32 or 64, not '${arg_BITS}'")
  endif()
  list(TRANSFORM lib_dirs APPEND /${windows_dir})
  find_path(OSTREL_WIDL_STDOLE_DIR_${arg_BITS} stdole2.tlb PATHS ${lib_dirs} NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(outputs ${arg_HEADER} ${arg_IID} ${arg_TLB})
  set(dirs)
  foreach(file ${outputs})
    get_filename_component(dir ${file} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  file(MAKE_DIRECTORY ${dirs})
  get_filename_component(name ${arg_IDL} NAME)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${OSTREL_WIDL} --win${arg_BITS} -I${OSTREL_WIDL_IDL_DIR}
            -L${OSTREL_WIDL_STDOLE_DIR_${arg_BITS}} -h -H ${arg_HEADER} -u -U ${arg_IID} -t -T
            ${arg_TLB} ${arg_IDL}
    DEPENDS ${arg_IDL}
    COMMENT "widl (${arg_BITS}-bit): ${name}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()
