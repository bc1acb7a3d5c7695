# Wine tests of Ostrel.dll and OstrelHost.dll.

# Both DLLs are of the build's width (PE32 for i386, PE32+ for x86-64) and
# stand alone (checked natively on the files).
foreach(dll Ostrel OstrelHost)
  add_test(NAME boundary_${dll}_imports_system_dlls_only
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:${dll}>
                   -DBITS=${OSTREL_TARGET_BITS} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.cmake)
endforeach()

# regsvr32 writes and removes exactly the keys of the registration.
add_test(NAME boundary_regsvr32
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/regsvr32_test.sh ${CMAKE_BINARY_DIR}/wine-test.sh
                 $<TARGET_FILE:Ostrel>)
set_tests_properties(boundary_regsvr32 PROPERTIES FIXTURES_REQUIRED wine
                                                  RESOURCE_LOCK wine_registry TIMEOUT 300)

# Each DLL's registration writes exactly the entries in its checked-in list
# and its unregistration removes them all. A 64-bit DLL's list has its own
# file: the type library's entry is win64, and in a 64-bit prefix Wine's
# type library registration also writes the interfaces and the library into
# the 32-bit view (Wow6432Node).
set(keys_suffix)
if(OSTREL_TARGET_BITS EQUAL 64)
  set(keys_suffix _x64)
endif()
foreach(dll Ostrel OstrelHost)
  add_test(NAME boundary_${dll}_registry_entries
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/registry_keys.sh ${CMAKE_BINARY_DIR}/wine-test.sh
                   $<TARGET_FILE:${dll}> ${CMAKE_CURRENT_SOURCE_DIR}/${dll}_keys${keys_suffix}.txt)
  set_tests_properties(boundary_${dll}_registry_entries
                       PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine_registry TIMEOUT 300)
endforeach()

# The C++ client of the real DLL, next to it so that it finds it.
ostrel_add_suite(boundary_dll_tests dll_client_test.cpp)
target_link_libraries(boundary_dll_tests PRIVATE ostrel_idl ostrel_testhost ostrel_standins version)
target_compile_definitions(boundary_dll_tests PRIVATE OSTREL_BUILT_TYPELIB="Z:${OSTREL_TYPELIB}")
set_target_properties(boundary_dll_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(boundary_dll_tests Ostrel)

# Show's argument reading on its own, over every form of call.
ostrel_add_suite(boundary_args_tests dispatch_args_test.cpp)
target_link_libraries(boundary_args_tests PRIVATE ostrel_com_boundary)

# Apartment threads that keep host objects in the DLL's per-thread state,
# their ends, and freeing unused libraries; its own process, next to the DLL.
ostrel_add_suite(boundary_thread_tests thread_unload_test.cpp)
target_link_libraries(boundary_thread_tests PRIVATE ostrel_idl ostrel_standins)
set_target_properties(boundary_thread_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                       ${CMAKE_BINARY_DIR}/bin)
add_dependencies(boundary_thread_tests Ostrel)

# Many rounds of use and CoFreeUnusedLibraries in one process.
ostrel_add_suite(boundary_unload_tests unload_cycles_test.cpp)
target_link_libraries(boundary_unload_tests PRIVATE ostrel_idl)
set_target_properties(boundary_unload_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                       ${CMAKE_BINARY_DIR}/bin)
add_dependencies(boundary_unload_tests Ostrel)
