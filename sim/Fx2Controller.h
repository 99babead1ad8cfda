#pragma once

// Fx2Controller: the unit's EZ-USB FX2 microcontroller as the loader request 0xA0 sees it:
// 64 KiB of memory, the CPU control register at 0xE600 (bit 0 holds the CPU in reset) and
// whether the firmware in memory runs. On release the CPU runs firmware only when memory
// holds exactly the family's firmware image.

#include "firmware/FirmwareImages.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

class Fx2Controller {
public:
    static constexpr std::uint16_t CpuControlRegister = 0xE600;

    explicit Fx2Controller(std::span<const firmware::FirmwareRecord> image);

    // Request 0xA0: writes `length` bytes at `address`. False (a stall) when the write
    // runs past the end of memory or is empty.
    bool LoaderWrite(std::uint16_t address, const std::uint8_t* data, std::uint32_t length);

    // Puts the family's firmware into memory and lets it run (a unit plugged running).
    void BootWithFirmware();

    bool CpuHeld() const { return cpuHeld_; }
    bool FirmwareRunning() const { return running_; }
    // Counts the times the CPU left reset into running firmware (firmware state restarts).
    unsigned BootCount() const { return boots_; }

private:
    bool MemoryHoldsImage() const;

    std::span<const firmware::FirmwareRecord> image_;
    std::vector<std::uint8_t> memory_;
    bool cpuHeld_ = false;
    bool running_ = false;
    unsigned boots_ = 0;
};

} // namespace sim
