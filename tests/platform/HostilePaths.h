// Helpers for the tests of readers of user files: the hostile things a user's path may name,
// a snapshot of what is at a path (to show it was left alone) and a bounded run that releases
// a reader blocked on a FIFO instead of hanging the test.
#pragma once

#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct HostilePath {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
};

inline void PrintTo(const HostilePath& path, std::ostream* os) {
    *os << path.name;
}

// A test name made of the case's name.
inline std::string HostilePathName(const HostilePath& path) {
    std::string name;
    for (const char c : std::string(path.name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

inline const HostilePath kHostilePaths[] = {
    {"FIFO", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0644); }},
    {"link to /dev/zero",
     [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    {"link to /dev/null",
     [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/null", p); }},
    {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
    {"dangling link",
     [](const std::filesystem::path& p) {
         std::filesystem::create_symlink(p.parent_path() / "nowhere", p);
     }},
    {"link to a directory",
     [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p.parent_path() / "elsewhere");
         std::filesystem::create_symlink(p.parent_path() / "elsewhere", p);
     }},
};

// What is at a path: its type, a link's target, a regular file's bytes (the first MiB).
struct PathState {
    std::filesystem::file_type type;
    std::string target;
    std::string bytes;
    bool operator==(const PathState&) const = default;
};

inline PathState StateOf(const std::filesystem::path& path) {
    PathState state{std::filesystem::symlink_status(path).type(), {}, {}};
    if (state.type == std::filesystem::file_type::symlink) {
        state.target = std::filesystem::read_symlink(path).string();
    } else if (state.type == std::filesystem::file_type::regular) {
        std::ifstream in(path, std::ios::binary);
        state.bytes.resize(1 << 20);
        in.read(state.bytes.data(), static_cast<std::streamsize>(state.bytes.size()));
        state.bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    return state;
}

// Runs `body` on a thread; false when it has not finished after five seconds, in which case a
// writer opens and closes `fifo` so that a reader blocked on it comes back and the test ends.
inline bool FinishesInTime(const std::function<void()>& body, const std::filesystem::path& fifo) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        done.get();
        return true;
    }
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        ::close(writer);
    }
    done.get();
    return false;
}
