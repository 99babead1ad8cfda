if(TARGET lattice_tools AND TARGET lattice_sim)
  lattice_bench(bench_tools SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CaptureStatsBench.cpp
    DEPS lattice_tools lattice_sim)
endif()
