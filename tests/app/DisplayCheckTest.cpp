/*
 * Checks how the display platform is chosen from the arguments and an environment value, and
 * whether that choice calls for a desktop. The parameterized suite sends each row through
 * ChosenPlatform and passes the result on to NeedsDesktop; HasDesktop is tested on its own with
 * plain strings, so the real environment plays no part.
 */
#include "app/DisplayCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PlatformCase {
    std::vector<std::string> arguments; // after the program name
    const char* qpaPlatform;            // null: not set
    std::string chosen;
    bool needsDesktop;
};

class DisplayCheckPlatform : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(DisplayCheckPlatform, ArgumentWinsOverTheEnvironment) {
    const PlatformCase& c = GetParam();
    std::vector<std::string> storage = {"lattice"};
    storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in storage, so storage must be complete before this loop
    // and stay unchanged after it.
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    // Ends the array as in a real argv; the count passed below leaves it out.
    argv.push_back(nullptr);
    const std::string chosen =
        DisplayCheck::ChosenPlatform(static_cast<int>(storage.size()), argv.data(), c.qpaPlatform);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(DisplayCheck::NeedsDesktop(chosen), c.needsDesktop);
}

// In a list one platform that works without a desktop is enough: "xcb;offscreen" needs none,
// "wayland;xcb" does.
INSTANTIATE_TEST_SUITE_P(
    Choices, DisplayCheckPlatform,
    ::testing::Values(
        PlatformCase{{}, nullptr, "", true}, PlatformCase{{"--analyzer", "0"}, "xcb", "xcb", true},
        PlatformCase{{}, "wayland", "wayland", true},
        PlatformCase{{}, "wayland-egl", "wayland-egl", true},
        PlatformCase{{}, "wayland;xcb", "wayland;xcb", true},
        PlatformCase{{}, "xcb:nograb", "xcb:nograb", true},
        PlatformCase{{}, "offscreen", "offscreen", false},
        PlatformCase{{}, "xcb;offscreen", "xcb;offscreen", false},
        PlatformCase{{"-platform", "offscreen"}, "xcb", "offscreen", false},
        PlatformCase{{"--platform", "minimal"}, nullptr, "minimal", false},
        PlatformCase{{"-platform", "vnc:size=800x600"}, nullptr, "vnc:size=800x600", false},
        PlatformCase{{"-platform", "offscreen", "-platform", "xcb"}, nullptr, "xcb", true},
        // A -platform without its name leaves the choice as it was.
        PlatformCase{{"-platform"}, "offscreen", "offscreen", false}));

TEST(DisplayCheck, ADesktopIsAnnouncedByANonEmptyDisplayVariable) {
    EXPECT_FALSE(DisplayCheck::HasDesktop(nullptr, nullptr));
    EXPECT_FALSE(DisplayCheck::HasDesktop("", ""));
    EXPECT_TRUE(DisplayCheck::HasDesktop(":0", nullptr));
    EXPECT_TRUE(DisplayCheck::HasDesktop("", "wayland-0"));
}

} // namespace
