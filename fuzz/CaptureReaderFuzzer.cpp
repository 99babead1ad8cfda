// libFuzzer target: arbitrary bytes as a pcap or pcapng capture file.
#include "fuzz/CaptureReaderFuzzInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = RunCaptureReaderInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "capture reader invariant broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
