if(TARGET lattice_hw_common)
  lattice_fuzzer(fuzz_assembler_stream SOURCES TransactionAssemblerFuzzer.cpp DEPS lattice_hw_common)
endif()
