#pragma once

// The icon of a message box shown to the user.
enum class MessageIcon {
    Warning,
    Error,
};
