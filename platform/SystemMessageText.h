#pragma once

// SystemMessageText: the platform's English sentence for a system error code, as the
// device layer's exception puts it into its message. Unknown codes give an empty text.

#include "platform/SystemErrors.h"

#include <string>

namespace platform {

// The sentence for `code`, ending in ".\r\n" like every system message; empty when the
// platform has no text for the code. Thread-safe, keeps no state.
std::wstring SystemMessageText(ErrorCode code);

} // namespace platform
