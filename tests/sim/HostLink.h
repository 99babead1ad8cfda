/*
 * Opens a unit's path and turns vendor requests, status queries and string reads into device I/O
 * control calls. All of them go through Ioctl: Out and In first build an eight-byte setup packet,
 * InValue folds an IN answer into a number, and UsbStatus and String use control codes of their
 * own. Failures come back as platform error codes or as zero and not as exceptions, so tests can
 * expect a particular error. The handle is opened on construction and lives as long as the object.
 */
#pragma once

// HostLink: what the host side does with a unit's endpoint files, written straight onto
// the platform calls, so that the tests exercise the driver contract as host code uses it.

#include "platform/CompletionPort.h"
#include "platform/DeviceFile.h"
#include "sim/DriverRequest.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace simtest {

// The result of one call; data is cut to the bytes reported as returned, which may be fewer than
// were asked for.
struct Answer {
    platform::ErrorCode error = 0;
    std::vector<std::uint8_t> data;
};

class HostLink {
public:
    // A failed open does not throw: the code stays in openError for the test to look at.
    explicit HostLink(const std::wstring& path, std::uint32_t flags = 0) {
        openError =
            platform::OpenDeviceFile(path, platform::AccessRead | platform::AccessWrite,
                                     platform::ShareRead | platform::ShareWrite, flags, handle);
    }
    ~HostLink() {
        if (handle != platform::InvalidHandle) {
            platform::CloseHandle(handle);
        }
    }
    // The destructor closes the handle, so a copy would close it a second time.
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    // The buffer starts at the full size asked for and is then cut to the count returned. Empty
    // input or output is passed as a null pointer.
    Answer Ioctl(std::uint32_t code, const std::vector<std::uint8_t>& in, std::uint32_t outSize) {
        Answer answer;
        answer.data.resize(outSize);
        std::uint32_t returned = 0;
        answer.error = platform::DeviceIoControl(
            handle, code, in.empty() ? nullptr : in.data(), static_cast<std::uint32_t>(in.size()),
            outSize ? answer.data.data() : nullptr, outSize, returned);
        answer.data.resize(returned);
        return answer;
    }

    // Builds the USB setup packet, with 16-bit fields low byte first: a value of 0xE600 becomes
    // 0x00, 0xE6.
    static std::vector<std::uint8_t> Setup(std::uint8_t type, std::uint8_t request,
                                           std::uint16_t value, std::uint16_t index,
                                           std::uint16_t length) {
        return {type,
                request,
                static_cast<std::uint8_t>(value & 0xFF),
                static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(index & 0xFF),
                static_cast<std::uint8_t>(index >> 8),
                static_cast<std::uint8_t>(length & 0xFF),
                static_cast<std::uint8_t>(length >> 8)};
    }

    // Type 0x41 is a vendor request to an interface, host to device. The data follows the setup
    // packet in the same input buffer and must stay under 65536 bytes to fit the length field.
    platform::ErrorCode Out(std::uint8_t request, std::uint16_t value = 0, std::uint16_t index = 0,
                            const std::vector<std::uint8_t>& data = {}) {
        auto in = Setup(0x41, request, value, index, static_cast<std::uint16_t>(data.size()));
        in.insert(in.end(), data.begin(), data.end());
        return Ioctl(sim::IoctlControlTransfer, in, 0).error;
    }

    // Type 0xC1 is the device-to-host counterpart of 0x41. The length goes both into the setup
    // packet and into the size of the answer buffer.
    Answer In(std::uint8_t request, std::uint16_t length, std::uint16_t value = 0,
              std::uint16_t index = 0) {
        return Ioctl(sim::IoctlControlTransfer, Setup(0xC1, request, value, index, length), length);
    }

    // The little-endian number an IN request answers (0 when it failed).
    std::uint64_t InValue(std::uint8_t request, std::uint16_t length) {
        const auto answer = In(request, length);
        std::uint64_t value = 0;
        for (std::size_t i = 0; answer.error == 0 && i < answer.data.size(); ++i) {
            value |= static_cast<std::uint64_t>(answer.data[i]) << (8 * i);
        }
        return value;
    }

    // Gives 0 unless exactly four bytes came back.
    std::uint32_t UsbStatus() {
        const auto answer = Ioctl(sim::IoctlGetUsbStatus, {}, 4);
        std::uint32_t status = 0;
        if (answer.data.size() == 4) {
            std::memcpy(&status, answer.data.data(), 4);
        }
        return status;
    }

    // Asks for up to 128 bytes, which is 64 UTF-16 units, and stops at the first zero unit. An odd
    // last byte is ignored. A caller that must tell a failure from an empty string passes error.
    std::wstring String(std::uint16_t index, std::uint16_t language,
                        platform::ErrorCode* error = nullptr) {
        const auto answer = Ioctl(
            sim::IoctlGetStringDescriptor,
            {static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8),
             static_cast<std::uint8_t>(language & 0xFF), static_cast<std::uint8_t>(language >> 8)},
            128);
        if (error) {
            *error = answer.error;
        }
        std::wstring text;
        for (std::size_t i = 0; i + 1 < answer.data.size(); i += 2) {
            const auto unit = static_cast<wchar_t>(answer.data[i] | (answer.data[i + 1] << 8));
            if (unit == 0) {
                break;
            }
            text += unit;
        }
        return text;
    }

    platform::Handle handle = platform::InvalidHandle;
    platform::ErrorCode openError = 0;
};

} // namespace simtest
