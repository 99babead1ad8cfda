#pragma once

#include <cstdint>

// The driver's I/O control codes (buffered, any access, device type 0x22) as the host
// sends them on an open endpoint file.
namespace DriverRequestCodes {

inline constexpr std::uint32_t GetDeviceDescriptor = 0x223F80; // out: 18 bytes
inline constexpr std::uint32_t GetStringDescriptor = 0x223F88; // in: index | language << 16
inline constexpr std::uint32_t ControlTransfer = 0x223F8C;     // in: setup record + OUT data
inline constexpr std::uint32_t ResetPipe = 0x223F94;
inline constexpr std::uint32_t GetUsbStatus = 0x223FA8;     // out: 4 bytes
inline constexpr std::uint32_t GetDriverVersion = 0x223FC0; // out: low 32 bits, high 32 bits

} // namespace DriverRequestCodes
