if(TARGET lattice_hw_common)
  lattice_bench(bench_memoryguard SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MemoryGuardBench.cpp
    DEPS lattice_hw_common lattice_platform)
endif()
