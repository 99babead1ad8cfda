#pragma once

// The status-bar text of a replay's position: "12.3 s of 45.6 s", "12.3 s of about 45.6 s"
// while the duration is only estimated from the share of the file read; milliseconds for files
// shorter than a second.

#include <string>

#include "capture/ReplayAnalyzer.h"

std::wstring ReplayPositionText(capture::ReplayPosition position);
