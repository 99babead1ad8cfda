#pragma once

// The subcommands of lattice-capture. Each takes the words after its name and returns the exit
// code (CaptureTool.h).

#include <cstdio>
#include <span>
#include <string>

namespace tools {

int RunList(std::span<const std::string> arguments, std::FILE* out, std::FILE* err);
int RunRecord(std::span<const std::string> arguments, std::FILE* out, std::FILE* err);
int RunStats(std::span<const std::string> arguments, std::FILE* out, std::FILE* err);

} // namespace tools
