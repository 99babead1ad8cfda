if(TARGET lattice_hw_kestrel AND TARGET lattice_sim)
  lattice_bench(bench_acquisition SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AcquisitionBench.cpp
    DEPS lattice_hw_kestrel lattice_hw_common lattice_sim lattice_platform)
endif()
