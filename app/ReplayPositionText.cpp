#include "app/ReplayPositionText.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

std::wstring ReplayPositionText(capture::ReplayPosition position) {
    // A damaged file's times may be anything; no real one comes near a million years.
    position.playedSeconds = std::clamp(position.playedSeconds, -1e13, 1e13);
    position.totalSeconds = std::clamp(position.totalSeconds, -1e13, 1e13);
    // Tenths of a second, or milliseconds for a file shorter than a second.
    const int decimals = position.totalSeconds < 1.0 ? 3 : 1;
    wchar_t text[160];
    if (position.totalIsEstimate && position.totalSeconds <= 0.0) {
        std::swprintf(text, std::size(text), L"%.*f s", decimals, position.playedSeconds);
    } else {
        std::swprintf(text, std::size(text),
                      position.totalIsEstimate ? L"%.*f s of about %.*f s" : L"%.*f s of %.*f s",
                      decimals, position.playedSeconds, decimals, position.totalSeconds);
    }
    return text;
}
