#pragma once

// UnitFixture: a lab installed as the platform's driver for the length of one test.

#include "sim/DeviceLab.h"
#include "tests/sim/HostLink.h"

#include <gtest/gtest.h>

#include <memory>

namespace simtest {

class UnitFixture : public ::testing::Test {
protected:
    void SetUp() override { lab->Install(); }
    void TearDown() override { platform::SetDeviceDriver(nullptr); }

    template <class UnitType = sim::SimUnit>
    std::shared_ptr<UnitType> Plug(sim::UnitConfig config) {
        return std::dynamic_pointer_cast<UnitType>(lab->Plug(config));
    }

    std::shared_ptr<sim::DeviceLab> lab = std::make_shared<sim::DeviceLab>();
};

} // namespace simtest
