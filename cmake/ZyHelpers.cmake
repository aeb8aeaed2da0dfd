# One function adds a library from its folder, one adds that library's tests.
include_guard(GLOBAL)

# zy_add_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# Every .cpp of the calling folder (not its tests/) goes into a static library whose folder is
# exported, so its users include its headers by name alone.
function(zy_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_definitions(${name} PRIVATE ZY_SOURCE_ROOT="${CMAKE_SOURCE_DIR}/")
endfunction()

# zy_add_tests(<library> [DEPS <targets>...])
# The folder's tests/*.cpp become one GoogleTest executable, <library>_tests, whose cases CTest
# runs one process each; the shared test main gives every process its own HOME, XDG_* and TMPDIR.
function(zy_add_tests lib)
  if(NOT ZY_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" exe ${lib})
  set(exe ${exe}_tests)
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${lib} zytestmain ${ARG_DEPS})
  target_compile_definitions(${exe} PRIVATE
    ZY_SOURCE_ROOT="${CMAKE_SOURCE_DIR}/"
    ZY_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data/"
    ZY_APP_DATA_DIR="${ZY_APP_DATA_DIR}/")
  gtest_discover_tests(${exe}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
