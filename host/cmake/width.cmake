# Display widths: from a table generated from ICU's character properties, on
# every platform (the host itself links no ICU: on Linux ICU lives inside the
# automation layer's library). The generator is built with ICU where the
# build has it; a test checks that the table in the tree is what it writes.
target_sources(ostrel_standins PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/width/table.cpp)
if(OSTREL_BACKEND STREQUAL "portable")
  find_package(ICU REQUIRED COMPONENTS uc)
  add_executable(width_table_generator ${CMAKE_CURRENT_SOURCE_DIR}/width/generate.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/width/icu.cpp)
  target_link_libraries(width_table_generator PRIVATE ostrel_warnings ICU::uc)
  target_include_directories(width_table_generator PRIVATE ${PROJECT_SOURCE_DIR})
endif()
