if(TARGET lattice_usbdk)
  lattice_bench(bench_usbdk SOURCES UsbdkBench.cpp DEPS lattice_usbdk)
endif()
