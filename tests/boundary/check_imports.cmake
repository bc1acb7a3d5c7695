# Fails when a DLL is not a Windows DLL of the build's width, or imports
# anything but system DLLs: the C++ runtime, GCC's runtime and the POSIX
# threads library must be linked in, and nothing may need a DLL beside it.
# Usage: cmake -DOBJDUMP=<objdump> -DDLL=<file> -DBITS=<32|64> -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

# The optional header's magic: 010b is PE32 (i386), 020b PE32+ (x86-64).
if(BITS STREQUAL "64")
  set(format pei-x86-64)
  set(magic "020b")
else()
  set(format pei-i386)
  set(magic "010b")
endif()
if(NOT dump MATCHES "file format ${format}\n")
  string(REGEX MATCH "file format [^\n]*" got "${dump}")
  message(FATAL_ERROR "${DLL}: ${got}, expected ${format}")
endif()
if(NOT dump MATCHES "\nMagic[ \t]+${magic}[ \t]")
  string(REGEX MATCH "Magic[^\n]*" got "${dump}")
  message(FATAL_ERROR "${DLL}: ${got}, expected ${magic}")
endif()
message(STATUS "${DLL}: ${format}, magic ${magic}")

# Windows' own DLLs, as the linker names them.
set(system kernel32 advapi32 ole32 oleaut32 msvcrt ucrtbase user32 gdi32 shell32 shlwapi rpcrt4
           version ws2_32 bcrypt crypt32 secur32 uuid)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${DLL}: no imports found")
endif()
message(STATUS "${DLL}: ${imports}")
foreach(line ${imports})
  string(TOLOWER "${line}" lower)
  string(REGEX REPLACE "^dll name: ([^ \t]+)\\.dll[ \t]*$" "\\1" name "${lower}")
  if(NOT name IN_LIST system AND NOT name MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${DLL} depends on a DLL that is not part of Windows: ${line}")
  endif()
endforeach()
