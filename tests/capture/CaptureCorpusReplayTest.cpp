// Replays the capture reader fuzz target's seed corpus (and the inputs kept from earlier
// crashes), and the shared real captures, so that ordinary builds check the same invariants.
#include "fuzz/CaptureReaderFuzzInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::size_t ReplayFolder(const std::filesystem::path& folder) {
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("LICENSE") ||
            entry.path().extension() == ".md") {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
        EXPECT_EQ(RunCaptureReaderInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size()),
                  "")
            << entry.path();
        ++inputs;
    }
    return inputs;
}

TEST(CaptureCorpusReplayTest, EverySeedKeepsTheReaderInvariants) {
    EXPECT_GT(ReplayFolder(LATTICE_CAPTURE_CORPUS_DIR), 0u)
        << "no corpus in " << LATTICE_CAPTURE_CORPUS_DIR;
}

TEST(CaptureCorpusReplayTest, EverySharedCaptureKeepsTheReaderInvariants) {
    if (!std::filesystem::is_directory(LATTICE_CAPTURES_DIR)) {
        GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
    }
    EXPECT_GT(ReplayFolder(LATTICE_CAPTURES_DIR), 0u);
}

} // namespace
