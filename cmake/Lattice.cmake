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
  # An empty LABELS value would swallow the next property name, so add it only when given.
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
endfunction()

# lattice_folder_library(<name> [DEPS ...])
# Library lattice_<name> from every .cpp in the current folder (folders several people add to).
# Dependencies that are not targets yet are skipped, so a folder builds before its peers land.
function(lattice_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(deps "")
  foreach(d ${ARG_DEPS})
    if(TARGET ${d})
      list(APPEND deps ${d})
    endif()
  endforeach()
  lattice_library(${name} SOURCES ${sources} DEPS ${deps})
endfunction()

# lattice_test_folder(<prefix> [DEPS ...])
# One test executable <prefix>_<File> per *Test.cpp in the current folder; a file whose name
# contains "Threaded" gets the label "threaded". Dependencies that are not targets are skipped.
function(lattice_test_folder prefix)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(deps "")
  foreach(d ${ARG_DEPS})
    if(TARGET ${d})
      list(APPEND deps ${d})
    endif()
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    set(labels "")
    if(base MATCHES "Threaded")
      set(labels threaded)
    endif()
    lattice_test(${prefix}_${base} SOURCES ${t} DEPS ${deps} LABELS ${labels})
  endforeach()
endfunction()
