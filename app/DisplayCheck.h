#pragma once

#include <string>

// Whether the program can open its window: checked before the QApplication is created, because
// Qt ends a program whose window system cannot be reached with a message about reinstalling it.
namespace DisplayCheck {

// The Qt platform the program will use: the last "-platform NAME" (or "--platform NAME") of the
// arguments, else the QT_QPA_PLATFORM value, else "" (Qt's default, a desktop's window system).
std::string ChosenPlatform(int argc, char** argv, const char* qpaPlatform);

// True when every platform of the choice (a ';'-separated list) talks to a desktop's window
// system: "" (the default), "xcb", "wayland", "wayland-egl". Offscreen, minimal, vnc and the
// like need none.
bool NeedsDesktop(const std::string& platform);

// True when a desktop session is announced: DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool HasDesktop(const char* display, const char* waylandDisplay);

// The one line printed (with exit code 1) when the window needs a desktop and there is none.
extern const char* const NoDesktopHint;

} // namespace DisplayCheck
