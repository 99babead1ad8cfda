/*
 * Checks that a chain links its sinks in the order they were added, starts and stops them in that
 * order, and hands an element to the first sink only. From there each sink decides whether to pass
 * the element on through next. LoggingSink writes its calls to a log shared by the sinks of one
 * test, and the tests compare that log with the expected sequence.
 */
#include "usbdk/UsbElementSinkChain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usbdk/UsbElementFactory.h"

namespace usbdk {
namespace {

// Logs every call as "<name>.<call>"; at Start it also logs the name of its next member.
class LoggingSink : public ChainableUsbElementSink {
public:
    LoggingSink(std::string name, std::vector<std::string>& log, bool passOn)
        : name_(std::move(name)), log_(log), passOn_(passOn) {}

    void Start() override {
        // Reading the link during Start shows whether linking came first: A must already see B
        // before B has started. A null next casts to null and is logged as such.
        const auto* follower = dynamic_cast<LoggingSink*>(next);
        log_.push_back(name_ + ".Start next=" + (follower ? follower->name_ : "null"));
    }
    void OnElement(UsbElement* element) override {
        log_.push_back(name_ + ".OnElement");
        if (passOn_ && next != nullptr) {
            next->OnElement(element);
        }
    }
    void Stop() override { log_.push_back(name_ + ".Stop"); }

private:
    std::string name_;
    // Held by reference, so the log must outlive the sink; the fixture's log does, as the sinks
    // are locals of the test body.
    std::vector<std::string>& log_;
    bool passOn_;
};

class UsbElementSinkChainTest : public ::testing::Test {
protected:
    // Create returns the element with a count of 1, and TearDown gives that one reference back.
    void SetUp() override { element = GetElementFactory().Create(UsbElementKind::KeepAlive); }
    void TearDown() override { element->Release(); }
    std::vector<std::string> log;
    UsbElement* element = nullptr;
};

TEST_F(UsbElementSinkChainTest, EmptyChainDoesNothing) {
    UsbElementSinkChain chain;
    chain.Start();
    chain.OnElement(element);
    chain.Stop();
    // Still 1, so the chain has kept no reference of its own.
    EXPECT_EQ(element->GetRefCount(), 1);
}

TEST_F(UsbElementSinkChainTest, StartLinksThenStartsInOrder) {
    LoggingSink a("A", log, true);
    LoggingSink b("B", log, true);
    LoggingSink c("C", log, true);
    c.next = &a; // stale link from an earlier use; the chain must end at C
    UsbElementSinkChain chain;
    chain.Add(&a);
    chain.Add(&b);
    chain.Add(&c);
    chain.Start();
    chain.OnElement(element);
    chain.Stop();
    EXPECT_EQ(log, (std::vector<std::string>{"A.Start next=B", "B.Start next=C",
                                             "C.Start next=null", "A.OnElement", "B.OnElement",
                                             "C.OnElement", "A.Stop", "B.Stop", "C.Stop"}));
}

TEST_F(UsbElementSinkChainTest, ElementReachesLaterMembersOnlyWhenPassedOn) {
    LoggingSink a("A", log, false);
    LoggingSink b("B", log, true);
    UsbElementSinkChain chain;
    chain.Add(&a);
    chain.Add(&b);
    chain.Start();
    // Drops the Start entries so that only the element's path is compared.
    log.clear();
    chain.OnElement(element);
    EXPECT_EQ(log, (std::vector<std::string>{"A.OnElement"}));
}

TEST_F(UsbElementSinkChainTest, RestartLinksAgain) {
    LoggingSink a("A", log, true);
    LoggingSink b("B", log, true);
    UsbElementSinkChain chain;
    chain.Add(&a);
    chain.Add(&b);
    chain.Start();
    chain.Stop();
    a.next = nullptr;
    // With these links A would end the chain and B would lead back to A. Start must rewrite both,
    // including the null at the end.
    b.next = &a;
    log.clear();
    chain.Start();
    EXPECT_EQ(log, (std::vector<std::string>{"A.Start next=B", "B.Start next=null"}));
}

} // namespace
} // namespace usbdk
