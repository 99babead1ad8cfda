if(TARGET lattice_capture AND TARGET lattice_sim AND TARGET lattice_decomposer)
  lattice_bench(bench_capture SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CaptureReaderBench.cpp
    DEPS lattice_capture lattice_sim lattice_hw_common lattice_decomposer)
endif()
