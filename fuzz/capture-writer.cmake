if(TARGET lattice_capture)
  lattice_fuzzer(fuzz_capture_writer
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CaptureWriterFuzzer.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/CaptureWriterFuzzInput.cpp
    DEPS lattice_capture)
  target_include_directories(fuzz_capture_writer PRIVATE ${PROJECT_SOURCE_DIR})
endif()
