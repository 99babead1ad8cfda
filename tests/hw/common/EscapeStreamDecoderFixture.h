#pragma once

// Fixture of the escape-framed stream decoder tests (KestrelA1StreamDecoder,
// MeridianB2StreamDecoder): a decoder feeding a real TransactionAssembler, prepared for a
// recording with a keeping sink, a status log and a counting stop-capture request.

#include <gtest/gtest.h>

#include <cstddef>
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
    // Decodes stream with a fresh decoder and assembler into cutSink, without status callback or
    // stop request: the bytes before cut, an empty transfer, the rest, then the closing record.
    static void DecodeCut(const Bytes& stream, std::size_t cut, KeepingSink& cutSink) {
        TransactionAssembler cutAssembler;
        cutAssembler.BeginRecording(&cutSink);
        Decoder cutDecoder(cutAssembler);
        cutDecoder.PrepareRecording(&cutSink, nullptr, nullptr, nullptr);
        ASSERT_TRUE(cutDecoder.DecodeTransfer(stream.data(), static_cast<std::uint32_t>(cut)));
        ASSERT_TRUE(cutDecoder.DecodeTransfer(stream.data(), 0));
        ASSERT_TRUE(cutDecoder.DecodeTransfer(stream.data() + cut,
                                              static_cast<std::uint32_t>(stream.size() - cut)));
        ASSERT_TRUE(cutDecoder.DecodeTransfer(Bytes{0xEC, 0x80}.data(), 2));
        cutAssembler.EndRecording();
    }

    KeepingSink sink;
    StatusLog status;
    CountingStopSender stop;
    TransactionAssembler assembler;
    Decoder decoder{assembler};
};

} // namespace decoder_test
