/*
 * Defines the single shared payload array; the empty braces zero every element.
 */
#include "demo/DemonstrationPayload.h"

namespace demo {

const std::array<std::uint8_t, DemonstrationPayloadSize> DemonstrationPayload{};

} // namespace demo
