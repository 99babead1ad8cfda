if(TARGET lattice_hw_kestrel AND TARGET lattice_hw_meridian)
  lattice_fuzzer(fuzz_capture_streams SOURCES CaptureStreamFuzzer.cpp
    DEPS lattice_hw_kestrel lattice_hw_meridian lattice_hw_common)
endif()
if(TARGET lattice_hw_kestrel AND TARGET lattice_hw_meridian AND TARGET lattice_decomposer)
  lattice_fuzzer(fuzz_decomposed_streams SOURCES DecomposedStreamFuzzer.cpp
    DEPS lattice_hw_kestrel lattice_hw_meridian lattice_hw_common lattice_decomposer)
endif()
