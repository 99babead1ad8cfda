if(TARGET lattice_hw_trigger)
  lattice_fuzzer(fuzz_trigger
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TriggerFileFuzz.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/TriggerFileFuzzInput.cpp
    DEPS lattice_hw_trigger)
  target_include_directories(fuzz_trigger PRIVATE ${PROJECT_SOURCE_DIR})
endif()
