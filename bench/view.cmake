if(TARGET lattice_app)
  lattice_bench(bench_view SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ViewBench.cpp DEPS lattice_app)
endif()
