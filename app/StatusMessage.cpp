/*
 * Turns a status code and an optional detail into the text and icon of a message box. TextOf looks
 * the code up in a fixed table, and Compose picks the wording from which of the two parts exist,
 * then limits the length.
 */
#include "app/StatusMessage.h"

namespace {

// Indexed by status code, so the order matters; the null entries keep codes 6 and 7 in range but
// without a text.
const wchar_t* const statusTexts[] = {
    L"No error occured.",
    L"An overflow occured before all data was read. Please read the user manual for more "
    L"information",
    L"Analyzer and device connected on the same host controller. Please read the user manual "
    L"for more information",
    L"A fatal error occured with the analyzer",
    L"A prohibited operation was attempted",
    L"Not enough memory to continue the recording process",
    nullptr,
    nullptr,
};

} // namespace

const wchar_t* StatusMessage::TextOf(std::int32_t code) {
    // Negative codes are refused before the lookup, and the bound follows the table's size.
    if (code < 0 || code >= static_cast<std::int32_t>(std::size(statusTexts))) {
        return nullptr;
    }
    return statusTexts[code];
}

StatusMessage StatusMessage::Compose(std::int32_t code, const wchar_t* detail) {
    const wchar_t* text = TextOf(code);
    StatusMessage message;
    if (detail != nullptr) {
        if (text != nullptr) {
            message.text = std::wstring(text) + L" (" + detail + L")";
            message.icon = MessageIcon::Error;
        } else {
            message.text = detail;
            message.icon = MessageIcon::Warning;
        }
    } else {
        // Every code reported without a detail has a text; an unknown one shows an empty box
        // rather than nothing at all.
        message.text = std::wstring(text != nullptr ? text : L"") + L".";
        message.icon = MessageIcon::Error;
    }
    // Leaves room for the terminator: with a BufferLength of 600, at most 599 characters remain.
    if (message.text.size() > BufferLength - 1) {
        message.text.resize(BufferLength - 1);
    }
    return message;
}
