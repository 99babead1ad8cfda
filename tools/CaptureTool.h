#pragma once

// lattice-capture: the headless recorder and summariser, with subcommands in the style of git:
// `list` (the analyzers the selection dialog would list), `record` (record to a pcap/pcapng
// file) and `stats` (summarise a capture file). Links no Qt.
//
// Exit codes: 0 success, 1 a failure of the recording or of the file, 2 bad usage.

#include <cstdio>
#include <span>
#include <string>

namespace tools {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// arguments excludes the program name. Normal output goes to `out`, messages, progress and
// summaries to `err`.
int RunCaptureTool(std::span<const std::string> arguments, std::FILE* out, std::FILE* err);

} // namespace tools
