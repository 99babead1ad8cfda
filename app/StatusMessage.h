#pragma once

#include "app/MessageIcon.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The message box text and icon for one analyzer status report (code, optional detail).
struct StatusMessage {
    // The composed text is held in a buffer of this many wide characters, terminator included;
    // longer texts are cut to fit.
    static constexpr std::size_t BufferLength = 600;

    std::wstring text;
    MessageIcon icon = MessageIcon::Error;

    // The fixed text of a status code, or null for codes without one (6, 7, outside 0-7).
    static const wchar_t* TextOf(std::int32_t code);

    // "%s (%s)" from text and detail (error icon), "%s" from the detail alone when the code has
    // no text (warning icon), "%s." from the text when there is no detail (error icon).
    static StatusMessage Compose(std::int32_t code, const wchar_t* detail);
};
