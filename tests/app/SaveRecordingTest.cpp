// The program's File, Save Recording As... / Stop Saving, its status pane and --save.

#include "app/CLatticeApp.h"

#include "app/CMainFrame.h"
#include "app/SavingStatusPane.h"
#include "capture/CaptureFileReader.h"
#include "tests/app/TestAnalyzers.h"
#include "tests/app/TestApplication.h"

#include <QAction>
#include <QDateTime>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Removes what an earlier run left under the same name, so a test never counts old packets. The
// name itself is not created; a caller that needs a folder there makes it afterwards.
std::string Scratch(const std::string& name) {
    const auto folder = std::filesystem::temp_directory_path() / "lattice-save-recording-test";
    std::filesystem::create_directories(folder);
    const auto path = folder / name;
    std::filesystem::remove(path);
    return path.string();
}

// Reads the file to its end and counts only records of kind Packet, so other records in the
// capture do not add to the result.
std::uint64_t PacketsIn(const std::string& path) {
    auto reader = capture::CaptureFileReader::Open(path);
    std::uint64_t packets = 0;
    for (capture::CaptureRecord r; reader->Next(r);) {
        packets += r.kind == capture::CaptureRecord::Kind::Packet ? 1 : 0;
    }
    return packets;
}

class SaveRecordingTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureTestApplication(); }
    // With the default empty path the app starts recording without saving; a path makes saving
    // part of the start, as the --save option does.
    CommandLine Demonstration(const std::string& save = {}) {
        CommandLine options;
        options.analyzer = 0;
        options.savePath = save;
        return options;
    }
    // Collects the boxes the app would show, so tests can count and read them. As a fixture member
    // it outlives the app, which is local to each test body.
    RecordingPresenter messages;
};

TEST_F(SaveRecordingTest, MenuStartsAndStopsSavingAndThePaneShowsTheFile) {
    CLatticeApp app;
    app.SetPresenter(messages);
    ASSERT_TRUE(app.InitInstance(Demonstration()));
    QAction* action = app.MainFrame()->SaveRecordingAction();
    SavingStatusPane* pane = app.SavingPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Save &Recording As..."));
    EXPECT_TRUE(pane->isHidden());

    const std::string path = Scratch("menu.pcapng");
    ASSERT_TRUE(app.SaveRecording(path));
    // Waiting through qWait keeps the event loop running, without which the timer could not fire.
    // The wait also lets the recording gather the packets counted below.
    QTest::qWait(600); // the pane's 0.5 s timer
    EXPECT_EQ(action->text(), QStringLiteral("Stop &Saving"));
    EXPECT_FALSE(pane->isHidden());
    EXPECT_TRUE(pane->text().startsWith(QStringLiteral("Saving menu.pcapng: ")))
        << pane->text().toStdString();

    action->trigger(); // Stop Saving: no dialog, the file is closed
    EXPECT_FALSE(app.Saver().IsSaving());
    // Renews the pane at once, so the checks below do not depend on the next timer tick.
    pane->Renew();
    EXPECT_EQ(action->text(), QStringLiteral("Save &Recording As..."));
    EXPECT_TRUE(pane->isHidden());
    // Counted while the recording still runs, then compared after the wait and the exit: a late
    // write to the file would change the number.
    const std::uint64_t saved = PacketsIn(path);
    EXPECT_GT(saved, 1000u);
    QTest::qWait(100);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(PacketsIn(path), saved) << "nothing after Stop Saving";
    EXPECT_TRUE(messages.All().empty());
}

TEST_F(SaveRecordingTest, SaveOptionRecordsFromTheStartUntilExit) {
    const std::string path = Scratch("option.pcap");
    CLatticeApp app;
    app.SetPresenter(messages);
    ASSERT_TRUE(app.InitInstance(Demonstration(path)));
    EXPECT_TRUE(app.Saver().IsSaving());
    QTest::qWait(300);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_FALSE(app.Saver().IsSaving());
    // Opened only after ExitInstance has ended the saving. The .pcap ending of the name is what
    // the format check relies on.
    auto reader = capture::CaptureFileReader::Open(path);
    EXPECT_EQ(reader->Format(), capture::CaptureFormat::Pcap);
    EXPECT_GT(PacketsIn(path), 1000u);
}

TEST_F(SaveRecordingTest, AFileThatCannotBeMadeIsNamedInABoxAndTheRecordingGoesOn) {
    // Scratch only returns the name, so the folder "no-folder" does not exist and creating a file
    // inside it must fail.
    const std::string path = Scratch("no-folder") + "/out.pcapng";
    CLatticeApp app;
    app.SetPresenter(messages);
    ASSERT_TRUE(app.InitInstance(Demonstration(path)));
    // An assertion that stops the test, because the first message is indexed right below.
    ASSERT_EQ(messages.All().size(), 1u);
    const std::wstring text = messages.All()[0].text;
    EXPECT_NE(text.find(std::wstring(path.begin(), path.end())), std::wstring::npos);
    EXPECT_NE(text.find(L"No such file or directory"), std::wstring::npos);
    EXPECT_EQ(messages.All()[0].icon, MessageIcon::Error);
    EXPECT_NE(app.MainFrame(), nullptr) << "the recording goes on";
    EXPECT_FALSE(app.Saver().IsSaving());
    // From the menu too (a folder is no file): refused, and the window stays.
    const std::string folder = Scratch("a-folder");
    // A folder now stands where the file should go, so this attempt fails for another reason than
    // the missing parent above, and adds the second message.
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(app.SaveRecording(folder));
    EXPECT_EQ(messages.All().size(), 2u);
    EXPECT_EQ(app.ExitInstance(), 0);
}

// One-digit parts are padded with zeros: 13:05:09 becomes 130509, so names have a fixed length and
// sort by time.
TEST(SaveRecordingNameTest, DefaultNameIsTheLocalDateAndTime) {
    const QDateTime at(QDate(2026, 12, 21), QTime(13, 5, 9));
    EXPECT_EQ(CLatticeApp::DefaultSaveName(at), QStringLiteral("lattice-20261221-130509.pcapng"));
}

// Units are decimal: 850000 / 1000 gives 850.0 kB, and 12345678 / 1000000 gives 12.3 MB after
// rounding to one decimal.
TEST(SavingPaneSizeTest, SizesAreShownInBytesKilobytesAndMegabytes) {
    EXPECT_EQ(SavingStatusPane::SizeText(512), QStringLiteral("512 bytes"));
    EXPECT_EQ(SavingStatusPane::SizeText(850000), QStringLiteral("850.0 kB"));
    EXPECT_EQ(SavingStatusPane::SizeText(12345678), QStringLiteral("12.3 MB"));
}

} // namespace
