if(TARGET lattice_hw_meridian AND TARGET lattice_sim AND TARGET lattice_capture)
  lattice_bench(bench_meridian SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MeridianBench.cpp
    DEPS lattice_hw_meridian lattice_hw_common lattice_sim lattice_platform lattice_capture)
endif()
