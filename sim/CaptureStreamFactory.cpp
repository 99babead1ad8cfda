#include "sim/CaptureStreamFactory.h"

#include "sim/IdleKestrelA1Stream.h"
#include "sim/IdleMeridianB2Stream.h"
#include "sim/IdleMeridianB6Stream.h"

#include <stdexcept>

namespace sim {

std::vector<std::string> ScenarioNames() {
    return {"idle"};
}

std::unique_ptr<CaptureStream> MakeCaptureStream(Family family, const std::string& scenario) {
    if (scenario == "idle") {
        switch (family) {
        case Family::KestrelA1:
            return std::make_unique<IdleKestrelA1Stream>();
        case Family::MeridianB2:
            return std::make_unique<IdleMeridianB2Stream>();
        case Family::MeridianB6:
            return std::make_unique<IdleMeridianB6Stream>();
        }
    }
    throw std::invalid_argument("unknown scenario '" + scenario + "'");
}

} // namespace sim
