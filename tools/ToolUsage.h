#pragma once

// The help texts of lattice-capture and its subcommands, and the usage error every subcommand
// prints the same way.

#include <cstdio>
#include <string>

namespace tools {

inline constexpr const char* ToolName = "lattice-capture";

// `lattice-capture --help`: every subcommand with every option (the manual page is made from it).
std::string ToolHelp();
// `lattice-capture SUBCOMMAND --help`.
std::string ListHelp();
std::string RecordHelp();
std::string StatsHelp();

// "lattice-capture[ SUBCOMMAND]: MESSAGE" and a hint to --help on `err`; returns ExitUsage.
int UsageError(std::FILE* err, const std::string& subcommand, const std::string& message);
// "lattice-capture[ SUBCOMMAND]: MESSAGE" on `err`; returns ExitFailure.
int Failure(std::FILE* err, const std::string& subcommand, const std::string& message);

} // namespace tools
