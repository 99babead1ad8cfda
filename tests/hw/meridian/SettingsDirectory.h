#pragma once

// Points $XDG_CONFIG_HOME at a fresh directory for one test, so the settings file the
// recording options read is the test's own; restores the variable afterwards.

#include "platform/SettingsKey.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

class SettingsDirectory {
public:
    explicit SettingsDirectory(const std::string& name)
        : directory_(std::filesystem::temp_directory_path() /
                     ("lattice-meridian-" + std::to_string(::getpid()) + "-" + name)) {
        std::filesystem::remove_all(directory_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", directory_.c_str(), 1);
    }
    ~SettingsDirectory() {
        if (saved_) {
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(directory_);
    }
    SettingsDirectory(const SettingsDirectory&) = delete;
    SettingsDirectory& operator=(const SettingsDirectory&) = delete;

    std::filesystem::path File() const { return platform::SettingsKey::FilePath(); }

private:
    std::filesystem::path directory_;
    std::optional<std::string> saved_;
};
