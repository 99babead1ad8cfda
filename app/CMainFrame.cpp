/*
 * Builds the main window around the chart view and turns menu choices into calls on the view, the
 * device filter and the picture saver. The constructor creates the menus, then the status bar;
 * user actions arrive later as signals. The check mark of the Freeze item holds the frozen state,
 * so a menu click and HoldPicture both end in SetFrozen. Filter changes and title changes both end
 * in ShowFilterState, which rebuilds the window title. The Open Capture and Save Recording As
 * actions get no handler here; their accessors let other code connect them.
 */
#include "app/CMainFrame.h"

#include "app/AboutDialog.h"
#include "app/CChildView.h"
#include "app/PictureFile.h"
#include "app/ShowDeviceDialog.h"
#include "decomposer/DeviceFilterSink.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

CMainFrame::CMainFrame(UsbFrameDecomposer& decomposer, DeviceFilterSink* deviceFilter)
    : view(new CChildView(decomposer, this)), deviceFilter(deviceFilter) {
    setWindowTitle(QStringLiteral("Lattice"));
    setCentralWidget(view);
    setFocusProxy(view);
    CreateMenus();
    CreateStatusBar();
    // Comes last, so that the size hint already counts the view, the menu bar and the status bar.
    resize(sizeHint());
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    openCapture = file->addAction(QStringLiteral("&Open Capture..."));
    openCapture->setShortcut(QKeySequence::Open);
    openCapture->setStatusTip(QStringLiteral("Replay a pcap or pcapng capture file in the view"));
    saveRecording = file->addAction(QStringLiteral("Save &Recording As..."));
    saveRecording->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveRecording->setStatusTip(
        QStringLiteral("Save what is recorded from now on as a pcapng or pcap file, or stop "
                       "saving"));
    QAction* savePicture = file->addAction(QStringLiteral("Save &Picture..."));
    savePicture->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    savePicture->setStatusTip(QStringLiteral("Save the window with its picture as a PNG image"));
    connect(savePicture, &QAction::triggered, this, &CMainFrame::AskAndSavePicture);
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setStatusTip(QStringLiteral("Quit the application; prompts to save documents"));
    exit->setMenuRole(QAction::QuitRole);
    // Exit goes through close() instead of quitting directly, so closeEvent runs as it does for
    // the window's own close button.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    freeze = viewMenu->addAction(QStringLiteral("&Freeze"));
    freeze->setCheckable(true);
    freeze->setShortcut(QKeySequence(Qt::Key_Space));
    freeze->setStatusTip(
        QStringLiteral("Stop or resume the live picture; the recording goes on underneath"));
    // The toggled signal also fires when code changes the check mark, which triggered does not;
    // HoldPicture depends on that.
    connect(freeze, &QAction::toggled, this, &CMainFrame::SetFrozen);
    QAction* legend = viewMenu->addAction(QStringLiteral("&Legend"));
    legend->setCheckable(true);
    legend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    legend->setStatusTip(
        QStringLiteral("Show or hide the legend of the strip colours and the bar heights"));
    connect(legend, &QAction::toggled, this, &CMainFrame::SetLegendVisible);
    // Without a filter these items do not exist: showAllDevices stays null, and the two handlers
    // that dereference deviceFilter are never connected.
    if (deviceFilter != nullptr) {
        viewMenu->addSeparator();
        QAction* showDevice = viewMenu->addAction(QStringLiteral("Show &Device..."));
        showDevice->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        showDevice->setStatusTip(
            QStringLiteral("Mark only the transactions of one device address (and endpoint)"));
        connect(showDevice, &QAction::triggered, this, &CMainFrame::AskAndShowDevice);
        showAllDevices = viewMenu->addAction(QStringLiteral("Show &All Devices"));
        showAllDevices->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
        showAllDevices->setStatusTip(QStringLiteral("Mark the transactions of every device"));
        connect(showAllDevices, &QAction::triggered, this, &CMainFrame::ShowAllDevices);
        // Must follow the creation of showAllDevices, or the item would miss its first enabled
        // state. A filter set before the window opens shows in the title from here on.
        ShowFilterState();
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About Lattice..."));
    about->setStatusTip(
        QStringLiteral("Display program information, version number and copyright"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] {
        AboutDialog dialog(this);
        dialog.exec();
    });
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    // The message pane: "Ready" when idle, the view's readout while the pointer is on the
    // picture; menu prompts cover it while shown.
    messagePane = new QLabel(QStringLiteral("Ready"));
    bar->addWidget(messagePane, 1);
    // The label is the context object of the connection, so the connection ends with the label and
    // the lambda cannot write to a deleted one.
    connect(view, &CChildView::ReadoutChanged, messagePane, [this](const QString& text) {
        messagePane->setText(text.isEmpty() ? QStringLiteral("Ready") : text);
    });
    frozenPane = AddIndicator(QStringLiteral("Frozen"));
    // AddIndicator greys every label it makes; this one reports a real state, so the greying is
    // undone.
    frozenPane->setEnabled(true);
    frozenPane->setVisible(false); // shown while the picture is frozen
    AddIndicator(QStringLiteral("CAP"));
    AddIndicator(QStringLiteral("NUM"));
    AddIndicator(QStringLiteral("SCRL"));
}

QLabel* CMainFrame::AddIndicator(const QString& text) {
    auto* pane = new QLabel(text);
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // Leaves 8 pixels beyond the text: a text 30 pixels wide gets a pane of at least 38.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 8);
    // The lock-key states are not known to the program, so the indicators stay greyed.
    pane->setEnabled(false);
    statusBar()->addPermanentWidget(pane);
    return pane;
}

void CMainFrame::focusInEvent(QFocusEvent* event) {
    // Hands on the original reason, so the view can still tell a Tab key from a mouse click.
    view->setFocus(event->reason());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The base handler runs first because it settles whether the close is accepted; after a
    // refused close the program keeps running.
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        QCoreApplication::quit(); // also closes open message boxes and ends their loops
    }
}

