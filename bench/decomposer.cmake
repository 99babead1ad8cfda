if(TARGET lattice_decomposer)
  lattice_bench(bench_decomposer SOURCES DecomposerBench.cpp DEPS lattice_decomposer lattice_usbdk)
endif()
