if(TARGET lattice_capture)
  lattice_bench(bench_capture_writer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CaptureWriterBench.cpp
    DEPS lattice_capture lattice_usbdk)
endif()
