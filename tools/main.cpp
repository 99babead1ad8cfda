/*
 * Passes the command line, without the program name, to RunCaptureTool and returns its result.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "tools/CaptureTool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return tools::RunCaptureTool(arguments, stdout, stderr);
}
