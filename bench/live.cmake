if(TARGET lattice_hw_meridian AND TARGET lattice_sim AND TARGET lattice_decomposer)
  lattice_bench(bench_live SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LiveRecordingBench.cpp
    DEPS lattice_hw_meridian lattice_hw_common lattice_sim lattice_decomposer lattice_platform)
endif()
