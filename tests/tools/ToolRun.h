/*
 * The child writes to two files that are read back only after it has been reaped, so no pipe can
 * fill up and block it. A ToolProcess starts its child in the constructor, can signal it while it
 * runs, and ends either through Wait or by the kill in its destructor. RunTool joins start and
 * wait for runs that need no signal. The Wireshark helpers go through popen instead.
 */
#pragma once

// Runs the built lattice-capture (path from CMake) as a child process and collects its exit
// code, stdout and stderr; also a shell command's output, for Wireshark's tools.

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tooltest {

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string OutputPath(const std::string& name) {
    return std::string(LATTICE_TOOL_OUTPUT) + "/" + name;
}

struct ToolRun {
    int exitCode = -1; // -1: ended by a signal
    std::string out;
    std::string err;
};

// A running lattice-capture; stdout and stderr go to files named after `name`.
class ToolProcess {
public:
    // The name picks the output files, and both are truncated at the start, so two processes alive
    // at the same time need different names.
    ToolProcess(const std::string& name, const std::vector<std::string>& arguments)
        : outPath_(OutputPath(name + ".out")), errPath_(OutputPath(name + ".err")) {
        std::vector<std::string> words = {LATTICE_CAPTURE_TOOL};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into the strings of words, so words must not grow or go away before the
        // spawn call returns.
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With /dev/null as standard input, a read gets end-of-file at once instead of waiting on
        // the terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn does not search PATH, so the tool must be given by its path. After a failure
        // the pid has no defined value; -1 marks "no child" for Started, Wait and the destructor.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    ~ToolProcess() {
        // A child nobody waited for is killed and then reaped, so a test that returns early leaves
        // neither a running process nor a zombie.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) { kill(pid_, signal); }

    ToolRun Wait() {
        ToolRun run;
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            // The exit status has meaning only after a normal exit: exit(2) gives 2, while death
            // by SIGKILL gives -1, the value a failed start also leaves.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // Once reaped, the pid may be reused by the system, so it is cleared to keep the
        // destructor from killing a stranger.
        pid_ = -1;
        run.out = ReadText(outPath_);
        run.err = ReadText(errPath_);
        return run;
    }

private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string errPath_;
};

inline ToolRun RunTool(const std::string& name, const std::vector<std::string>& arguments) {
    ToolProcess process(name, arguments);
    return process.Wait();
}

// The standard output of a shell command (stderr dropped).
inline std::string Shell(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

// Tests only that the path is not empty; it does not look for the program on disk.
inline bool HaveTool(const char* path) {
    return path[0] != '\0';
}

// capinfos -c of a file: its packet records; -1 when capinfos cannot tell.
inline long CapinfosCount(const std::string& path) {
    const std::string text =
        Shell(std::string(LATTICE_CAPINFOS) + " -c -M '" + path + "' | tail -1");
    // The count is what follows the last space, so a line ending in ": 42" gives 42. If the
    // command prints nothing there is no space, and the result is -1.
    const auto colon = text.rfind(' ');
    return colon == std::string::npos ? -1 : std::atol(text.c_str() + colon + 1);
}

} // namespace tooltest