void CMainFrame::HoldPicture(bool hold) {
    // setChecked emits toggled only when the state changes, so holding a picture that is already
    // frozen does nothing.
    freeze->setChecked(hold);
}

void CMainFrame::SetFrozen(bool frozen) {
    view->SetFrozen(frozen);
    frozenPane->setVisible(frozen);
}

void CMainFrame::SetLegendVisible(bool visible) {
    view->SetLegendVisible(visible);
    if (visible) {
        // The legend lies right of the charts: the window grows to show it, if it must.
        const QSize needed = sizeHint();
        // Takes the larger value of each dimension: a window of 800x600 with a needed size of
        // 900x500 becomes 900x600. Hiding the legend later does not shrink the window again.
        resize(size().expandedTo(needed));
    }
}

QString CMainFrame::SavePicture(const QString& path) {
    return PictureFile::Save(*this, path);
}

void CMainFrame::AskAndSavePicture() {
    QFileDialog dialog(this, QStringLiteral("Save Picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PNG images (*.png)"));
    // Added when the typed name has no suffix: "shot" is saved as "shot.png".
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(QStringLiteral("lattice.png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    const QString error = SavePicture(path);
    if (!error.isEmpty()) {
        // Both texts go into one arg call, so a "%2" inside the path is not mistaken for the place
        // of the error.
        QMessageBox::warning(this, QStringLiteral("Lattice"),
                             QStringLiteral("The picture was not saved: %1 %2.")
                                 .arg(QDir::toNativeSeparators(path), error));
    }
}

void CMainFrame::AskAndShowDevice() {
    ShowDeviceDialog dialog(deviceFilter->Seen(), deviceFilter->GetFilter(), this);
    // Cancelling, or accepting without a choice, leaves the current filter as it is.
    if (dialog.exec() == QDialog::Accepted && dialog.Chosen()) {
        deviceFilter->SetFilter(dialog.Chosen());
        ShowFilterState();
    }
}

void CMainFrame::ShowAllDevices() {
    deviceFilter->SetFilter(std::nullopt);
    ShowFilterState();
}

void CMainFrame::SetTitle(const QString& text) {
    // Keeps the title without the device suffix, so that a later filter change replaces the suffix
    // instead of adding a second one.
    title = text;
    ShowFilterState();
}

void CMainFrame::ShowFilterState() {
    const auto filter = deviceFilter != nullptr ? deviceFilter->GetFilter() : std::nullopt;
    // With the title "Lattice" and a filter whose text is "3", the window shows "Lattice (device
    // 3)".
    setWindowTitle(filter ? QStringLiteral("%1 (device %2)")
                                .arg(title, QString::fromStdString(filter->ToString()))
                          : title);
    // Null when the window was made without a device filter; SetTitle still comes through here
    // then.
    if (showAllDevices != nullptr) {
        showAllDevices->setEnabled(filter.has_value());
    }
}
