// The main window's View menu, the Frozen pane, the readout in the message pane and
// File, Save Picture...

#include "app/CChildView.h"
#include "app/CMainFrame.h"

#include "decomposer/UsbFrameDecomposer.h"
#include "tests/app/PixelProbe.h"
#include "tests/app/TestApplication.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbTransactionElement.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Builds a transaction element that carries just a token packet and passes it to the decomposer at
// the given time in seconds. 0x69 is the USB packet identifier byte of an IN token, which is why
// the tests look for marks in the IN colour and readout.
void FeedInToken(UsbFrameDecomposer& decomposer, double time) {
    auto* element = static_cast<usbdk::UsbTransactionElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Transaction));
    const usbdk::PacketBytes token = usbdk::MakeTokenPacket(0x69, 1, 0);
    element->SetToken(
        usbdk::CreatePacket(token.Data(), token.Length(), time, usbdk::UsbSpeed::Full, false));
    decomposer.OnElement(element);
    // Released after OnElement has returned, so the pointer stays valid for the whole call.
    element->Release();
}

class CMainFrameViewTest : public ::testing::Test {
protected:
    // The application object has to exist before a test body builds a CMainFrame, because Qt
    // widgets cannot be created without one. A failed ASSERT here makes GoogleTest skip the test
    // body.
    void SetUp() override {
        EnsureTestApplication();
        decomposer.Start();
        ASSERT_TRUE(directory.isValid());
    }
    // Compares the full text, including the & of the mnemonic and the trailing dots, so a renamed
    // menu entry gives nullptr here.
    static QAction* Action(CMainFrame& frame, const QString& menu, const QString& item) {
        for (QAction* m : frame.menuBar()->actions()) {
            if (m->text() == menu) {
                for (QAction* a : m->menu()->actions()) {
                    if (a->text() == item) {
                        return a;
                    }
                }
            }
        }
        return nullptr;
    }
    // Finds a label by the text it shows at this moment, hidden labels included. Fetch the pointer
    // while the text is known and keep it: the readout test looks up "Ready" first and then
    // watches the same label change.
    static QLabel* Pane(CMainFrame& frame, const QString& text) {
        for (QLabel* label : frame.statusBar()->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label;
            }
        }
        return nullptr;
    }
    // A fixture member, so it outlives the CMainFrame that each test body builds on it as a local
    // variable.
    UsbFrameDecomposer decomposer;
    // New for each test and removed with its contents afterwards, so a file found in it was put
    // there by the running test.
    QTemporaryDir directory;
};

TEST_F(CMainFrameViewTest, NewActionsShowTheirShortcutsAndPrompts) {
    CMainFrame frame(decomposer);
    struct Expected {
        const char* menu;
        const char* item;
        QKeySequence keys;
    };
    for (const Expected& e :
         {Expected{"&View", "&Freeze", QKeySequence(Qt::Key_Space)},
          Expected{"&View", "&Legend", QKeySequence(Qt::CTRL | Qt::Key_L)},
          Expected{"&File", "Save &Picture...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}}) {
        QAction* action = Action(frame, e.menu, e.item);
        // Stops before the null pointer would be used in the checks below.
        ASSERT_NE(action, nullptr) << e.item;
        EXPECT_EQ(action->shortcut(), e.keys) << e.item;
        EXPECT_FALSE(action->statusTip().isEmpty()) << e.item;
    }
}

TEST_F(CMainFrameViewTest, SpaceFreezesThePictureAndShowsTheFrozenPane) {
    CMainFrame frame(decomposer);
    frame.show();
    // isVisible() is true only if the parents are shown too, so without this step a hidden pane
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.activateWindow();
    frame.View().setFocus();
    QLabel* frozen = Pane(frame, QStringLiteral("Frozen"));
    ASSERT_NE(frozen, nullptr);
    EXPECT_FALSE(frozen->isVisible());

    // The key goes to the view and not to the action, so the whole way from the keyboard is
    // covered. View, pane and menu check mark must then agree; the second press has to undo all of
    // it.
    QTest::keyClick(&frame.View(), Qt::Key_Space);
    EXPECT_TRUE(frame.View().IsFrozen());
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_TRUE(Action(frame, "&View", "&Freeze")->isChecked());
    QTest::keyClick(&frame.View(), Qt::Key_Space);
    EXPECT_FALSE(frame.View().IsFrozen());
    EXPECT_FALSE(frozen->isVisible());
}

TEST_F(CMainFrameViewTest, LegendGrowsTheWindowWithoutMovingThePicture) {
    CMainFrame frame(decomposer);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The view's corner in window coordinates, taken before the legend appears, so that growth to
    // the left or top would show as a shift.
    const QPoint before = frame.View().mapTo(&frame, QPoint(0, 0));
    Action(frame, "&View", "&Legend")->trigger();
    EXPECT_TRUE(frame.View().IsLegendVisible());
    EXPECT_GE(frame.View().contentsRect().width(), 960);
    EXPECT_EQ(frame.View().mapTo(&frame, QPoint(0, 0)), before);
}

TEST_F(CMainFrameViewTest, ReadoutGoesToTheMessagePaneAndReadyComesBack) {
    FeedInToken(decomposer, 0.0);
    CMainFrame frame(decomposer);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QLabel* message = Pane(frame, QStringLiteral("Ready"));
    ASSERT_NE(message, nullptr);
    CChildView& view = frame.View();
    // x = 300 is column 280 of the 750 that start at x = 20. A column covers 1000 / 750 = 1.333
    // µs, so this one runs from 373.3 to 374.7 µs, rounded to 373–375. The token at time 0 lies
    // far to the left, hence IN 0.
    QTest::mouseMove(&view, view.contentsRect().topLeft() + QPoint(300, 100));
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("373–375 µs of 1000 µs: IN 0 ")))
        << message->text().toStdString();
    // y = 390 is below the last chart, whose base line is at y = 380, so there is no cell to
    // describe.
    QTest::mouseMove(&view, view.contentsRect().topLeft() + QPoint(300, 390));
    EXPECT_EQ(message->text(), QStringLiteral("Ready"));
}

