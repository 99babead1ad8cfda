#pragma once

// SimFile: one file the simulated driver opened on a unit (its device path or one of its
// endpoints). Requests and reads go to the unit; closing cancels the file's reads.

#include "platform/DeviceDriver.h"
#include "sim/SimUnit.h"

#include <memory>

namespace sim {

class SimFile : public platform::DriverFile {
public:
    SimFile(std::shared_ptr<SimUnit> unit, Endpoint endpoint, platform::ReadCompletion& completion);
    ~SimFile() override;

    platform::ErrorCode IoControl(std::uint32_t code, const void* in, std::uint32_t inSize,
                                  void* out, std::uint32_t outSize,
                                  std::uint32_t& returned) override;
    platform::ErrorCode PostRead(void* buffer, std::uint32_t size,
                                 platform::Overlapped* overlapped) override;
    void CancelReads() override;

private:
    std::shared_ptr<SimUnit> unit_;
    Endpoint endpoint_;
    platform::ReadCompletion& completion_;
};

} // namespace sim
