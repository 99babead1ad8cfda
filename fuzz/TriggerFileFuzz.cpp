// libFuzzer target: arbitrary bytes as a trigger configuration file.
#include "fuzz/TriggerFileFuzzInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = RunTriggerFileInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "trigger record invariant broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
