// The ADDRESS[.ENDPOINT] text of --device and of the Show Device dialog: nothing may crash, an
// accepted filter is in range and reads back from its own text.

#include "decomposer/DeviceFilter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto filter = DeviceFilter::Parse(text, &error);
    if (!filter) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    if (filter->address > 127 || (filter->endpoint && *filter->endpoint > 15)) {
        std::abort();
    }
    if (DeviceFilter::Parse(filter->ToString()) != filter) {
        std::abort();
    }
    return 0;
}
