// The selection dialog of the program's own factories with a simulated Kestrel A1 unit
// plugged as `--unit kestrel-a1:serial=A1-0001` plugs it: the unit's line comes first.

#include "app/CLatticeApp.h"
#include "app/UsbAnalyzerSelectionDialog.h"
#include "platform/DeviceDriver.h"
#include "sim/DeviceLab.h"
#include "sim/UnitOption.h"
#include "usbdk/AnalyzerRegistry.h"

#include <QApplication>
#include <QListWidget>
#include <QString>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Qt needs its application object before the dialog, a widget, is built. The unit is plugged
// before the factories are created and the dialog fills its list, so the listing can find it.
TEST(KestrelA1Listing, UnitLineComesFirstWithVendorProductAndSerial) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    auto lab = std::make_shared<sim::DeviceLab>();
    lab->Install();
    sim::PlugUnitOption(*lab, "kestrel-a1:serial=A1-0001");
    {
        usbdk::AnalyzerRegistry registry;
        for (auto* factory : CLatticeApp::CreateSystemFactories()) {
            registry.Add(factory);
        }
        UsbAnalyzerSelectionDialog dialog(&registry);
        dialog.OnInitDialog();
        const auto* list = dialog.findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        // With at least two lines, the first and the last item are different rows, so one line
        // cannot meet both expectations below.
        ASSERT_GE(list->count(), 2);
        EXPECT_EQ(list->item(0)->text().toStdWString(), L"Quillon USB Kestrel A1 (A1-0001)");
        EXPECT_EQ(list->item(list->count() - 1)->text().toStdWString(),
                  L"Quillon Demonstration Analyzer (DEMO)");
        EXPECT_EQ(dialog.Selection(), 0);
    }
    // The inner block has ended by now, so the dialog and the registry are gone before the driver
    // pointer is cleared.
    platform::SetDeviceDriver(nullptr);
}

} // namespace
