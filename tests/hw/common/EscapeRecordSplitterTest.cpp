#include "hw/common/EscapeRecordSplitter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stray bytes, a record with a doubled escape in its body, an empty-bodied record, and a
// record that only the final header closes.
const Bytes Stream = {0x11, 0xEC, 0x02, 0xEC, 0xEC, 0x33, 0xEC,
                      0x40, 0xEC, 0x05, 0xEC, 0xEC, 0xEC, 0x80};
const std::vector<Bytes> Records = {{0x11}, {0x02, 0xEC, 0x33}, {0x40}, {0x05, 0xEC}};

TEST(EscapeRecordSplitter, EveryCutIntoTwoTransfersGivesTheSameRecords) {
    for (std::size_t cut = 0; cut <= Stream.size(); ++cut) {
        EscapeRecordSplitter splitter(16);
        std::vector<Bytes> seen;
        auto keep = [&](const std::uint8_t* record, std::size_t size) {
            seen.emplace_back(record, record + size);
            return true;
        };
        ASSERT_TRUE(splitter.Feed(Stream.data(), static_cast<std::uint32_t>(cut), keep));
        ASSERT_TRUE(splitter.Feed(Stream.data() + cut,
                                  static_cast<std::uint32_t>(Stream.size() - cut), keep));
        EXPECT_EQ(seen, Records) << "cut at " << cut;
    }
}

TEST(EscapeRecordSplitter, HandlerStopsTheTransferAndResetStartsAfresh) {
    EscapeRecordSplitter splitter(16);
    std::vector<Bytes> seen;
    auto stopAtEvent = [&](const std::uint8_t* record, std::size_t size) {
        seen.emplace_back(record, record + size);
        return record[0] != 0x40;
    };
    EXPECT_FALSE(
        splitter.Feed(Stream.data(), static_cast<std::uint32_t>(Stream.size()), stopAtEvent));
    EXPECT_EQ(seen, (std::vector<Bytes>{{0x11}, {0x02, 0xEC, 0x33}, {0x40}}));

    // A pending escape and a partial record from before Reset do not leak into the next stream.
    const Bytes cutOff = {0xEC, 0x07, 0x01, 0xEC};
    splitter.Reset();
    ASSERT_TRUE(splitter.Feed(cutOff.data(), 4, stopAtEvent));
    splitter.Reset();
    seen.clear();
    const Bytes next = {0x22, 0xEC, 0x80};
    ASSERT_TRUE(splitter.Feed(next.data(), 3, stopAtEvent));
    EXPECT_EQ(seen, (std::vector<Bytes>{{0x22}}));
}

} // namespace
