/*
 * Lists the units, readies one ahead of use and creates analyzers. PrepareDevice works on a device
 * object of its own and looks at the ownership token before it loads anything; exceptions there
 * and in CreateAnalyzer do not reach the caller.
 */
#include "hw/meridian/MeridianB6AnalyzerFactory.h"

#include "hw/common/CPnpException.h"
#include "hw/common/Enumerate.h"
#include "hw/meridian/MeridianB6Analyzer.h"
#include "hw/meridian/MeridianB6Loading.h"
#include "hw/meridian/MeridianDeviceB6.h"

#include <exception>
#include <memory>

usbdk::Guid MeridianB6AnalyzerFactory::GetClassId() {
    return ClassId;
}

void MeridianB6AnalyzerFactory::Enumerate(std::vector<usbdk::AnalyzerDescription>& list) {
    ::Enumerate(MeridianDeviceB6::InterfaceClass, ClassId, list);
}

void MeridianB6AnalyzerFactory::PrepareDevice(const std::wstring& devicePath) {
    try {
        MeridianDeviceB6 device;
        if (device.Open(devicePath) < 0) {
            return;
        }
        std::uint16_t token = 0;
        try {
            token = device.ReadOwnershipToken();
        } catch (const CPnpException&) {
            token = 0;
        }
        // Loading now would replace the firmware under the program that holds the token.
        if (token != 0) {
            device.SendClose();
            device.Close();
            return;
        }
        if (LoadMeridianB6Firmware(device) < 0) {
            return; // the device is closed with its object
        }
        // No FPGA image is sent here; that is left to the start of a recording.
        device.SendFpgaSequence(1);
        device.SendClose();
        device.Close();
    } catch (...) {
        // A service operation: nothing is reported.
    }
}

usbdk::IUsbAnalyzer* MeridianB6AnalyzerFactory::CreateAnalyzer(const std::wstring& devicePath) {
    try {
        auto analyzer = std::make_unique<MeridianB6Analyzer>(devicePath);
        // The pointer is released only after the count is taken, and the caller then owns that
        // reference.
        analyzer->AddRef();
        return analyzer.release();
    } catch (...) {
        return nullptr;
    }
}
