# What a user hands the program: the --unit argument and the settings file.
if(TARGET lattice_sim)
  lattice_fuzzer(fuzz_unit_option SOURCES UnitOptionFuzzer.cpp DEPS lattice_sim)
endif()
if(TARGET lattice_platform)
  lattice_fuzzer(fuzz_settings_text SOURCES SettingsTextFuzzer.cpp DEPS lattice_platform)
endif()
