if(TARGET lattice_sim AND TARGET lattice_hw_kestrel AND TARGET lattice_hw_meridian AND TARGET lattice_decomposer)
  lattice_bench(bench_streams SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StreamDecoderBench.cpp
    DEPS lattice_sim lattice_hw_kestrel lattice_hw_meridian lattice_hw_common lattice_decomposer)
endif()
