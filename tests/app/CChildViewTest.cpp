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
#include <QFontInfo>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QColor white(255, 255, 255);
const QColor cyan(0, 255, 255);

// An IN transaction whose token (3 bytes, full speed) lies at the start of the frame: it raises
// cells 0 to 19 of the IN array by 10.
void FeedInToken(UsbFrameDecomposer& decomposer) {
    auto* element = static_cast<usbdk::UsbTransactionElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Transaction));
    const usbdk::PacketBytes token = usbdk::MakeTokenPacket(0x69, 0, 0);
    element->SetToken(
        usbdk::CreatePacket(token.Data(), token.Length(), 0.0, usbdk::UsbSpeed::Full, false));
    decomposer.OnElement(element);
    element->Release();
}

class CChildViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        decomposer.Start();
    }
    // What the view shows, in view coordinates (inside its client edge).
    QImage Shown(CChildView& view) {
        const QImage whole = view.grab().toImage();
        return whole.copy(view.contentsRect());
    }
    // Height of the IN bar in column x, base line included.
    static int InBarHeight(const QImage& image, int x) {
        int height = 0;
        while (PixelAt(image, x, 300 - height) == cyan) {
            ++height;
        }
        return height;
    }
    UsbFrameDecomposer decomposer;
};

TEST_F(CChildViewTest, PaintsTheDecomposerCellsThroughTheOffscreenImage) {
    CChildView view(decomposer);
    view.resize(view.sizeHint());
    FeedInToken(decomposer);

    const QImage image = Shown(view);
    ASSERT_GE(image.width(), 790);
    ASSERT_GE(image.height(), 400);
    // Cells 0..19 at 10: columns 20 and 21 get an IN bar of 10 / 5 + 1 pixels, and their strip
    // loses 10 of red; column 22 stays idle.
    EXPECT_EQ(InBarHeight(image, 20), 3);
    EXPECT_EQ(InBarHeight(image, 21), 3);
    EXPECT_EQ(InBarHeight(image, 22), 1);
    EXPECT_EQ(PixelAt(image, 21, 100), QColor(245, 255, 255));
    EXPECT_EQ(PixelAt(image, 22, 100), white);
    // The area outside the picture is the view's white background.
    EXPECT_EQ(PixelAt(image, 785, 10), white);
    EXPECT_EQ(PixelAt(image, 5, 395), white);
}

TEST_F(CChildViewTest, TimerLetsTheCellsFadeAndRepaints) {
    CChildView view(decomposer);
    view.resize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FeedInToken(decomposer);

    // 10 -> 7 -> 4 -> 1 -> 0: four timer periods empty the cells; give the timer ample time.
    std::uint8_t in[UsbFrameDecomposer::CellCount];
    std::uint8_t out[UsbFrameDecomposer::CellCount];
    std::uint8_t nak[UsbFrameDecomposer::CellCount];
    for (int wait = 0; wait < 100; ++wait) {
        QTest::qWait(CChildView::TimerPeriodMs);
        decomposer.CopyCells(in, out, nak);
        if (in[0] == 0) {
            break;
        }
    }
    EXPECT_EQ(in[0], 0);
    EXPECT_EQ(InBarHeight(Shown(view), 20), 1);
}

// The tick that sees the recording ended paints the cells as they are, unfaded (IN bar of
// 10 div 5 + 1 pixels), and emits RecordingEnded once; the main window then freezes.
TEST_F(CChildViewTest, TickAfterTheRecordingEndedShowsTheCellsUnfaded) {
    CChildView view(decomposer);
    view.resize(view.sizeHint());
    bool ended = false;
    int asked = 0;
    int told = 0;
    view.SetRecordingEnded([&] {
        ++asked;
        return ended;
    });
    QObject::connect(&view, &CChildView::RecordingEnded, [&] { ++told; });
    view.Tick();
    EXPECT_EQ(asked, 1);
    FeedInToken(decomposer);
    ended = true;
    view.Tick();
    EXPECT_EQ(told, 1);
    std::uint8_t in[UsbFrameDecomposer::CellCount];
    std::uint8_t out[UsbFrameDecomposer::CellCount];
    std::uint8_t nak[UsbFrameDecomposer::CellCount];
    decomposer.CopyCells(in, out, nak);
    EXPECT_EQ(in[0], 10);
    EXPECT_EQ(InBarHeight(Shown(view), 20), 3);
    view.Tick();
    EXPECT_EQ(asked, 2); // not asked again once it said yes
    EXPECT_EQ(told, 1);
}

