/*
 * Checks the analyzer selection dialog against a registry of two scripted factories and the
 * demonstration one. A test fills a factory's `present`, opens the dialog with show() or
 * OnInitDialog(), and checks the lines, the selection and the analyzer created from it. Opening
 * enumerates, so units set before it are listed at once, while units set later need a rescan. The
 * two scripted factories share one log, which shows what creation was asked of them and when an
 * analyzer was destroyed. The demonstration analyzer is registered last, so its line follows the
 * hardware and counts in the expected numbers.
 */
#include "app/UsbAnalyzerSelectionDialog.h"

#include "demo/DemonstrationAnalyzerFactory.h"
#include "tests/app/TestAnalyzers.h"
#include "tests/app/TestApplication.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct LineCase {
    const wchar_t* vendor;
    const wchar_t* product;
    const wchar_t* serial;
    const wchar_t* line;
};

class SelectionLineText : public ::testing::TestWithParam<LineCase> {};

TEST_P(SelectionLineText, BuildsVendorProductAndSerial) {
    const LineCase& c = GetParam();
    usbdk::AnalyzerDescription description;
    description.vendor = c.vendor;
    description.product = c.product;
    description.serial = c.serial;
    // The path is set so that a line showing it would fail the comparison.
    description.devicePath = L"\\\\?\\usb#vid_1234";
    EXPECT_EQ(UsbAnalyzerSelectionDialog::LineText(description), c.line);
}

// A non-empty vendor or product is followed by a space, and a non-empty serial stands in
// parentheses. So a missing serial leaves the trailing space, as in `Quillon USB Meridian B2 `,
// while a missing vendor leaves no leading one and three empty parts give an empty line.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, SelectionLineText,
    ::testing::Values(LineCase{L"Quillon", L"Demonstration Analyzer", L"DEMO",
                               L"Quillon Demonstration Analyzer (DEMO)"},
                      LineCase{L"Quillon", L"USB Meridian B2", L"", L"Quillon USB Meridian B2 "},
                      LineCase{L"", L"USB Kestrel A1", L"K-0042", L"USB Kestrel A1 (K-0042)"},
                      LineCase{L"Quillon", L"", L"7", L"Quillon (7)"},
                      LineCase{L"", L"", L"", L""}));

// Vendor and serial are fixed, so product `Zeta` is listed as `Quillon Zeta (S)`. The path
// identifies the unit: TestFactory looks it up when creating, and the TestAnalyzer returns it as
// its product name. The factory's class id is left out here because TestFactory::Enumerate fills
// it in.
usbdk::AnalyzerDescription Found(const wchar_t* product, const wchar_t* path) {
    usbdk::AnalyzerDescription description;
    description.vendor = L"Quillon";
    description.product = product;
    description.serial = L"S";
    description.devicePath = path;
    return description;
}

// A registry like the application's: two hardware families, then the simulated analyzer.
class SelectionDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before any widget is constructed.
        EnsureTestApplication();
        familyA = new TestFactory(TestGuid(1), log);
        familyB = new TestFactory(TestGuid(2), log);
        // The order of registration is the order of the lines that the tests expect.
        for (usbdk::IUsbAnalyzerFactory* factory :
             std::initializer_list<usbdk::IUsbAnalyzerFactory*>{
                 familyA, familyB, new DemonstrationAnalyzerFactory()}) {
            factory->AddRef();
            registry.Add(factory);
            // Drops the fixture's own reference. The tests still use familyA and familyB after
            // this, so they count on the registry keeping the factories alive.
            factory->Release();
        }
    }
    QListWidget& List(UsbAnalyzerSelectionDialog& dialog) {
        return *dialog.findChild<QListWidget*>();
    }
    QStringList Lines(UsbAnalyzerSelectionDialog& dialog) {
        QStringList lines;
        for (int i = 0; i < List(dialog).count(); ++i) {
            lines << List(dialog).item(i)->text();
        }
        return lines;
    }

    // Both families write here, so creations from either appear in one order. The demonstration
    // factory is given no log, and its creations would not show.
    std::shared_ptr<AnalyzerLog> log = std::make_shared<AnalyzerLog>();
    TestFactory* familyA = nullptr;
    TestFactory* familyB = nullptr;
    usbdk::AnalyzerRegistry registry;
};

TEST_F(SelectionDialogTest, OpeningWithoutHardwareListsAndSelectsTheDemonstrationAnalyzer) {
    UsbAnalyzerSelectionDialog dialog(&registry);
    EXPECT_EQ(dialog.LineCount(), 0); // nothing is enumerated before the dialog opens
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.windowTitle(), "Available analyzers");
    EXPECT_EQ(Lines(dialog), QStringList{"Quillon Demonstration Analyzer (DEMO)"});
    EXPECT_EQ(List(dialog).currentRow(), 0);
    EXPECT_EQ(dialog.Selection(), 0);
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "Please select an analyzer:");

    // findChildren follows the object tree, so the comparison below fixes the order of the buttons
    // in it as well as their texts.
    QStringList buttons;
    QPushButton* defaultButton = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        buttons << button->text();
        if (button->isDefault()) {
            defaultButton = button;
        }
    }
    EXPECT_EQ(buttons, (QStringList{"&Rescan", "&OK", "&Cancel"}));
    ASSERT_NE(defaultButton, nullptr);
    EXPECT_EQ(defaultButton->text(), "&OK");
    dialog.reject();
}

