/*
 * Compares incoming chunks with the expected image as they arrive, keeping only a view of it, so
 * the image's bytes must outlive the configuration.
 */
#include "sim/BitstreamReceiver.h"

#include <cstring>

namespace sim {

void BitstreamReceiver::Begin(std::span<const std::uint8_t> image) {
    image_ = image;
    received_ = 0;
    intact_ = !image.empty();
    loading_ = true;
    configured_ = false;
}

bool BitstreamReceiver::Receive(const std::uint8_t* data, std::uint32_t length) {
    if (!loading_) {
        return false;
    }
    // The length test runs first, so memcmp stays inside the image. After one mismatch intact_
    // stays false until Begin or Preload, though chunks are still accepted.
    if (received_ + length > image_.size() ||
        std::memcmp(image_.data() + received_, data, length) != 0) {
        intact_ = false;
    }
    received_ += length;
    configured_ = intact_ && received_ == image_.size();
    return true;
}

void BitstreamReceiver::Preload(std::span<const std::uint8_t> image) {
    image_ = image;
    received_ = image.size();
    intact_ = true;
    loading_ = false;
    configured_ = true;
}

void BitstreamReceiver::Clear() {
    image_ = {};
    received_ = 0;
    intact_ = false;
    loading_ = false;
    configured_ = false;
}

} // namespace sim