// Width in pixels of the dark run in one row of an image painted black on white.
int InkWidth(const QImage& image, int y) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) < 128) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// True when a capital I drawn in the font (enlarged) has feet wider than its stem: serifs.
bool DrawsSerifs(QFont font) {
    font.setPixelSize(120);
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, 200, 200), Qt::AlignCenter, QStringLiteral("I"));
    }
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (InkWidth(image, y) > 0) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (top < 0) {
        return false;
    }
    const int stem = InkWidth(image, (top + bottom) / 2);
    const int foot = InkWidth(image, bottom - 1);
    return foot > stem + 4;
}

TEST_F(CChildViewTest, CaptionFontIsASansFaceOfTwelvePixels) {
    CChildView view(decomposer);
    const QFontInfo info(view.CaptionFont());
    EXPECT_EQ(info.pixelSize(), 12);
    EXPECT_FALSE(info.bold());
    EXPECT_FALSE(info.italic());
    // Arial or whichever sans face the machine puts in its place (Liberation Sans here), never
    // a serif fallback.
    EXPECT_FALSE(DrawsSerifs(view.CaptionFont())) << info.family().toStdString();
    // On a machine without Arial or a face that stands in for it, the font's fallback decides.
    QFont withoutArial = view.CaptionFont();
    withoutArial.setFamilies({QStringLiteral("Lattice No Such Face")});
    EXPECT_FALSE(DrawsSerifs(withoutArial)) << QFontInfo(withoutArial).family().toStdString();
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setStyleHint(QFont::Serif);
    EXPECT_TRUE(DrawsSerifs(serif))
        << "the serif probe sees no serifs in " << QFontInfo(serif).family().toStdString();
}

TEST_F(CChildViewTest, MainFrameHasTheMenusStatusPanesAndRoomForThePicture) {
    CMainFrame frame(decomposer);
    EXPECT_EQ(frame.windowTitle(), "Lattice");

    QStringList menus;
    for (QAction* menu : frame.menuBar()->actions()) {
        QStringList items;
        for (QAction* item : menu->menu()->actions()) {
            items << item->text();
        }
        menus << menu->text() + ": " + items.join(", ");
    }
    EXPECT_EQ(
        menus,
        (QStringList{"&File: &Open Capture..., Save &Recording As..., Save &Picture..., , E&xit",
                     "&View: &Freeze, &Legend", "&Help: &About Lattice..."}));
    EXPECT_EQ(frame.OpenCaptureAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    QStringList panes;
    for (QLabel* label : frame.statusBar()->findChildren<QLabel*>()) {
        panes << label->text();
    }
    EXPECT_EQ(panes, (QStringList{"Ready", "Frozen", "CAP", "NUM", "SCRL"}));

    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QRect client = frame.View().contentsRect();
    EXPECT_GE(client.width(), 770);
    EXPECT_GE(client.height(), 381);
}

TEST_F(CChildViewTest, HelpAboutShowsTheAboutBoxModally) {
    CMainFrame frame(decomposer);
    frame.show();
    QString caption;
    QStringList texts;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            texts << (label->pixmap().isNull() ? label->text() : QStringLiteral("<icon>"));
        }
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            texts << button->text() + (button->isDefault() ? " (default)" : "");
            button->click();
        }
    });
    frame.menuBar()->actions().back()->menu()->actions()[0]->trigger(); // returns once closed
    EXPECT_EQ(caption, "About Lattice");
    EXPECT_EQ(texts, (QStringList{"<icon>", "Lattice\nUSB Kestrel SDK Sample", "OK (default)"}));
}

} // namespace
