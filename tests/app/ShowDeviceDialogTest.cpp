// View, Show Device... and Show All Devices on the main window with its device filter.

#include "app/ShowDeviceDialog.h"
#include "app/CMainFrame.h"

#include "decomposer/DeviceFilterSink.h"
#include "decomposer/UsbFrameDecomposer.h"
#include "tests/app/TestApplication.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbTransactionElement.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds the filter that the frame and the dialog work on. Tests set it or feed it elements before
// opening the dialog, and read the outcome back from it.
class ShowDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        filter.Start();
    }
    // Searches one level below the menu bar and compares the whole text, including the & that
    // marks the shortcut letter. Returns null when nothing matches.
    QAction* Item(CMainFrame& frame, const QString& text) {
        for (QAction* menu : frame.menuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                if (item->text() == text) {
                    return item;
                }
            }
        }
        return nullptr;
    }
    // Triggers Show Device... and works the dialog with `steps` once it is open.
    void WithDialog(CMainFrame& frame, std::function<void(ShowDeviceDialog&)> steps) {
        // Triggering the action blocks in the dialog's own event loop, so the steps are queued
        // first and run from inside that loop. They must close the dialog, or trigger does not
        // return. Capturing by reference works because this function is still waiting in trigger
        // when the timer fires.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<ShowDeviceDialog*>(QApplication::activeModalWidget());
            // A failed assertion leaves only the lambda; seen then stays false and the check after
            // the trigger fails as well.
            ASSERT_NE(dialog, nullptr);
            seen = true;
            steps(*dialog);
        });
        Item(frame, "Show &Device...")->trigger();
        EXPECT_TRUE(seen);
    }
    // Passes one IN transaction with the given address, endpoint and time in seconds to the
    // filter, then gives up this function's own reference to the element.
    void Feed(std::uint8_t address, std::uint8_t endpoint, double time) {
        auto* t = static_cast<usbdk::UsbTransactionElement*>(
            usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Transaction));
        t->token = usbdk::UsbPacket(usbdk::MakeTokenPacket(usbdk::Pid::In, address, endpoint), time,
                                    usbdk::UsbSpeed::Full);
        filter.OnElement(t);
        t->Release();
    }
    UsbFrameDecomposer decomposer;
    DeviceFilterSink filter;
};

TEST_F(ShowDeviceTest, ChosenDeviceFiltersAndNamesItselfInTheTitleUntilShowAll) {
    CMainFrame frame(decomposer, &filter);
    frame.show();
    EXPECT_EQ(frame.windowTitle(), "Lattice");
    QAction* showAll = Item(frame, "Show &All Devices");
    ASSERT_NE(showAll, nullptr);
    EXPECT_EQ(showAll->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    EXPECT_EQ(Item(frame, "Show &Device...")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_FALSE(showAll->isEnabled());

    WithDialog(frame, [](ShowDeviceDialog& dialog) {
        QLineEdit* edit = dialog.findChild<QLineEdit*>();
        // The text before the dot is the address and the text after it the endpoint, so "3.1"
        // becomes {3, 1}.
        QTest::keyClicks(edit, "3.1");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(filter.GetFilter(), (DeviceFilter{3, 1}));
    EXPECT_EQ(frame.windowTitle(), "Lattice (device 3.1)");
    EXPECT_TRUE(showAll->isEnabled());

    showAll->trigger();
    EXPECT_FALSE(filter.GetFilter().has_value());
    EXPECT_EQ(frame.windowTitle(), "Lattice");
}

TEST_F(ShowDeviceTest, ABadAddressKeepsTheDialogOpenAndEscapeLeavesItUnchanged) {
    // A filter without an endpoint: the edit field and the title then show the bare address 7.
    filter.SetFilter(DeviceFilter{7, std::nullopt});
    CMainFrame frame(decomposer, &filter);
    frame.show();
    QString problem;
    bool stillOpen = false;
    WithDialog(frame, [&](ShowDeviceDialog& dialog) {
        QLineEdit* edit = dialog.findChild<QLineEdit*>();
        EXPECT_EQ(edit->text(), "7"); // the filter in use
        edit->setText("200");
        QTest::keyClick(edit, Qt::Key_Return);
        // Must be read here, before Escape closes the dialog. Return with the refused 200 should
        // have left it open.
        stillOpen = dialog.isVisible();
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            // Only visible labels count, so a message that exists but is not shown would not
            // satisfy the test.
            if (label->isVisible() && label->text().contains("127")) {
                problem = label->text();
            }
        }
        // Ends the dialog without accepting, which also lets the blocked trigger return; the
        // filter must still be {7, no endpoint}.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(problem, "the device address must be a number from 0 to 127.");
    EXPECT_EQ(filter.GetFilter(), (DeviceFilter{7, std::nullopt}));
    EXPECT_EQ(frame.windowTitle(), "Lattice (device 7)");
}

TEST_F(ShowDeviceTest, ListsTheAddressesSeenWithTheirShareAndPicksOne) {
    // Device 5 in second 0 for 1000 tokens of 4 byte times (2/3 us each): 0.27 % of the bus;
    // device 9 once; then a token in second 1 closes second 0.
    for (int i = 0; i < 1000; ++i) {
        // Times run from 0.000 to 0.999, so all 1000 tokens fall in second 0. Together they take
        // about 2.67 ms, shown rounded as 0.3 %.
        Feed(5, 2, i * 0.001);
    }
    Feed(9, 0, 0.5);
    // Lies in second 1 and so completes the figures of second 0. It also adds endpoint 1 to device
    // 9's line.
    Feed(9, 1, 1.5);
    CMainFrame frame(decomposer, &filter);
    frame.show();
    QStringList lines;
    WithDialog(frame, [&](ShowDeviceDialog& dialog) {
        QListWidget* list = dialog.findChild<QListWidget*>();
        for (int row = 0; row < list->count(); ++row) {
            lines << list->item(row)->text();
        }
        list->setFocus();
        // Rows count from 0, so this is device 9. Accepting it filters on the address alone,
        // although two endpoints were listed.
        list->setCurrentRow(1);
        dialog.accept();
    });
    EXPECT_EQ(lines, (QStringList{"5 (endpoint 2): 0.3 % of the bus",
                                  "9 (endpoints 0, 1): 0.0 % of the bus"}));
    EXPECT_EQ(filter.GetFilter(), (DeviceFilter{9, std::nullopt}));
}

} // namespace