// Save Picture writes what --screenshot writes: the window as shown, here frozen.
TEST_F(CMainFrameViewTest, SavedPictureEqualsTheScreenshotOfTheSameMoment) {
    FeedInToken(decomposer, 0.0);
    CMainFrame frame(decomposer);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Freezing between the two tokens is what gives the pixel checks at the end their meaning: the
    // first token may show, the second may not.
    Action(frame, "&View", "&Freeze")->trigger();
    FeedInToken(decomposer, 0.0005); // not shown while frozen
    const QString path = directory.filePath(QStringLiteral("picture.png"));

    // Has to be queued before the action is triggered, since the checks after trigger() count on
    // the dialog being finished by then. The callback runs from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // A failure here leaves just the lambda; the test goes on and fails at the missing image.
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name. Queued, it runs after
        // this callback has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    Action(frame, "&File", "Save &Picture...")->trigger();

    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    // Brought to the format of the loaded file first, so that the comparison is about pixels and
    // not about how they are stored. The view is still frozen, so the later grab shows the same
    // picture.
    const QImage screenshot = frame.grab().toImage().convertToFormat(saved.format());
    EXPECT_EQ(saved, screenshot);
    // The frozen picture: cell 19's IN column is marked, column 395 (the later token) is not.
    const QPoint view = frame.View().mapTo(&frame, frame.View().contentsRect().topLeft());
    EXPECT_NE(PixelAt(saved, view.x() + 21, view.y() + 100), QColor(255, 255, 255));
    // 0.0005 s is half of the 1000 µs frame: column 375, plus the left edge of 20, gives 395.
    EXPECT_EQ(PixelAt(saved, view.x() + 395, view.y() + 100), QColor(255, 255, 255));
}

TEST_F(CMainFrameViewTest, EscapeLeavesTheSaveDialogWithoutSaving) {
    CMainFrame frame(decomposer);
    frame.show();
    // Without this flag a dialog that did not open at all would pass, as the directory would be
    // empty then too.
    bool dialogSeen = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        dialogSeen = qobject_cast<QFileDialog*>(dialog) != nullptr;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Action(frame, "&File", "Save &Picture...")->trigger();
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(QDir(directory.path()).entryList(QDir::Files).isEmpty());
}

// Places that cannot take a picture are refused with a reason, and none of them is waited on.
TEST_F(CMainFrameViewTest, PlacesThatAreNotRegularFilesAreRefused) {
    CMainFrame frame(decomposer);
    const QString fifo = directory.filePath(QStringLiteral("fifo.png"));
    // Opening a FIFO for writing normally blocks until a reader appears, and there is none here.
    // Code that opened the file before looking at its type would hang this test.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString subdirectory = directory.filePath(QStringLiteral("dir.png"));
    ASSERT_TRUE(QDir().mkdir(subdirectory));
    const QString linkToFifo = directory.filePath(QStringLiteral("link.png"));
    // A symbolic link is judged by what it points to, so this one has to be refused like the FIFO
    // itself.
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    struct Case {
        QString path;
        const char* reason;
    };
    for (const Case& c :
         {Case{fifo, "is not a regular file"}, Case{subdirectory, "is not a regular file"},
          Case{linkToFifo, "is not a regular file"},
          Case{QStringLiteral("/dev/null"), "is not a regular file"},
          Case{directory.filePath(QStringLiteral("no/such/dir/x.png")), "cannot be written"},
          Case{QString(), "no file name"}}) {
        // The whole text is compared, not a part of it.
        EXPECT_EQ(frame.SavePicture(c.path), QString::fromLatin1(c.reason)) << c.path.toStdString();
    }
    // A regular file that exists is replaced.
    const QString existing = directory.filePath(QStringLiteral("old.png"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    // An empty result means the picture was saved.
    EXPECT_EQ(frame.SavePicture(existing), QString());
    // The bytes "old" are no image, so one that loads proves the content was replaced.
    EXPECT_FALSE(QImage(existing).isNull());
}

} // namespace
