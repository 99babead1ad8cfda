// Replays the capture writer fuzz target's seed corpus (and the inputs kept from earlier
// failures), so that ordinary builds check the same invariants.
#include "fuzz/CaptureWriterFuzzInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(CaptureWriterCorpusReplayTest, EverySeedReadsBackAsWritten) {
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LATTICE_WRITER_CORPUS_DIR)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
        EXPECT_EQ(RunCaptureWriterInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size()),
                  "")
            << entry.path();
        ++inputs;
    }
    EXPECT_GT(inputs, 0u) << "no corpus in " << LATTICE_WRITER_CORPUS_DIR;
}

} // namespace
