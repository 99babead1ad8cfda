if(TARGET lattice_hw_kestrel AND TARGET lattice_hw_meridian)
  lattice_fuzzer(fuzz_capture_streams SOURCES CaptureStreamFuzzer.cpp
    DEPS lattice_hw_kestrel lattice_hw_meridian lattice_hw_common)
endif()
