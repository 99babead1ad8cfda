#pragma once

// Fixture of the escape-framed stream decoder tests (KestrelA1StreamDecoder,
// MeridianB2StreamDecoder): a decoder feeding a real TransactionAssembler, prepared for a
// recording with a keeping sink, a status log and a counting stop-capture request.

#include <gtest/gtest.h>

#include <cstdint>

#include "hw/common/TransactionAssembler.h"
#include "tests/hw/common/DecoderTestSupport.h"

namespace decoder_test {

template <class Decoder>
class EscapeStreamDecoderFixture : public testing::Test {
protected:
    EscapeStreamDecoderFixture() {
        assembler.BeginRecording(&sink);
        decoder.PrepareRecording(&sink, &StatusLog::Callback, &status, &stop);
    }

    bool Feed(const Bytes& bytes) {
        return decoder.DecodeTransfer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    // Feeds the bytes, then a record that closes the last one (0xEC 0x80: a record both
    // families ignore), and delivers what is pending.
    void FeedAll(const Bytes& bytes) {
        ASSERT_TRUE(Feed(bytes));
        ASSERT_TRUE(Feed({0xEC, 0x80}));
        assembler.EndRecording();
    }

    KeepingSink sink;
    StatusLog status;
    CountingStopSender stop;
    TransactionAssembler assembler;
    Decoder decoder{assembler};
};

} // namespace decoder_test
