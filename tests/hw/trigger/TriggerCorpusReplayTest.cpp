// Replays the fuzz target's seed corpus (and the inputs kept from earlier crashes) so that
// ordinary builds check them too.
#include "fuzz/TriggerFileFuzzInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(TriggerCorpusReplayTest, EveryInputKeepsTheRecordInvariants) {
    const std::filesystem::path corpus = LATTICE_TRIGGER_CORPUS_DIR;
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
        EXPECT_EQ(
            RunTriggerFileInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            "")
            << entry.path();
        ++inputs;
    }
    EXPECT_GT(inputs, 0u) << "no corpus in " << corpus;
}

} // namespace
