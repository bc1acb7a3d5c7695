# Display widths: from ICU's character properties where the build links ICU
# (Linux), from a table generated from the same properties where it does not
# (the Windows build). The generator is built with ICU; a test checks that
# the table in the tree is what it writes.
if(OSTREL_BACKEND STREQUAL "portable")
  find_package(ICU REQUIRED COMPONENTS uc)
  target_sources(ostrel_standins PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/width/icu.cpp)
  target_link_libraries(ostrel_standins PRIVATE ICU::uc)
  add_executable(width_table_generator ${CMAKE_CURRENT_SOURCE_DIR}/width/generate.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/width/icu.cpp)
  target_link_libraries(width_table_generator PRIVATE ostrel_warnings ICU::uc)
  target_include_directories(width_table_generator PRIVATE ${PROJECT_SOURCE_DIR})
  # The table as the Windows build reads it, for the comparison test.
  add_library(ostrel_width_table STATIC ${CMAKE_CURRENT_SOURCE_DIR}/width/table.cpp)
  target_link_libraries(ostrel_width_table PRIVATE ostrel_warnings)
  target_include_directories(ostrel_width_table PUBLIC ${PROJECT_SOURCE_DIR})
else()
  target_sources(ostrel_standins PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/width/table.cpp)
endif()
