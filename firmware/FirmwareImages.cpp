/*
 * Wraps each generated array in a span, so that callers get its address and length together. The
 * length comes from the declared array bound, not from a separate constant. Nothing is copied, and
 * the arrays have static storage, so a span stays valid for the whole run.
 */
#include "firmware/FirmwareImages.h"

#include "firmware/FirmwareImageData.h"

namespace firmware {

std::span<const FirmwareRecord> KestrelA1Firmware() {
    return data::kKestrelA1Firmware;
}
std::span<const std::uint8_t> KestrelA1Fpga() {
    return data::kKestrelA1Fpga;
}
std::span<const FirmwareRecord> MeridianB2Firmware() {
    return data::kMeridianB2Firmware;
}
std::span<const std::uint8_t> MeridianB2FpgaTrigger() {
    return data::kMeridianB2FpgaTrigger;
}
std::span<const std::uint8_t> MeridianB2FpgaStandard() {
    return data::kMeridianB2FpgaStandard;
}
std::span<const FirmwareRecord> MeridianB6Firmware() {
    return data::kMeridianB6Firmware;
}
std::span<const std::uint8_t> MeridianB6Fpga() {
    return data::kMeridianB6Fpga;
}

} // namespace firmware
