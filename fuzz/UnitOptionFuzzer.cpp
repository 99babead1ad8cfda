// Arbitrary text as the argument of `--unit`. Whatever the bytes, the parser either gives a
// unit configuration or throws std::invalid_argument with a message that names the option;
// nothing else escapes. An accepted text starts with its family's name, an accepted capture
// memory is at least 256 bytes, and a text without keys gives the family's defaults.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/Family.h"
#include "sim/UnitOption.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::UnitConfig config;
    try {
        config = sim::ParseUnitOption(text);
    } catch (const std::invalid_argument& e) {
        Require(std::string_view(e.what()).starts_with("--unit: "));
        return 0;
    }
    const std::string_view family = sim::TraitsOf(config.family).optionName;
    Require(text.starts_with(family));
    Require(text.size() == family.size() || text[family.size()] == ':');
    Require(!config.captureCapacity || *config.captureCapacity >= 256);
    if (text.size() == family.size()) {
        const sim::UnitConfig defaults{.family = config.family};
        Require(
            config.serial == defaults.serial && config.scenario == defaults.scenario &&
            config.seed == defaults.seed && config.firmwareRunning == defaults.firmwareRunning &&
            config.fpga == defaults.fpga && config.driverVersion == defaults.driverVersion &&
            config.highSpeedLink == defaults.highSpeedLink && config.pacing == defaults.pacing &&
            config.sameHostController == defaults.sameHostController &&
            config.captureCapacity == defaults.captureCapacity &&
            config.ownershipToken == defaults.ownershipToken);
    }
    return 0;
}
