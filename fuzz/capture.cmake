if(TARGET lattice_capture)
  lattice_fuzzer(fuzz_capture_reader
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CaptureReaderFuzzer.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/CaptureReaderFuzzInput.cpp
    DEPS lattice_capture)
  target_include_directories(fuzz_capture_reader PRIVATE ${PROJECT_SOURCE_DIR})
endif()
