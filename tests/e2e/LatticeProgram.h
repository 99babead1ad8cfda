// Runs the built lattice program for the whole-program tests (LATTICE_PROGRAM and
// LATTICE_E2E_OUTPUT come from the test's compile definitions) and collects what it said.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace e2e {

struct ProgramRun {
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the program with the arguments, after an environment prefix (such as "env -u DISPLAY"),
// and collects its exit code and output; name names the output files in the test's folder.
inline ProgramRun RunProgram(const std::string& name, const std::string& environment,
                             const std::string& arguments) {
    const std::string base = std::string(LATTICE_E2E_OUTPUT) + "/" + name;
    // A run that hangs ends after a minute with exit code 124 instead of holding up the suite.
    const std::string command = environment + " timeout 60 '" + LATTICE_PROGRAM + "' " + arguments +
                                " >'" + base + ".out' 2>'" + base + ".err'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(base + ".out"),
            ReadFile(base + ".err")};
}

// Runs the program with the arguments (offscreen).
inline ProgramRun RunLattice(const std::string& name, const std::string& arguments) {
    return RunProgram(name, "", arguments + " -platform offscreen");
}

} // namespace e2e
