# Helpers shared by every folder's CMakeLists.txt.

# lattice_library(<name> SOURCES ... [DEPS ...])
# Defines library lattice_<name>; headers are included as "folder/Header.h" from the repo root.
function(lattice_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(lattice_${name} STATIC ${ARG_SOURCES})
  target_include_directories(lattice_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(lattice_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# lattice_test(<name> SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest executable, every test case registered with CTest.
# Label "threaded" marks the tests that also run under ThreadSanitizer.
function(lattice_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
