#pragma once

// BitstreamReceiver: an FPGA's configuration port. It takes a bitstream in chunks and is
// configured only when exactly the expected image arrived, every byte intact.

#include <cstdint>
#include <span>

namespace sim {

class BitstreamReceiver {
public:
    // Starts a configuration that expects `image` (empty: nothing can configure).
    void Begin(std::span<const std::uint8_t> image);
    // Takes the next chunk; false when no configuration was begun.
    bool Receive(const std::uint8_t* data, std::uint32_t length);
    // Puts the FPGA in the configured state with `image` (a unit plugged loaded).
    void Preload(std::span<const std::uint8_t> image);
    void Clear();

    bool Loading() const { return loading_; }
    bool Configured() const { return configured_; }

private:
    std::span<const std::uint8_t> image_;
    std::size_t received_ = 0;
    bool intact_ = false;
    bool loading_ = false;
    bool configured_ = false;
};

} // namespace sim
