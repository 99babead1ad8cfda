if(TARGET lattice_tools)
  lattice_fuzzer(fuzz_tool_arguments SOURCES ToolArgumentsFuzzer.cpp DEPS lattice_tools)
endif()