TEST_F(SelectionDialogTest, RescanListsHardwareFirstInFamilyOrderAndSelectsLineZero) {
    UsbAnalyzerSelectionDialog dialog(&registry);
    // Runs the opening scan directly, without showing a window.
    dialog.OnInitDialog();
    dialog.SelectLine(0);

    // Units are plugged in while the dialog is open; the user rescans.
    familyB->present = {Found(L"USB Meridian B2", L"b2-path")};
    // Sorted by text, `Zeta` would come after `USB Meridian B2` and the demonstration line before
    // them all, so a sorted list fails the check below.
    familyA->present = {Found(L"USB Kestrel A1", L"a1-first"), Found(L"Zeta", L"a1-second")};
    QPushButton* rescan = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == "&Rescan") {
            rescan = button;
        }
    }
    ASSERT_NE(rescan, nullptr);
    rescan->click();

    // Not sorted: the factories' order, the demonstration analyzer last.
    EXPECT_EQ(Lines(dialog), (QStringList{"Quillon USB Kestrel A1 (S)", "Quillon Zeta (S)",
                                          "Quillon USB Meridian B2 (S)",
                                          "Quillon Demonstration Analyzer (DEMO)"}));
    EXPECT_EQ(dialog.Selection(), 0);

    // A selection made before a rescan does not survive it.
    dialog.SelectLine(3);
    EXPECT_EQ(dialog.Selection(), 3);
    dialog.Rescan();
    EXPECT_EQ(dialog.Selection(), 0);
    EXPECT_EQ(List(dialog).currentRow(), 0);
}

TEST_F(SelectionDialogTest, ClickedLineIsTheOneCreated) {
    familyA->present = {Found(L"first", L"p0"), Found(L"second", L"p1")};
    familyB->present = {Found(L"third", L"p2")};
    UsbAnalyzerSelectionDialog dialog(&registry);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QListWidget& list = List(dialog);
    const QRect line2 = list.visualItemRect(list.item(2));
    // visualItemRect gives viewport coordinates, so the click is sent to the viewport and not to
    // the list itself.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, line2.center());
    EXPECT_EQ(dialog.Selection(), 2);
    dialog.accept();

    usbdk::IUsbAnalyzer* analyzer = dialog.CreateSelectedAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer->GetProductName(), L"p2"); // the third description's device path
    // The one reference is the one TestFactory::CreateAnalyzer added. It belongs to the caller,
    // and a dialog that kept its own would make this 2.
    EXPECT_EQ(analyzer->GetRefCount(), 1);
    analyzer->Release();
    // `destroyed p2` shows that Release dropped the last reference. There is no `start` event
    // because choosing an analyzer does not start it.
    EXPECT_EQ(log->Events(), (std::vector<std::string>{"create p2", "destroyed p2"}));
}

TEST_F(SelectionDialogTest, ClickBelowTheLinesKeepsTheChosenLineHighlighted) {
    familyA->present = {Found(L"first", L"p0"), Found(L"second", L"p1")};
    UsbAnalyzerSelectionDialog dialog(&registry);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QListWidget& list = List(dialog);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(1)).center());
    // What the user sees chosen is what OK records.
    auto highlighted = [&list] {
        // Reads the view's own selection, apart from the number the dialog keeps, so that checking
        // both shows when they disagree.
        std::vector<int> rows;
        for (const QListWidgetItem* item : list.selectedItems()) {
            rows.push_back(list.row(item));
        }
        return rows;
    };
    // Three pixels above the bottom edge, in the middle. The assertion after it guards the test:
    // if the lines filled the viewport, the click would choose one of them.
    const QPoint below(list.viewport()->width() / 2, list.viewport()->height() - 3);
    ASSERT_EQ(list.itemAt(below), nullptr) << "no empty area below the three lines";
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(highlighted(), std::vector<int>{1});
    EXPECT_EQ(dialog.Selection(), 1);
    // Ctrl+Space toggles the current line: it stays chosen all the same.
    QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(highlighted(), std::vector<int>{1});
    EXPECT_EQ(dialog.Selection(), 1);

    dialog.accept();
    usbdk::IUsbAnalyzer* analyzer = dialog.CreateSelectedAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer->GetProductName(), L"p1");
    analyzer->Release();
}

// Enter presses the focused push button; on the list (or OK itself) it presses OK.
struct EnterCase {
    // Becomes the last part of the test's name, so it must be unique and use only characters
    // GoogleTest allows there.
    const char* name;
    const char* focused; // a button's text, or "" for the list
    Qt::Key key;
    int result;     // the dialog's result once ended; -1: still open
    bool rescanned; // the list shows the unit plugged after the dialog opened
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const EnterCase& c, std::ostream* os) {
    *os << c.name;
}

