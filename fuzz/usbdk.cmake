if(TARGET lattice_usbdk)
  lattice_fuzzer(fuzz_usbdk_packet SOURCES UsbPacketFuzzer.cpp DEPS lattice_usbdk)
endif()
