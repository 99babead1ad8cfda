#pragma once

// The driver's I/O control codes and the USB status a stalled transfer leaves behind.

#include <cstdint>

namespace sim {

inline constexpr std::uint32_t IoctlGetDeviceDescriptor = 0x223F80;
inline constexpr std::uint32_t IoctlGetStringDescriptor = 0x223F88;
inline constexpr std::uint32_t IoctlControlTransfer = 0x223F8C;
inline constexpr std::uint32_t IoctlResetPipe = 0x223F94;
inline constexpr std::uint32_t IoctlGetUsbStatus = 0x223FA8;
inline constexpr std::uint32_t IoctlGetDriverVersion = 0x223FC0;

// The status of a transfer the device answered with a STALL handshake.
inline constexpr std::uint32_t UsbStatusStall = 0xC0000004;

} // namespace sim
