if(TARGET lattice_app_core)
  lattice_fuzzer(fuzz_command_line SOURCES CommandLineFuzzer.cpp DEPS lattice_app_core)
endif()
