/*
 * Turns a family and a scenario name into a capture stream by joining the scenario's id with that
 * family's encoder. Listing and creation share the Watches filter, so a traffic scenario offered
 * for a family is also accepted for it. "idle" stands outside the scenario table and is handled
 * separately in both places.
 */
#include "sim/CaptureStreamFactory.h"

#include "platform/TextEncoding.h"
#include "sim/EncodedCaptureStream.h"
#include "sim/KestrelA1StreamEncoder.h"
#include "sim/MeridianB2StreamEncoder.h"
#include "sim/MeridianB6StreamEncoder.h"

#include <stdexcept>

namespace sim {

namespace {

bool Watches(Family family, const ScenarioInfo& info) {
    return family != Family::KestrelA1 || info.linkSpeed != usbdk::UsbSpeed::High;
}

} // namespace

std::vector<std::string> ScenarioNames(Family family) {
    std::vector<std::string> names{"idle"};
    for (const auto& info : TrafficScenario::All()) {
        if (Watches(family, info)) {
            names.push_back(platform::ToUtf8(info.name));
        }
    }
    return names;
}

std::string DefaultScenario(Family family) {
    return family == Family::KestrelA1 ? "full-speed-mouse" : "high-speed-bulk-storage";
}

std::unique_ptr<CaptureStream> MakeCaptureStream(Family family, const std::string& scenario,
                                                 std::uint64_t seed) {
    // An empty name is replaced first, so the default passes the same lookup and family check as a
    // name given by the caller.
    const auto name = scenario.empty() ? DefaultScenario(family) : scenario;
    // Stays empty for "idle", which EncodedCaptureStream takes as a bus without traffic.
    std::optional<ScenarioId> id;
    if (name != "idle") {
        const auto* info = TrafficScenario::Find(platform::FromUtf8(name));
        if (info == nullptr || !Watches(family, *info)) {
            throw std::invalid_argument("unknown scenario '" + name + "' for " +
                                        TraitsOf(family).optionName);
        }
        id = info->id;
    }
    switch (family) {
    case Family::KestrelA1:
        return std::make_unique<EncodedCaptureStream<KestrelA1StreamEncoder>>(id, seed);
    case Family::MeridianB2:
        return std::make_unique<EncodedCaptureStream<MeridianB2StreamEncoder>>(id, seed);
    case Family::MeridianB6:
        return std::make_unique<EncodedCaptureStream<MeridianB6StreamEncoder>>(id, seed);
    }
    // Reached only for a value that no case handles.
    throw std::invalid_argument("unknown family");
}

} // namespace sim
