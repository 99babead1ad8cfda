if(TARGET lattice_sim)
  lattice_bench(bench_sim SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SimDataInBench.cpp
    DEPS lattice_sim lattice_platform)
endif()
