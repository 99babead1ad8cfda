if(TARGET lattice_decomposer)
  lattice_fuzzer(fuzz_device_filter SOURCES DeviceFilterFuzzer.cpp DEPS lattice_decomposer)
endif()
