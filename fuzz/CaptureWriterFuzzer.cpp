// libFuzzer target: arbitrary bytes as a stream of elements saved by the capture writer and
// read back by the capture reader.
#include "fuzz/CaptureWriterFuzzInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = RunCaptureWriterInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "capture writer invariant broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
