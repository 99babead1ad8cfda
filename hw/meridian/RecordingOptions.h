#pragma once

// The two recording options of the USB Meridian B6, read from the current user's settings
// key "Software\Quillon\Scopeline\Recording" at the start of every family-C acquisition and
// sent to the unit as bits of request 51. Nothing is cached and nothing is ever written.

#include <cstdint>
#include <string>

inline constexpr const wchar_t* RecordingOptionsKey = L"Software\\Quillon\\Scopeline\\Recording";
inline constexpr const wchar_t* FlyingProbeValueName = L"FrontEnd:flyingProbe";
inline constexpr const wchar_t* DropNakTransactionsValueName = L"Filter:dropNakTransactions";

// Room for the data of one value: 8 wide characters.
inline constexpr std::uint32_t RecordingOptionDataSize = 16;

// True exactly when the value's data read as the text "true", ignoring case. A key that
// cannot be opened, a missing value, data of another text or data longer than 16 bytes read
// as off. Opening creates the key when it is missing.
bool ReadRecordingOption(const std::wstring& valueName);

bool ReadFlyingProbeOption();
bool ReadDropNakTransactionsOption();

// The value of request 51: bit 0 always set, bit 1 flying probe, bit 2 drop NAK transactions.
constexpr std::uint16_t RecordingOptionsRequestValue(bool flyingProbe, bool dropNakTransactions) {
    return static_cast<std::uint16_t>(1 | (flyingProbe ? 2 : 0) | (dropNakTransactions ? 4 : 0));
}
