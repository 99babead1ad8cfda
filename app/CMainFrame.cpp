#include "app/CMainFrame.h"

#include "app/AboutDialog.h"
#include "app/CChildView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

CMainFrame::CMainFrame(UsbFrameDecomposer& decomposer) : view(new CChildView(decomposer, this)) {
    setWindowTitle(QStringLiteral("Lattice"));
    setCentralWidget(view);
    setFocusProxy(view);
    CreateMenus();
    CreateStatusBar();
    resize(sizeHint());
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setStatusTip(QStringLiteral("Quit the application; prompts to save documents"));
    exit->setMenuRole(QAction::QuitRole);
    connect(exit, &QAction::triggered, this, &QWidget::close);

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
    // The message pane: "Ready" when idle; menu prompts cover it while shown.
    bar->addWidget(new QLabel(QStringLiteral("Ready")), 1);
    AddIndicator(QStringLiteral("CAP"));
    AddIndicator(QStringLiteral("NUM"));
    AddIndicator(QStringLiteral("SCRL"));
}

QLabel* CMainFrame::AddIndicator(const QString& text) {
    auto* pane = new QLabel(text);
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 8);
    // The lock-key states are not known to the program, so the indicators stay greyed.
    pane->setEnabled(false);
    statusBar()->addPermanentWidget(pane);
    return pane;
}

void CMainFrame::focusInEvent(QFocusEvent* event) {
    view->setFocus(event->reason());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        QCoreApplication::quit(); // also closes open message boxes and ends their loops
    }
}
