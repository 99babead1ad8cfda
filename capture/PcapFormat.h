// Numbers of the pcap and pcapng file formats that the capture reader and writer share:
// magics, block types, option codes, the USB link types and the bus-event blocks of
// private enterprise number 62392.
#pragma once

#include <cstdint>

namespace capture {

// Classic pcap: the magic as read in the file's own byte order.
inline constexpr std::uint32_t PcapMagicMicroseconds = 0xA1B2C3D4;
inline constexpr std::uint32_t PcapMagicNanoseconds = 0xA1B23C4D;
inline constexpr std::uint32_t PcapFileHeaderSize = 24;
inline constexpr std::uint32_t PcapRecordHeaderSize = 16;

// pcapng block types.
inline constexpr std::uint32_t BlockSectionHeader = 0x0A0D0D0A;
inline constexpr std::uint32_t BlockInterfaceDescription = 0x00000001;
inline constexpr std::uint32_t BlockObsoletePacket = 0x00000002;
inline constexpr std::uint32_t BlockSimplePacket = 0x00000003;
inline constexpr std::uint32_t BlockNameResolution = 0x00000004;
inline constexpr std::uint32_t BlockInterfaceStatistics = 0x00000005;
inline constexpr std::uint32_t BlockEnhancedPacket = 0x00000006;
inline constexpr std::uint32_t BlockCustomCopyable = 0x00000BAD;
inline constexpr std::uint32_t BlockCustomNotCopyable = 0x40000BAD;
inline constexpr std::uint32_t ByteOrderMagic = 0x1A2B3C4D;
// Fixed part of an enhanced packet block: type, length, interface, timestamp (2 words),
// captured and original length; the packet, its padding to 4 bytes and the length follow.
inline constexpr std::uint32_t PcapngEnhancedPacketHeaderSize = 28;
// A bus-event block: type, length, the five body words, length.
inline constexpr std::uint32_t PcapngEventBlockSize = 32;

// pcapng option codes.
inline constexpr std::uint16_t OptEndOfOptions = 0;
inline constexpr std::uint16_t OptComment = 1;
inline constexpr std::uint16_t OptShbHardware = 2;
inline constexpr std::uint16_t OptShbOs = 3;
inline constexpr std::uint16_t OptShbUserApplication = 4;
inline constexpr std::uint16_t OptIfName = 2;
inline constexpr std::uint16_t OptIfTsResol = 9;
inline constexpr std::uint16_t OptIfTsOffset = 14;
inline constexpr std::uint16_t OptIsbStartTime = 2;
inline constexpr std::uint16_t OptIsbEndTime = 3;
inline constexpr std::uint16_t OptIsbIfRecv = 4;
inline constexpr std::uint16_t OptIsbIfDrop = 5;

// Link types.
inline constexpr std::uint32_t LinkTypeUsb20 = 288;          // USB 2.0 packets, speed not recorded
inline constexpr std::uint32_t LinkTypeUsb20LowSpeed = 293;
inline constexpr std::uint32_t LinkTypeUsb20FullSpeed = 294;
inline constexpr std::uint32_t LinkTypeUsb20HighSpeed = 295;
inline constexpr std::uint32_t LinkTypeExportedPdu = 252;    // carries text events ("syslog")
inline constexpr std::uint32_t LinkTypeUsbLinuxMmapped = 220; // host-side URB captures
inline constexpr std::uint32_t LinkTypeUsbLinux = 189;
inline constexpr std::uint32_t LinkTypeUsbpcap = 249;

// Bus-event custom blocks: PEN, then marker|code, interface id, timestamp high, low.
inline constexpr std::uint32_t EventEnterpriseNumber = 62392;
// The second word of the body: marker and version 0 in its upper 24 bits (0x334300), the code
// in its low byte, so the word is EventMarker | code.
inline constexpr std::uint32_t EventMarker = 0x33430000;
inline constexpr std::uint32_t EventMarkerMask = 0xFFFFFF00;

enum class BusEventCode : std::uint8_t {
  None = 0, // no code: a text event whose text has no known meaning
  CaptureStoppedRequested = 1,
  CaptureStoppedBufferFull = 2,
  CaptureStoppedError = 3,
  CaptureStartedHigh = 4,
  CaptureStartedFull = 5,
  CaptureStartedLow = 6,
  CaptureStartedAuto = 7,
  SpeedChangedHigh = 8,
  SpeedChangedFull = 9,
  SpeedChangedLow = 10,
  SpeedChangedAuto = 11,
  LineStateSe0 = 12,
  ChirpJ = 13,
  ChirpK = 14,
  ChirpSe1 = 15,
  LowSpeedJ = 16,
  LowSpeedK = 17,
  FullSpeedJ = 18,
  FullSpeedK = 19,
  Se1 = 20,
  VbusInvalid = 21,
  VbusValid = 22,
  LowSpeedAttach = 23,
  FullSpeedAttach = 24,
  BusReset = 25,
  DeviceChirpValid = 26,
  HostChirpValid = 27,
  Suspend = 28,
  Resume = 29,
  LowSpeedKeepAlive = 30,
};
inline constexpr std::uint8_t BusEventCodeFirst = 1;
inline constexpr std::uint8_t BusEventCodeLast = 30;

} // namespace capture
