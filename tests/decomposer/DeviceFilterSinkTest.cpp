// The device filter in front of the frame decomposer, its ADDRESS[.ENDPOINT] syntax and its
// statistics of the addresses seen.

#include "decomposer/DeviceFilterSink.h"
#include "decomposer/DeviceFilter.h"
#include "tests/decomposer/DecomposerTestSupport.h"
#include "usbdk/UsbElementSinkChain.h"
#include "usbdk/UsbPid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace decomposertest;
namespace Pid = usbdk::Pid;

struct ParseCase {
    const char* text;
    bool valid;
    int address;
    int endpoint; // -1: none
};

TEST(DeviceFilter, ParsesAddressAndEndpointAndRefusesEverythingElse) {
    const ParseCase cases[] = {
        {"0", true, 0, -1},    {"3", true, 3, -1},     {"127", true, 127, -1},
        {"3.0", true, 3, 0},   {"3.15", true, 3, 15},  {"007.01", true, 7, 1},
        {"", false, 0, 0},     {"128", false, 0, 0},   {"-1", false, 0, 0},
        {"+3", false, 0, 0},   {" 3", false, 0, 0},    {"3 ", false, 0, 0},
        {"3.", false, 0, 0},   {".1", false, 0, 0},    {"3.16", false, 0, 0},
        {"0x3", false, 0, 0},  {"3.1.2", false, 0, 0}, {"abc", false, 0, 0},
        {"1e2", false, 0, 0},  {"3,1", false, 0, 0},   {"99999999999999999999", false, 0, 0},
        {"0003", false, 0, 0}, {"3.-1", false, 0, 0},  {"\xEF\xBC\x93", false, 0, 0},
        {"3\n", false, 0, 0},  {"3.1x", false, 0, 0},
    };
    for (const ParseCase& c : cases) {
        std::string error;
        const auto filter = DeviceFilter::Parse(c.text, &error);
        ASSERT_EQ(filter.has_value(), c.valid) << '"' << c.text << '"';
        if (!c.valid) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(filter->address, c.address) << c.text;
        EXPECT_EQ(filter->endpoint.has_value(), c.endpoint >= 0) << c.text;
        if (c.endpoint >= 0) {
            EXPECT_EQ(*filter->endpoint, c.endpoint) << c.text;
        }
        EXPECT_EQ(DeviceFilter::Parse(filter->ToString()), filter) << c.text;
    }
    EXPECT_EQ((DeviceFilter{5, 2}.ToString()), "5.2");
    EXPECT_EQ((DeviceFilter{5, std::nullopt}.ToString()), "5");
}

// A transaction of `address`.`endpoint` at full speed: token (3 bytes), DATA0 with `payload`
// bytes, ACK, starting at cell `cell` of a 1 ms frame.
ElementPtr<usbdk::UsbTransactionElement> DeviceTransaction(std::uint8_t pid, std::uint8_t address,
                                                           std::uint8_t endpoint, double cell,
                                                           std::uint32_t payload = 0) {
    const double t = AtCell(cell);
    return Transaction(
        usbdk::UsbPacket(usbdk::MakeTokenPacket(pid, address, endpoint), t, usbdk::UsbSpeed::Full),
        payload > 0 ? Packet(Pid::Data0, payload + 3, t + AtCell(20)) : usbdk::UsbPacket(),
        Packet(Pid::Ack, 1, t + AtCell(20 + (payload + 4) * 5)));
}

class DeviceFilterSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        chain.Add(&filter);
        chain.Add(&decomposer);
        chain.Start();
    }
    void Feed(usbdk::UsbElement* element) { chain.OnElement(element); }
    // A mixed stream: device 3 IN at cells 0..19 (token), device 5 OUT at cells 1000..1019,
    // device 3 endpoint 2 OUT at cells 2000..2019; tokens and handshakes only.
    void FeedMixedStream() {
        Feed(DeviceTransaction(Pid::In, 3, 1, 0).get());
        Feed(DeviceTransaction(Pid::Out, 5, 1, 1000).get());
        Feed(DeviceTransaction(Pid::Out, 3, 2, 2000).get());
    }
    UsbFrameDecomposer decomposer;
    DeviceFilterSink filter;
    usbdk::UsbElementSinkChain chain;
};

TEST_F(DeviceFilterSinkTest, WithAFilterOnlyThatDevicesTransactionsAreMarked) {
    struct Case {
        const char* filter; // "" none
        bool device3In, device5Out, device3Out;
    };
    for (const Case& c : {Case{"", true, true, true}, Case{"3", true, false, true},
                          Case{"5", false, true, false}, Case{"3.2", false, false, true},
                          Case{"3.1", true, false, false}, Case{"9", false, false, false}}) {
        decomposer.Start();
        filter.SetFilter(c.filter[0] == '\0' ? std::nullopt : DeviceFilter::Parse(c.filter));
        FeedMixedStream();
        const Snapshot s = Copy(decomposer);
        EXPECT_EQ(s.in[0], c.device3In ? 10 : 0) << c.filter;
        EXPECT_EQ(s.in[19], c.device3In ? 10 : 0) << c.filter;
        EXPECT_EQ(s.out[1000], c.device5Out ? 10 : 0) << c.filter;
        EXPECT_EQ(s.out[2019], c.device3Out ? 10 : 0) << c.filter;
        EXPECT_EQ(s.out[999], 0) << c.filter;
        EXPECT_EQ(s.in[20], 0) << c.filter;
    }
}

