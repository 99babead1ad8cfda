/*
 * Checks a reference count that starts at 0 and destroys its object when Release takes it from 1
 * to 0. Tracked reports its destruction in an int that outlives it, so the tests can look once the
 * object is gone.
 */
#include "usbdk/RefCount.h"

#include <gtest/gtest.h>

namespace usbdk {
namespace {

class Tracked : public RefCount {
public:
    explicit Tracked(int& destroyed) : destroyed_(destroyed) {}
    ~Tracked() override { ++destroyed_; }

private:
    int& destroyed_;
};

TEST(RefCountTest, DestroyedAtLastRelease) {
    int destroyed = 0;
    auto* object = new Tracked(destroyed);
    EXPECT_EQ(object->GetRefCount(), 0);
    object->AddRef();
    object->AddRef();
    EXPECT_EQ(object->GetRefCount(), 2);
    object->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountTest, ReleaseAtZeroDoesNothing) {
    int destroyed = 0;
    auto* object = new Tracked(destroyed);
    // The count must stay at 0 and not turn negative, or the AddRef below would not bring it to 1.
    object->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->GetRefCount(), 0);
    object->AddRef();
    object->Release();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace usbdk
