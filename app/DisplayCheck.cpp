/*
 * Decides from the arguments and environment values it is handed whether a desktop is needed and
 * whether one is announced; the result of ChosenPlatform is what NeedsDesktop takes.
 */
#include "app/DisplayCheck.h"

#include <cstring>
#include <string_view>

namespace DisplayCheck {

const char* const NoDesktopHint =
    "lattice: no desktop session (DISPLAY and WAYLAND_DISPLAY are not set), so the window "
    "cannot open; run on a desktop, or without one add -platform offscreen (see the README, "
    "\"Run without a desktop\").";

std::string ChosenPlatform(int argc, char** argv, const char* qpaPlatform) {
    std::string platform = qpaPlatform != nullptr ? qpaPlatform : "";
    // Stopping one short of the end ignores a trailing "-platform" without a value, and the ++i
    // below skips the value so that it is not read as an option.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            platform = argv[++i];
        }
    }
    return platform;
}

bool NeedsDesktop(const std::string& platform) {
    if (platform.empty()) {
        return true;
    }
    std::string_view rest = platform;
    while (true) {
        const auto semicolon = rest.find(';');
        std::string_view name = rest.substr(0, semicolon);
        // "xcb:option=value" and the like: the name ends at the first colon.
        name = name.substr(0, name.find(':'));
        // One name that needs no desktop settles it: "xcb;offscreen" gets past xcb, then returns
        // false at offscreen.
        if (name != "xcb" && name.substr(0, 7) != "wayland") {
            return false;
        }
        if (semicolon == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(semicolon + 1);
    }
}

bool HasDesktop(const char* display, const char* waylandDisplay) {
    return (display != nullptr && *display != '\0') ||
           (waylandDisplay != nullptr && *waylandDisplay != '\0');
}

} // namespace DisplayCheck