// SelectionDialogTest already derives from ::testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class SelectionDialogEnter : public SelectionDialogTest,
                             public ::testing::WithParamInterface<EnterCase> {};

TEST_P(SelectionDialogEnter, PressesTheFocusedButton) {
    const EnterCase& c = GetParam();
    UsbAnalyzerSelectionDialog dialog(&registry);
    dialog.show();
    // Waits for the active window, not just an exposed one, because hasFocus() is true only inside
    // the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    familyA->present = {Found(L"USB Kestrel A1", L"a1")}; // plugged after the first scan

    // The list is the default target: the empty `focused` text matches no button, so the loop
    // leaves it in place.
    QWidget* target = &List(dialog);
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == c.focused) {
            target = button;
        }
    }
    target->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(target->hasFocus());
    QTest::keyClick(target, c.key);

    // An open dialog has no meaningful result yet, so visibility is asked first. -1 cannot be
    // confused with Rejected (0) or Accepted (1).
    EXPECT_EQ(dialog.isVisible() ? -1 : dialog.result(), c.result);
    // One line is the demonstration analyzer alone; the plugged unit makes it two only if the key
    // really caused a scan.
    EXPECT_EQ(dialog.LineCount(), c.rescanned ? 2 : 1);
}

// Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tried. On
// Rescan and Cancel the key must not reach the default OK button.
INSTANTIATE_TEST_SUITE_P(
    Keys, SelectionDialogEnter,
    ::testing::Values(EnterCase{"List", "", Qt::Key_Return, QDialog::Accepted, false},
                      EnterCase{"ListKeypad", "", Qt::Key_Enter, QDialog::Accepted, false},
                      EnterCase{"Ok", "&OK", Qt::Key_Return, QDialog::Accepted, false},
                      EnterCase{"Rescan", "&Rescan", Qt::Key_Return, -1, true},
                      EnterCase{"RescanKeypad", "&Rescan", Qt::Key_Enter, -1, true},
                      EnterCase{"Cancel", "&Cancel", Qt::Key_Return, QDialog::Rejected, false},
                      EnterCase{"CancelKeypad", "&Cancel", Qt::Key_Enter, QDialog::Rejected,
                                false}),
    [](const ::testing::TestParamInfo<EnterCase>& info) { return info.param.name; });

TEST_F(SelectionDialogTest, FailingEnumerationListsWhatWasFoundBeforeIt) {
    familyA->present = {Found(L"USB Kestrel A1", L"a1")};
    familyB->present = {Found(L"USB Meridian B2", L"b2")};
    // familyB still appends its unit before throwing, so that unit is listed. The demonstration
    // factory comes after it and is not reached, which is why two lines are expected and not
    // three.
    familyB->enumerationFails = true;
    UsbAnalyzerSelectionDialog dialog(&registry);
    dialog.show(); // opening enumerates; the failure must not leave the dialog
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(Lines(dialog),
              (QStringList{"Quillon USB Kestrel A1 (S)", "Quillon USB Meridian B2 (S)"}));
    EXPECT_EQ(dialog.Selection(), 0);

    // The failure passes; a rescan lists everything again.
    familyB->enumerationFails = false;
    dialog.Rescan();
    EXPECT_EQ(Lines(dialog).size(), 3);
    dialog.SelectLine(1);
    dialog.accept();
    usbdk::IUsbAnalyzer* analyzer = dialog.CreateSelectedAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer->GetProductName(), L"b2");
    analyzer->Release();
}

TEST_F(SelectionDialogTest, NoAnalyzerWhenNothingCanBeCreated) {
    usbdk::AnalyzerRegistry empty;
    UsbAnalyzerSelectionDialog emptyDialog(&empty);
    emptyDialog.OnInitDialog();
    EXPECT_EQ(emptyDialog.LineCount(), 0);
    EXPECT_EQ(emptyDialog.CreateSelectedAnalyzer(), nullptr);

    // No line selected: nothing is asked of any factory.
    familyA->present = {Found(L"gone", L"p0")};
    UsbAnalyzerSelectionDialog dialog(&registry);
    dialog.OnInitDialog();
    // -1 stands for no selection, although the list has lines.
    dialog.SelectLine(-1);
    EXPECT_EQ(dialog.CreateSelectedAnalyzer(), nullptr);
    EXPECT_TRUE(log->Events().empty());

    // The factory fails: the unit was unplugged after the scan.
    dialog.SelectLine(0);
    // The dialog still shows `gone` from its scan. familyA is asked for p0, logs the request,
    // finds no match in the emptied list and returns null, which the dialog passes on.
    familyA->present.clear();
    EXPECT_EQ(dialog.CreateSelectedAnalyzer(), nullptr);
    EXPECT_EQ(log->Events(), std::vector<std::string>{"create p0"});
}

} // namespace
