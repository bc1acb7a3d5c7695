# Fails when a DLL imports anything but system DLLs: the C++ runtime, GCC's
# runtime and the POSIX threads library must be linked in.
# Usage: cmake -DOBJDUMP=<objdump> -DDLL=<file> -P check_imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${DLL}: no imports found")
endif()
message(STATUS "${DLL}: ${imports}")
foreach(line ${imports})
  string(TOLOWER "${line}" lower)
  if(lower MATCHES "libstdc|libgcc|winpthread|libc\\+\\+|libssp")
    message(FATAL_ERROR "${DLL} depends on a runtime DLL: ${line}")
  endif()
endforeach()
