/*
 * Models firmware loading: the host holds the CPU through the control register, writes the image
 * into memory and releases the CPU. The release compares memory with the image to decide whether
 * firmware runs. BootWithFirmware reaches the running state directly.
 */
#include "sim/Fx2Controller.h"

#include <algorithm>
#include <cstring>

namespace sim {

Fx2Controller::Fx2Controller(std::span<const firmware::FirmwareRecord> image)
    : image_(image), memory_(0x10000, 0x00) {}

bool Fx2Controller::LoaderWrite(std::uint16_t address, const std::uint8_t* data,
                                std::uint32_t length) {
    if (length == 0 || address + static_cast<std::uint32_t>(length) > memory_.size()) {
        return false;
    }
    // The register may lie anywhere inside the block: a two-byte write at 0xE5FF carries it in
    // data[1].
    if (address <= CpuControlRegister && CpuControlRegister < address + length) {
        const bool hold = (data[CpuControlRegister - address] & 1) != 0;
        if (hold) {
            cpuHeld_ = true;
            running_ = false;
        } else if (cpuHeld_) {
            // A release counts only after a hold. The comparison runs before this block is copied,
            // so the image must have arrived in earlier writes.
            cpuHeld_ = false;
            running_ = MemoryHoldsImage();
            boots_ += running_ ? 1 : 0;
        }
    }
    std::memcpy(memory_.data() + address, data, length);
    return true;
}

void Fx2Controller::BootWithFirmware() {
    for (const auto& record : image_) {
        std::memcpy(memory_.data() + record.Address(), record.data, sizeof record.data);
    }
    cpuHeld_ = false;
    running_ = true;
    ++boots_;
}

bool Fx2Controller::MemoryHoldsImage() const {
    return std::all_of(image_.begin(), image_.end(), [this](const firmware::FirmwareRecord& r) {
        return std::memcmp(memory_.data() + r.Address(), r.data, sizeof r.data) == 0;
    });
}

} // namespace sim
