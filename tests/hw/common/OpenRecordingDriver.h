#pragma once

// A device driver for tests that passes every call on to a simulated device lab and keeps the
// opens it saw (path, access, sharing, flags), which the lab itself does not check: the open
// modes of the channels and of discovery, and the presence probe of the device path itself.

#include "platform/DeviceDriver.h"
#include "sim/DeviceLab.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OpenRecordingDriver : public platform::DeviceDriver {
public:
    struct OpenCall {
        std::wstring path;
        std::uint32_t access;
        std::uint32_t share;
        std::uint32_t flags;
        platform::ErrorCode result;
    };

    explicit OpenRecordingDriver(std::shared_ptr<sim::DeviceLab> lab) : lab_(std::move(lab)) {}

    platform::ErrorCode EnumerateInterfaces(const usbdk::Guid& interfaceClass,
                                            std::vector<std::wstring>& paths) override {
        return lab_->EnumerateInterfaces(interfaceClass, paths);
    }

    platform::ErrorCode Open(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                             std::uint32_t flags, platform::ReadCompletion& completion,
                             std::unique_ptr<platform::DriverFile>& file) override {
        const platform::ErrorCode result = lab_->Open(path, access, share, flags, completion, file);
        std::lock_guard lock(mutex_);
        opens_.push_back({path, access, share, flags, result});
        return result;
    }

    std::vector<OpenCall> Opens() const {
        std::lock_guard lock(mutex_);
        return opens_;
    }
    // The opens of exactly this path.
    std::vector<OpenCall> OpensOf(const std::wstring& path) const {
        std::vector<OpenCall> matching;
        for (const OpenCall& open : Opens()) {
            if (open.path == path) {
                matching.push_back(open);
            }
        }
        return matching;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        opens_.clear();
    }

private:
    std::shared_ptr<sim::DeviceLab> lab_;
    mutable std::mutex mutex_;
    std::vector<OpenCall> opens_;
};
