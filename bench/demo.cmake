if(TARGET lattice_demo AND TARGET lattice_decomposer)
  lattice_bench(bench_demo SOURCES DemoBench.cpp
    DEPS lattice_demo lattice_decomposer lattice_usbdk lattice_platform)
endif()
