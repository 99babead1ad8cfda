if(TARGET lattice_hw_common)
  lattice_bench(bench_assembler SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AssemblerBench.cpp
    DEPS lattice_hw_common)
endif()