TEST_F(DeviceFilterSinkTest, FrameStartsAndResetsPassWhateverTheFilter) {
    filter.SetFilter(DeviceFilter{3, std::nullopt});
    // A SOF half a frame in: device 3's token at that time lands on cell 0.
    auto sof = Make<usbdk::UsbStartOfFrameElement>(usbdk::UsbElementKind::StartOfFrame);
    sof->packet = Packet(Pid::Sof, 3, 0.0005);
    Feed(sof.get());
    EXPECT_EQ(decomposer.GetFrameStart(), 0.0005);
    Feed(DeviceTransaction(Pid::In, 3, 1, 3750).get());
    EXPECT_EQ(Copy(decomposer).in[0], 10);

    auto keepAlive = Make<usbdk::UsbKeepAliveElement>(usbdk::UsbElementKind::KeepAlive);
    keepAlive->time = 0.25;
    Feed(keepAlive.get());
    EXPECT_EQ(decomposer.GetFrameStart(), 0.25);

    auto reset = Make<usbdk::UsbResetElement>(usbdk::UsbElementKind::Reset);
    reset->time = 0.3;
    Feed(reset.get());
    EXPECT_EQ(Copy(decomposer).in[0], 0);
    EXPECT_EQ(decomposer.GetFrameStart(), 0.0);
}

TEST_F(DeviceFilterSinkTest, ClearingTheFilterMarksEveryDeviceAgain) {
    filter.SetFilter(DeviceFilter{3, std::nullopt});
    FeedMixedStream();
    EXPECT_EQ(Copy(decomposer).out[1000], 0);
    filter.SetFilter(std::nullopt);
    EXPECT_FALSE(filter.GetFilter().has_value());
    FeedMixedStream();
    const Snapshot s = Copy(decomposer);
    EXPECT_EQ(s.out[1000], 10);
    EXPECT_EQ(s.in[0], 20); // device 3 marked both times
}

TEST_F(DeviceFilterSinkTest, TransactionsThatNameNoDeviceAreLeftOutByAFilter) {
    // A transaction whose token is missing, and a split transaction to device 3.
    auto noToken = Transaction(usbdk::UsbPacket(), Packet(Pid::Data0, 3, AtCell(500)),
                               Packet(Pid::Ack, 1, AtCell(540)));
    auto split = Make<usbdk::UsbSplitTransactionElement>(usbdk::UsbElementKind::SplitTransaction);
    split->split = Packet(0x78, 4, AtCell(3000));
    split->token = usbdk::UsbPacket(usbdk::MakeTokenPacket(Pid::In, 3, 1), AtCell(3030),
                                    usbdk::UsbSpeed::Full);
    split->handshake = Packet(Pid::Nak, 1, AtCell(3060));
    filter.SetFilter(DeviceFilter{3, std::nullopt});
    Feed(noToken.get());
    Feed(split.get());
    Snapshot s = Copy(decomposer);
    EXPECT_EQ(s.out[500], 0);
    EXPECT_EQ(s.nak[3000], 10); // the split packet goes with its transaction
    EXPECT_EQ(s.nak[3030], 10);

    filter.SetFilter(std::nullopt);
    Feed(noToken.get());
    EXPECT_EQ(Copy(decomposer).out[500], 10);
}

TEST_F(DeviceFilterSinkTest, CountsEachAddressesShareOfTheLastSecond) {
    EXPECT_TRUE(filter.Seen().empty());
    // Second 0: 1000 transactions of device 3 with 64-byte payloads (3 + 67 + 1 bytes, plus one
    // byte each: 74 byte times of 2/3 us = 49.33 us each) and 100 of device 5 without data
    // (token and ACK: 4 + 2 = 6 byte times, 4 us each).
    for (int i = 0; i < 1000; ++i) {
        auto t = DeviceTransaction(Pid::In, 3, 1, 0, 64);
        const double at = i * 0.001;
        t->token.time = at;
        Feed(t.get());
    }
    for (int i = 0; i < 100; ++i) {
        auto t = DeviceTransaction(Pid::Out, 5, 2, 0);
        t->token.time = i * 0.001 + 0.0005;
        Feed(t.get());
    }
    // Without a later second, the last whole second is not known yet.
    auto seen = filter.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].busShare, 0.0);

    // The first transaction of second 1 closes second 0. A filter does not change the counts.
    filter.SetFilter(DeviceFilter{5, std::nullopt});
    auto later = DeviceTransaction(Pid::In, 7, 0, 0);
    later->token.time = 1.2;
    Feed(later.get());
    seen = filter.Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].address, 3);
    EXPECT_EQ(seen[0].endpoints, 1u << 1);
    EXPECT_NEAR(seen[0].busShare, 1000 * 74 * (2.0 / 3.0) * 1e-6, 1e-9);
    EXPECT_EQ(seen[1].address, 5);
    EXPECT_EQ(seen[1].endpoints, 1u << 2);
    EXPECT_NEAR(seen[1].busShare, 100 * 6 * (2.0 / 3.0) * 1e-6, 1e-9);
    EXPECT_EQ(seen[2].address, 7);
    EXPECT_EQ(seen[2].busShare, 0.0);

    // Two seconds later, second 0 is gone; a new recording starts the statistics again.
    later->token.time = 3.5;
    Feed(later.get());
    EXPECT_EQ(filter.Seen()[0].busShare, 0.0);
    chain.Start();
    EXPECT_TRUE(filter.Seen().empty());
    EXPECT_EQ(filter.GetFilter(), (DeviceFilter{5, std::nullopt})); // the filter stays
}

TEST_F(DeviceFilterSinkTest, TimesOutsideAnyRecordingCountNoSecondButStillMark) {
    auto t = DeviceTransaction(Pid::In, 3, 1, 0);
    for (const double time : {usbdk::UnsetTime, -1e300, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
        t->token.time = time;
        Feed(t.get());
    }
    const auto seen = filter.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].busShare, 0.0);
}

} // namespace
